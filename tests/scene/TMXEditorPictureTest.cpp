// Maps the map editor wrote (tests/scene/fixtures/tiled, made by its regenerate script), drawn and
// held pixel by pixel against the editor's own picture of them.

#include "SceneFixture.h"
#include "TmxFixture.h"

#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {
namespace {

const std::string kFixtures = QF_TMX_FIXTURES_DIR "/";

class TMXEditorPictureTest : public SceneDrawTest {
protected:
    TMXEditorPictureTest() : SceneDrawTest(256, 128) {}

    int mismatches(const Image& reference) { return editorPictureMismatches(context, reference); }
};

TEST_F(TMXEditorPictureTest, MapsLookAsTheEditorDrawsThem)
{
    const struct {
        const char* name;
        // Where the map's own rectangle starts in the editor's picture, which widens it by the layers'
        // offsets: from its left edge, and from its bottom edge.
        int left;
        int bottom;
    } cases[] = {
        {"isometric-offset", 0, 0},   {"staggered-offset", 0, 0},   {"hexagonal-turns", 0, 0},
        {"transparent-colour", 0, 0}, {"groups-and-offsets", 4, 7},
    };
    director->getRenderer()->setClearColor(Color4F(0, 0, 0, 1));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto* reference = new Image();
        ASSERT_TRUE(reference->initWithImageFile(kFixtures + "reference/" + testCase.name + ".png"));
        ASSERT_EQ(reference->getRenderFormat(), Texture2D::PixelFormat::RGBA8888);
        TMXTiledMap* map = TMXTiledMap::create(kFixtures + testCase.name + ".tmx");
        ASSERT_TRUE(map);
        map->setPosition(static_cast<float>(testCase.left), static_cast<float>(testCase.bottom));
        show(map);
        if (testCase.left == 0 && testCase.bottom == 0) {
            // The map is as large as what it draws.
            EXPECT_EQ(map->getContentSize().width, reference->getWidth());
            EXPECT_EQ(map->getContentSize().height, reference->getHeight());
        }
        EXPECT_EQ(mismatches(*reference), 0);
        reference->release();
        map->removeFromParent();
    }
}

} // namespace
} // namespace qf::test
