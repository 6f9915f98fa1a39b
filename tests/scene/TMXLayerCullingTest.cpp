// A layer draws what can be on screen: as many cells on a map of 16 × 16 tiles as on one of 4096 ×
// 4096, and never fewer than the screen shows, however the map is moved, turned or scaled.

#include "TmxFixture.h"

#include "renderer/Renderer.h"
#include "renderer/TextureAtlas.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

// Everything is on screen: layers draw every cell.
bool everything(Rect* rect)
{
    *rect = Rect(-1e6f, -1e6f, 2e6f, 2e6f);
    return true;
}

class TMXLayerCullingTest : public TmxDrawTest {
protected:
    void TearDown() override
    {
        Renderer::setCameraVisibleRectProvider(nullptr);
        TmxDrawTest::TearDown();
    }

    // A side × side map of 8-pixel tiles, every cell filled, flipped and turned by its place.
    TMXTiledMap* mapOf(const std::string& orientation, int side, const std::string& attributes = "")
    {
        Gids gids(static_cast<size_t>(side) * side);
        for (size_t cell = 0; cell < gids.size(); ++cell) {
            static const uint32_t kFlags[] = {0, kTMXTileHorizontalFlag, kTMXTileDiagonalFlag, kTMXTileVerticalFlag};
            gids[cell] = (1 + cell % 4) | kFlags[(cell / 7) % 4];
        }
        const int tileHeight = orientation == "orthogonal" ? kTile : kTile / 2;
        return TMXTiledMap::createWithXML(
            tmx::map(orientation, side, side, kTile, tileHeight,
                     tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                         tmx::layer("l", side, side, tmx::data(gids, tmx::Encoding::ZLIB, side)),
                     attributes),
            resources());
    }
};

TEST_F(TMXLayerCullingTest, DrawnCellsAreBoundedByTheScreenAtAnyMapSize)
{
    // The 64 × 64 surface shows 8 × 8 cells of 8 pixels, 9 × 9 when they are not aligned with it.
    // 4096 × 4096 is the largest layer a map may have.
    for (int side : {16, 64, 256, 1024, 4096}) {
        SCOPED_TRACE("side " + std::to_string(side));
        TMXTiledMap* map = mapOf("orthogonal", side);
        ASSERT_TRUE(map);
        TMXLayer* layer = map->getLayer("l");
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->getTileCount(), static_cast<size_t>(side) * side);
        // The map's point at the anchor is put at the position, and scaled and turned about.
        const struct {
            const char* name;
            Vec2 anchor;
            Vec2 position;
            float scale;
            float rotation;
            int most;
        } views[] = {
            {"the corner", Vec2(0, 0), Vec2(0, 0), 1, 0, 64},
            {"the middle, between cells", Vec2(0.5f, 0.5f), Vec2(35, 29), 1, 0, 81},
            {"scaled down", Vec2(0.5f, 0.5f), Vec2(32, 32), 0.5f, 0, 17 * 17},
            {"turned", Vec2(0.5f, 0.5f), Vec2(32, 32), 1, 45, 14 * 14},
        };
        for (const auto& view : views) {
            SCOPED_TRACE(view.name);
            map->setAnchorPoint(view.anchor);
            map->setPosition(view.position);
            map->setScale(view.scale);
            map->setRotation(view.rotation);
            show(map);
            EXPECT_GT(layer->getDrawnCellCount(), 0);
            EXPECT_LE(layer->getDrawnCellCount(), view.most);
            EXPECT_LE(layer->getTextureAtlas()->getTotalQuads(), view.most);
        }
        map->removeFromParent();
    }
}

TEST_F(TMXLayerCullingTest, NoCellOnScreenIsLeftOut)
{
    const struct {
        const char* orientation;
        const char* attributes;
    } maps[] = {
        {"orthogonal", ""},
        {"isometric", ""},
        {"staggered", " staggeraxis=\"y\" staggerindex=\"odd\""},
        {"hexagonal", " hexsidelength=\"2\" staggeraxis=\"y\" staggerindex=\"odd\""},
        {"hexagonal", " hexsidelength=\"2\" staggeraxis=\"x\" staggerindex=\"even\""},
    };
    // The map's middle near the screen's, moved, scaled and turned about it.
    const struct {
        Vec2 position;
        float scale;
        float rotation;
    } views[] = {
        {Vec2(20, 45), 1, 0}, {Vec2(37, 3), 1, 30}, {Vec2(-25, 90), 2.5f, -70}, {Vec2(40, 30), 0.4f, 180},
    };
    for (const auto& testCase : maps) {
        SCOPED_TRACE(std::string(testCase.orientation) + testCase.attributes);
        TMXTiledMap* map = mapOf(testCase.orientation, 48, testCase.attributes);
        ASSERT_TRUE(map);
        map->setAnchorPoint(Vec2(0.5f, 0.5f));
        for (const auto& view : views) {
            SCOPED_TRACE(std::to_string(view.position.x) + ", " + std::to_string(view.position.y) + " × " +
                         std::to_string(view.scale) + " turned " + std::to_string(view.rotation));
            map->setPosition(view.position);
            map->setScale(view.scale);
            map->setRotation(view.rotation);
            // The picture with every cell drawn, then with the layer's own choice.
            Renderer::setCameraVisibleRectProvider(&everything);
            show(map);
            const std::vector<uint8_t> whole = context.readPixels();
            const int allCells = map->getLayer("l")->getDrawnCellCount();
            Renderer::setCameraVisibleRectProvider(nullptr);
            show(map);
            EXPECT_EQ(context.readPixels(), whole);
            EXPECT_LT(map->getLayer("l")->getDrawnCellCount(), allCells);
        }
        map->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
