/*
 * Computes a synthetic bitmap font and a particle image from formulas, so the benchmark needs no
 * art files. One glyph function decides where each character lies and how it is spaced; the page
 * painter and both font descriptions take their numbers from it, which keeps picture and metrics
 * in step. The writer saves the descriptions first and then the two images, and reports one result
 * for all four.
 */
#include "TextmarkAssets.h"

#include "renderer/Image.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// 95 characters in 16 columns take 6 rows, and 16 × 12 by 6 × 20 gives exactly the 192 × 120 page.
// Changing the range or the cells means changing the page size too.
constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 126;
constexpr int kColumns = 16;
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 20;
constexpr int kBase = 16;

bool savePng(const std::vector<unsigned char>& pixels, int width, int height, const std::string& path)
{
    // The image is reference counted, so it is released rather than deleted, whether or not saving
    // worked.
    auto* image = new qf::Image();
    const bool saved =
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false) &&
        image->saveToFile(path, false);
    image->release();
    return saved;
}

} // namespace

BitmapGlyph bitmapGlyph(char character)
{
    // Characters outside the range borrow a neighbour's glyph: codes below 32 the space's, codes
    // above 126 the tilde's.
    const int code = std::clamp(static_cast<int>(character), kFirstCharacter, kLastCharacter);
    const int cell = code - kFirstCharacter;
    // Widths vary from 8 to 10 by code. 'A' (65) is cell 33, so it lies at x = 12, y = 40, is 10
    // wide and advances by 11.
    const int width = code == ' ' ? 0 : 8 + code % 3;
    const int height = code == ' ' ? 0 : 14;
    return {(cell % kColumns) * kCellWidth, (cell / kColumns) * kCellHeight, width, height, 0, 3,
            code == ' ' ? 5 : width + 1};
}

std::vector<unsigned char> fontPagePixels()
{
    std::vector<unsigned char> pixels(kFontPageWidth * kFontPageHeight * 4, 0);
    // Starts after the space, which has nothing to paint.
    for (int code = kFirstCharacter + 1; code <= kLastCharacter; ++code) {
        const BitmapGlyph glyph = bitmapGlyph(static_cast<char>(code));
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                // A stroked box with a diagonal that differs from character to character.
                const bool edge = x == 0 || y == 0 || x == glyph.width - 1 || y == glyph.height - 1;
                // The code sets how fast the stroke moves sideways per row. For 'A' the factor is
                // 1 and the width 10, so the pixel at x = 7, y = 3 is on it.
                const bool stroke = (x + y * (code % 5 + 1)) % glyph.width == 0;
                const unsigned char alpha = edge ? 255 : (stroke ? 180 : 0);
                unsigned char* pixel = &pixels[((glyph.y + y) * kFontPageWidth + glyph.x + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = 255;
                pixel[3] = alpha;
            }
        }
    }
    return pixels;
}

std::vector<unsigned char> sparkPixels()
{
    std::vector<unsigned char> pixels(kSparkSize * kSparkSize * 4, 0);
    const float half = kSparkSize / 2.0f;
    for (int y = 0; y < kSparkSize; ++y) {
        for (int x = 0; x < kSparkSize; ++x) {
            // Measured from the pixel's centre and scaled so that 1 is the circle touching the
            // image's edges.
            const float distance = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
            // Corners lie beyond 1. Without the limit their negative fade would turn positive when
            // squared, and the corner pixel would get alpha 34 instead of 0.
            const float fade = std::max(0.0f, 1.0f - distance);
            const auto value = static_cast<unsigned char>(255.0f * fade * fade);
            unsigned char* pixel = &pixels[(y * kSparkSize + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = value;
        }
    }
    return pixels;
}

bool writeTextmarkAssets(const std::string& folder)
{
    std::ofstream description(folder + "/textmark.fnt");
    description << "info face=\"textmark\" size=18 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
                   "aa=1 padding=0,0,0,0 spacing=1,1\n"
                << "common lineHeight=" << kFontLineHeight << " base=" << kBase << " scaleW=" << kFontPageWidth
                << " scaleH=" << kFontPageHeight << " pages=1 packed=0\n"
                << "page id=0 file=\"textmark.png\"\n"
                << "chars count=" << (kLastCharacter - kFirstCharacter + 1) << "\n";
    for (int code = kFirstCharacter; code <= kLastCharacter; ++code) {
        const BitmapGlyph glyph = bitmapGlyph(static_cast<char>(code));
        description << "char id=" << code << " x=" << glyph.x << " y=" << glyph.y << " width=" << glyph.width
                    << " height=" << glyph.height << " xoffset=" << glyph.xoffset << " yoffset=" << glyph.yoffset
                    << " xadvance=" << glyph.xadvance << " page=0 chnl=15\n";
    }
    // Closing flushes the text, so a late write error shows in the stream's state when it is
    // tested at the end.
    description.close();
    // The same font as the engine describes bitmap fonts: JSON, glyphs by character code.
    std::ofstream json(folder + "/textmark-font.json");
    json << "{\"fontSize\": 18, \"commonHeight\": " << kFontLineHeight << ", \"atlasName\": \"textmark.png\", "
         << "\"kerningDict\": {}, \"fontDefDictionary\": {";
    for (int code = kFirstCharacter; code <= kLastCharacter; ++code) {
        const BitmapGlyph glyph = bitmapGlyph(static_cast<char>(code));
        // The comma goes before each entry but the first, since JSON allows none after the last.
        json << (code == kFirstCharacter ? "" : ", ") << "\"" << code << "\": [[" << glyph.x << ", " << glyph.y << ", "
             << glyph.width << ", " << glyph.height << "], " << glyph.xoffset << ", " << glyph.yoffset << ", "
             << glyph.xadvance << "]";
    }
    json << "}}\n";
    json.close();
    // The checks stop at the first failure, so no image is written after a failed description.
    // Files already written stay in the folder.
    return description && json && savePng(fontPagePixels(), kFontPageWidth, kFontPageHeight, folder + "/textmark.png") &&
           savePng(sparkPixels(), kSparkSize, kSparkSize, folder + "/spark.png");
}
