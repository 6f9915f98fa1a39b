#pragma once

#include "support/TempDir.h"

#include <string>

namespace qf {
class FontAtlas;
}

namespace qf::test {

// The files a game's update tests publish, and what the game reads back of them.

// The DejaVu fonts' folder.
extern const std::string kFonts;
// A PNG of wide × high pixels, all of one colour, written by the engine's own encoder.
std::string pngBytes(const TempDir& scratch, int wide, int high);
// A sheet of one frame "f.png", size × size at the corner of "sheet.png".
std::string sheetPlist(int size);
// The atlas of a TrueType font file at that size, with one reference for the caller.
FontAtlas* ttfAtlas(const std::string& fontFile, float size);
// The advance of a letter in an atlas; -1 without an atlas or the letter.
int advanceOf(FontAtlas* atlas, char16_t letter);

} // namespace qf::test
