#pragma once

#include "SceneFixture.h"
#include "SheetWriter.h"
#include "TmxWriter.h"

#include "core/base/Value.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qf::test {

// The pixels of the map editor's picture (drawn over black) that differ from the surface's, from its
// bottom-left corner, by more than a rounding step in any channel.
inline int editorPictureMismatches(const GlesContext& context, const Image& reference)
{
    const std::vector<uint8_t> drawn = context.readPixels(0, 0, reference.getWidth(), reference.getHeight());
    const unsigned char* expected = reference.getData();
    int count = 0;
    for (int y = 0; y < reference.getHeight(); ++y) {
        for (int x = 0; x < reference.getWidth(); ++x) {
            // The picture's rows run down from its top; the surface's up from its bottom.
            const unsigned char* want = expected + (static_cast<size_t>(y) * reference.getWidth() + x) * 4;
            const size_t row = static_cast<size_t>(reference.getHeight() - 1 - y);
            const uint8_t* got = &drawn[(row * reference.getWidth() + x) * 4];
            const int alpha = want[3];
            for (int channel = 0; channel < 3; ++channel) {
                const int over = reference.hasPremultipliedAlpha() ? want[channel] : want[channel] * alpha / 255;
                if (std::abs(over - got[channel]) > 3) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

// The GIDs of a layer record, or none.
inline std::vector<uint32_t> tilesOf(const TMXLayerInfo* layer)
{
    if (!layer || !layer->tiles) {
        return {};
    }
    return std::vector<uint32_t>(layer->tiles, layer->tiles + layer->tileCount);
}

// Map descriptions read from text or from files in a fresh folder (no GL).
class TmxTest : public SceneTest {
protected:
    // Autoreleased (drained at the end of the test), or null; relative paths resolve in the folder.
    TMXMapInfo* parse(const std::string& xml) { return TMXMapInfo::createWithXML(xml, resources()); }
    TMXMapInfo* parseFile(const std::string& name, const std::string& xml)
    {
        folder.write(name, xml);
        return TMXMapInfo::create(folder.path() + name);
    }
    // The folder without its final "/".
    std::string resources() const { return folder.path().substr(0, folder.path().size() - 1); }

    // A map of one 4 × 2 orthogonal layer "ground" with the given body after its tileset.
    static std::string groundMap(const std::string& layerBody, const std::string& more = "")
    {
        return tmx::map("orthogonal", 4, 2, 8, 8,
                        tmx::tileset(1, "tiles", "tiles.png", 8, 8, 2, 2) + tmx::layer("ground", 4, 2, layerBody) + more);
    }

    TempDir folder;
};

// Tile maps drawn on a 64 × 64 GL surface, with the tileset image "tiles.png" of 2 × 2 tiles of
// 8 × 8 pixels in the folder: tile 1 red, 2 green, 3 blue, and tile 4 in quarters (white top left,
// black top right, yellow bottom left, magenta bottom right) so that every flip shows.
class TmxDrawTest : public SceneDrawTest {
protected:
    static constexpr int kTile = 8;

    void SetUp() override
    {
        SceneDrawTest::SetUp();
        ASSERT_TRUE(writePng(folder, "tiles.png", 2 * kTile, 2 * kTile, tilesetTexels()));
    }

    static Pixel quarterColor(bool top, bool left)
    {
        static const Pixel kYellow = {255, 255, 0, 255};
        static const Pixel kMagenta = {255, 0, 255, 255};
        if (top) {
            return left ? kWhite : kBlack;
        }
        return left ? kYellow : kMagenta;
    }

    static std::vector<uint8_t> tilesetTexels()
    {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 2 * kTile; ++y) {
            for (int x = 0; x < 2 * kTile; ++x) {
                const int tile = (y / kTile) * 2 + x / kTile + 1;
                static const Pixel kSolid[] = {kRed, kGreen, kBlue};
                const Pixel color =
                    tile < 4 ? kSolid[tile - 1] : quarterColor(y % kTile < kTile / 2, x % kTile < kTile / 2);
                bytes.insert(bytes.end(), color.begin(), color.end());
            }
        }
        return bytes;
    }

    std::string resources() const { return folder.path().substr(0, folder.path().size() - 1); }

    TempDir folder;
};

} // namespace qf::test
