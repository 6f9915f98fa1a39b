#pragma once

#include "SceneFixture.h"

#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/Label.h"
#include "scene/sprites/SpriteFrame.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace qf::test {

// Fonts of the Debian packages scripts/setup installs.
inline const std::string kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";   // with a kerning table
inline const std::string kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; // no kerning
inline const std::string kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// U+2588 FULL BLOCK: a glyph that fills its whole cell, for pixel checks.
inline const std::string kFullBlock = "\xE2\x96\x88";

inline TTFConfig ttfConfig(const std::string& path, float size, int outline = 0, bool distanceField = false)
{
    TTFConfig config;
    config.fontFilePath = path;
    config.fontSize = size;
    config.outlineSize = outline;
    config.distanceFieldEnabled = distanceField;
    return config;
}

// The smallest rectangle of pixels that pass a test, in GL coordinates (rows from the bottom).
struct Ink {
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;
    int count = 0;

    bool empty() const { return count == 0; }
    int width() const { return empty() ? 0 : maxX - minX + 1; }
    int height() const { return empty() ? 0 : maxY - minY + 1; }
};

// The ink the test picks out, within the columns [fromX, toX) (toX < 0: to the right edge).
template <class Test>
Ink inkOf(const GlesContext& context, Test test, int fromX = 0, int toX = -1)
{
    const std::vector<uint8_t> pixels = context.readPixels();
    Ink ink;
    const int endX = toX < 0 ? context.width() : toX;
    for (int y = 0; y < context.height(); ++y) {
        for (int x = fromX; x < endX; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * context.width() + x) * 4];
            if (test(Pixel{p[0], p[1], p[2], p[3]})) {
                ink.minX = std::min(ink.minX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxX = std::max(ink.maxX, x);
                ink.maxY = std::max(ink.maxY, y);
                ++ink.count;
            }
        }
    }
    return ink;
}

// Pixels that are not the black background.
inline Ink inkOf(const GlesContext& context)
{
    return inkOf(context, [](const Pixel& p) { return p[0] > 40 || p[1] > 40 || p[2] > 40; });
}

// The colour of glyph i of a test bitmap font or character map.
inline Pixel cellColor(int i)
{
    return {static_cast<uint8_t>(60 + i * 50 % 190), static_cast<uint8_t>(230 - i * 70 % 200),
            static_cast<uint8_t>(90 + i * 110 % 160), 255};
}

// A bitmap font description: glyph i of characters is the cell × cell square at column i % 8, row
// i / 8 of the picture, advancing cell pixels; design size and line height cell.
inline std::string bitmapFontDescription(const std::u16string& characters, int cell = 10,
                                         const std::string& kernings = "{}")
{
    std::string glyphs;
    for (size_t i = 0; i < characters.size(); ++i) {
        const int x = static_cast<int>(i % 8) * cell;
        const int y = static_cast<int>(i / 8) * cell;
        glyphs += (i ? ", \"" : "\"") + std::to_string(int(characters[i])) + "\": {\"rect\": {\"x\": "
                  + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"w\": " + std::to_string(cell)
                  + ", \"h\": " + std::to_string(cell) + "}, \"xOffset\": 0, \"yOffset\": 0, \"xAdvance\": "
                  + std::to_string(cell) + "}";
    }
    const std::string size = std::to_string(cell);
    return "{\"fontSize\": " + size + ", \"commonHeight\": " + size + ", \"atlasName\": \"none.png\", "
           + "\"fontDefDictionary\": {" + glyphs + "}, \"kerningDict\": " + kernings + "}";
}

// A drawing test for labels; the font atlases of a test are purged by the director's end.
class LabelDrawTest : public SceneDrawTest {
protected:
    explicit LabelDrawTest(int width = 128, int height = 64) : SceneDrawTest(width, height) {}

    // The picture of a bitmap font (cells filled with cellColor) of count glyphs, placed at (x, y) of
    // a black texture of width × height pixels; a frame over the picture, held by the caller.
    SpriteFrame* bitmapFontFrame(int count, int cell = 10, int x = 0, int y = 0, int width = 80, int height = 80)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
        for (int i = 0; i < count; ++i) {
            const Pixel color = cellColor(i);
            for (int row = 0; row < cell; ++row) {
                for (int column = 0; column < cell; ++column) {
                    const size_t at = (static_cast<size_t>(y + i / 8 * cell + row) * width + x + i % 8 * cell + column) * 4;
                    std::copy(color.begin(), color.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
        }
        Texture2D* texture = makeTexture("bitmap-font-" + std::to_string(x) + "-" + std::to_string(y), width, height, bytes);
        SpriteFrame* frame = SpriteFrame::createWithTexture(
            texture, Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(8 * cell),
                          static_cast<float>((count + 7) / 8 * cell)));
        frame->retain();
        return frame;
    }

    // A bitmap-font label of the glyphs of characters (see bitmapFontDescription).
    Label* bitmapFontLabel(const std::u16string& characters, const std::string& text, int maxLineWidth = 0)
    {
        return Label::createWithBMFont(bitmapFontDescription(characters), text,
                                       bitmapFontFrame(static_cast<int>(characters.size())), TextHAlignment::LEFT,
                                       maxLineWidth);
    }

    // Shows the label alone, its bottom-left corner at (x, y).
    Scene* showAt(Label* label, float x, float y)
    {
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        return show(label);
    }
};

} // namespace qf::test
