// A map shown whole, or with the director's culling off, draws every cell through storage that stays
// the same whatever the map's size: what it shows matches the same view of a small map, and cell
// sprites keep their place among the cells.

#include "TmxFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// The most quads the layer keeps (96 bytes each: 3 MB), whatever the map.
constexpr int kMostQuadsKept = 32768;

class TMXLayerWholeMapTest : public TmxDrawTest {
protected:
    // A side × side orthogonal map of 8-pixel tiles in four quarters: red top left, green top right,
    // blue bottom left, red again bottom right.
    TMXTiledMap* quarteredMap(int side)
    {
        std::vector<uint32_t> gids(static_cast<size_t>(side) * side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool right = x >= side / 2;
                const bool bottom = y >= side / 2;
                gids[static_cast<size_t>(y) * side + x] = bottom ? (right ? 1 : 3) : (right ? 2 : 1);
            }
        }
        return TMXTiledMap::createWithXML(
            tmx::map("orthogonal", side, side, kTile, kTile,
                     tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                         tmx::layer("l", side, side, tmx::data(gids, tmx::Encoding::ZLIB, side))),
            resources());
    }
};

TEST_F(TMXLayerWholeMapTest, AMapFitToTheScreenDrawsEveryCellInBoundedStorage)
{
    // Each map scaled to the 64 × 64 screen and moved by 0.03 pixels, so that no pixel's centre lies
    // near a cell's edge (where the rasterizer's precision would pick the tileset's next row); the
    // 64 × 64 map's picture is the reference.
    std::vector<uint8_t> reference;
    for (const int side : {64, 256, 1024}) {
        SCOPED_TRACE("side " + std::to_string(side));
        TMXTiledMap* map = quarteredMap(side);
        ASSERT_TRUE(map);
        map->setScale(static_cast<float>(kSize) / static_cast<float>(side * kTile));
        map->setPosition(0.03f, 0.03f);
        TMXLayer* layer = map->getLayer("l");
        Scene* scene = Scene::create();
        scene->addChild(map);

        drawFrame(scene);
        EXPECT_EQ(layer->getDrawnCellCount(), side * side);
        EXPECT_LE(layer->getTextureAtlas()->getCapacity(), kMostQuadsKept);
        if (reference.empty()) {
            reference = context.readPixels();
            EXPECT_TRUE(pixelNear(pixel(16, 48), kRed));
            EXPECT_TRUE(pixelNear(pixel(48, 48), kGreen));
            EXPECT_TRUE(pixelNear(pixel(16, 16), kBlue));
            EXPECT_TRUE(pixelNear(pixel(48, 16), kRed));
        } else {
            EXPECT_EQ(context.readPixels(), reference);
        }
        // A second frame of the same view draws it again alike.
        drawFrame(scene);
        EXPECT_EQ(layer->getDrawnCellCount(), side * side);
        EXPECT_EQ(context.readPixels(), reference);
    }
}

TEST_F(TMXLayerWholeMapTest, CellSpritesKeepTheirPlaceWhenEveryCellIsDrawn)
{
    // A 160 × 160 map at full size: the screen shows the bottom-left 8 × 8 cells (rows 152 to 159,
    // blue). With culling off all 25600 cells are drawn; the picture must be the culled one. The
    // first sprite is tinted, the second moved over its neighbours; the layer may be half opaque.
    const Pixel kTinted = {0, 0, 128, 255};
    const Pixel kHalfBlue = {0, 0, 128, 255};
    const struct {
        const char* name;
        std::vector<Vec2> cells;
        unsigned char opacity;
        Pixel atFirstCell;
    } cases[] = {
        {"no cell sprite", {}, 255, kBlue},
        {"no cell sprite, half opaque", {}, 128, kHalfBlue},
        {"sprites on screen, one far off", {{2, 155}, {4, 157}, {0, 0}}, 255, kTinted},
        {"a sprite in every row on screen", {{2, 155}, {1, 153}, {0, 152}, {3, 156}, {4, 154}, {5, 157}, {6, 158}},
         255, kTinted},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TMXTiledMap* map = quarteredMap(160);
        ASSERT_TRUE(map);
        TMXLayer* layer = map->getLayer("l");
        Scene* scene = Scene::create();
        scene->addChild(map);
        // A first frame without sprites, at full opacity.
        drawFrame(scene);
        layer->setTileOpacity(testCase.opacity);
        for (size_t i = 0; i < testCase.cells.size(); ++i) {
            Sprite* sprite = layer->getTileAt(testCase.cells[i]);
            ASSERT_TRUE(sprite);
            if (i == 0) {
                sprite->setColor(Color3B(40, 200, 128));
            } else if (i == 1) {
                sprite->setPosition(sprite->getPosition() + Vec2(5, 3));
            }
        }
        drawFrame(scene);
        const std::vector<uint8_t> culled = context.readPixels();
        // Cell (2, 155) is 4 rows above the bottom one.
        EXPECT_TRUE(pixelNear(pixel(2 * kTile + 4, 4 * kTile + 4), testCase.atFirstCell, 2));
        director->setCullingEnabled(false);
        drawFrame(scene);
        director->setCullingEnabled(true);
        EXPECT_EQ(context.readPixels(), culled);
        EXPECT_EQ(layer->getDrawnCellCount(), 160 * 160 - static_cast<int>(testCase.cells.size()));
        EXPECT_LE(layer->getTextureAtlas()->getCapacity(), kMostQuadsKept);
        // And back: the culled view is made again.
        drawFrame(scene);
        EXPECT_EQ(context.readPixels(), culled);
    }
}

} // namespace
} // namespace qf::test
