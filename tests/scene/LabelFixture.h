#pragma once

#include "SceneFixture.h"

#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/label/Label.h"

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

template <class Test>
Ink inkOf(const GlesContext& context, Test test)
{
    const std::vector<uint8_t> pixels = context.readPixels();
    Ink ink;
    for (int y = 0; y < context.height(); ++y) {
        for (int x = 0; x < context.width(); ++x) {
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

// A drawing test for labels; the font atlases of a test are purged by the director's end.
class LabelDrawTest : public SceneDrawTest {
protected:
    explicit LabelDrawTest(int width = 128, int height = 64) : SceneDrawTest(width, height) {}

    // Shows the label alone, its bottom-left corner at (x, y).
    Scene* showAt(Label* label, float x, float y)
    {
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        return show(label);
    }
};

} // namespace qf::test
