// Maps of blocks wider and taller than their cells, in every orientation, stagger axis, stagger index
// and render order the map editor offers (tests/scene/fixtures/tiled/order-*.tmx): where two blocks
// overlap, the one drawn on top is the editor's, pixel by pixel against its own picture.

#include "SceneFixture.h"
#include "TmxFixture.h"

#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

const std::string kFixtures = QF_TMX_FIXTURES_DIR "/";

// The fixtures' names: order-<orientation>[-<stagger axis><stagger index>]-<render order>.
std::vector<std::string> drawOrderMaps()
{
    const char* const renderOrders[] = {"right-down", "right-up", "left-down", "left-up"};
    const char* const staggers[] = {"-xodd", "-xeven", "-yodd", "-yeven"};
    std::vector<std::string> names;
    for (const char* orientation : {"orthogonal", "isometric", "staggered", "hexagonal"}) {
        const bool staggered = std::string(orientation) == "staggered" || std::string(orientation) == "hexagonal";
        for (const char* stagger : staggered ? std::vector<const char*>(std::begin(staggers), std::end(staggers))
                                             : std::vector<const char*>{""}) {
            for (const char* order : renderOrders) {
                names.push_back(std::string("order-") + orientation + stagger + "-" + order);
            }
        }
    }
    return names;
}

class TMXEditorDrawOrderTest : public SceneDrawTest {
protected:
    TMXEditorDrawOrderTest() : SceneDrawTest(128, 128) {}
};

TEST_F(TMXEditorDrawOrderTest, OverlappingTilesAreDrawnInTheEditorsOrder)
{
    director->getRenderer()->setClearColor(Color4F(0, 0, 0, 1));
    const std::vector<std::string> names = drawOrderMaps();
    ASSERT_EQ(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto* reference = new Image();
        ASSERT_TRUE(reference->initWithImageFile(kFixtures + "reference/" + name + ".png"));
        TMXTiledMap* map = TMXTiledMap::create(kFixtures + name + ".tmx");
        ASSERT_TRUE(map);
        show(map);
        // The editor's picture is the map's own rectangle; the blocks of its top row and right
        // column reach past it.
        EXPECT_EQ(map->getContentSize().width, reference->getWidth());
        EXPECT_EQ(map->getContentSize().height, reference->getHeight());
        EXPECT_EQ(editorPictureMismatches(context, *reference), 0);
        // A cell the game took as a sprite is drawn in its place in the same order.
        ASSERT_TRUE(map->getLayer("blocks"));
        ASSERT_TRUE(map->getLayer("blocks")->getTileAt(Vec2(2, 1)));
        show(map);
        EXPECT_EQ(editorPictureMismatches(context, *reference), 0) << "with the sprite of cell (2, 1)";
        reference->release();
        map->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
