#pragma once

// The textmark's generated assets, written for the game and LÖVE and used by the bare program: a
// bitmap font of the printable ASCII characters (its page, described as BMFont text for LÖVE and as
// the engine's JSON) and the particles' soft 32 × 32 image.

#include <string>
#include <vector>

constexpr int kFontPageWidth = 192;
constexpr int kFontPageHeight = 120;
constexpr int kFontLineHeight = 20;
constexpr int kSparkSize = 32;

// Where a character's glyph lies on the page and how it is placed (BMFont's fields, pixels).
struct BitmapGlyph {
    int x, y, width, height, xoffset, yoffset, xadvance;
};

BitmapGlyph bitmapGlyph(char character);

// White RGBA rows from the top, straight alpha.
std::vector<unsigned char> fontPagePixels();
std::vector<unsigned char> sparkPixels();

// "textmark.fnt", "textmark-font.json", "textmark.png" and "spark.png" in the folder. False when one cannot be written.
bool writeTextmarkAssets(const std::string& folder);
