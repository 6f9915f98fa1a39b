// A layer draws what the target it is drawn into can show: as many cells on a map of 16 × 16 tiles as
// on one of 4096 × 4096, and never fewer than the target shows, however the map is moved, turned,
// scaled or tilted, whether it is drawn on the screen, into a render texture or under a camera; and
// every cell while the director's culling is off.

#include "TmxFixture.h"

#include "core/math/Mat4.h"
#include "editor/CameraNode.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/TextureAtlas.h"
#include "scene/draw/RenderTexture.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <cmath>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using Gids = std::vector<uint32_t>;

// Everything is on screen: pushed before a frame, layers outside render textures draw every cell.
void showEverything()
{
    Mat4 everything;
    Mat4::createOrthographicOffCenter(-1e6f, 1e6f, -1e6f, 1e6f, -1, 1, &everything);
    Renderer::pushVisibleProjection(everything);
}

class TMXLayerCullingTest : public TmxDrawTest {
protected:
    void TearDown() override
    {
        if (editor::CameraNode::getInstance()) {
            editor::CameraNode::getInstance()->setEnable(false);
        }
        TmxDrawTest::TearDown();
    }

    // The RGBA rows of a render texture's picture.
    static std::vector<uint8_t> pictureOf(RenderTexture* texture)
    {
        Image* image = texture->newImage();
        std::vector<uint8_t> bytes;
        if (image && image->getData()) {
            bytes.assign(image->getData(), image->getData() + image->getDataLen());
        }
        if (image) {
            image->release();
        }
        return bytes;
    }

    // A frame's picture of the scene, with every cell drawn (render textures cull against themselves
    // whatever is pushed around them, so culling is switched off) or with the layer's own choice under
    // the culling switch.
    enum class Drawn { EVERY_CELL, CULLED, CULLING_OFF };
    template <typename Picture>
    std::vector<uint8_t> frameWith(Drawn drawn, Scene* scene, Picture picture)
    {
        director->setCullingEnabled(drawn == Drawn::CULLED);
        drawFrame(scene);
        director->setCullingEnabled(true);
        return picture();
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
            showEverything();
            show(map);
            const std::vector<uint8_t> whole = context.readPixels();
            const int allCells = map->getLayer("l")->getDrawnCellCount();
            show(map);
            EXPECT_EQ(context.readPixels(), whole);
            EXPECT_LT(map->getLayer("l")->getDrawnCellCount(), allCells);
        }
        map->removeFromParent();
    }
}

TEST_F(TMXLayerCullingTest, RenderTexturesLargerThanTheScreenGetEveryCellTheyShow)
{
    // A 48 × 48 map of 8-pixel tiles (384 pixels a side) drawn into render textures larger than the
    // 64 × 64 screen, placed at the texture's origin by its anchor.
    const struct {
        const char* name;
        int width;
        int height;
        Vec2 anchor;
        Vec2 position;
        float scale;
        float rotation;
        bool wholeMapShown;
    } targets[] = {
        {"a minimap", 100, 100, Vec2(0, 0), Vec2(0, 0), 0.25f, 0, true},
        {"a turned thumbnail", 200, 120, Vec2(0.5f, 0.5f), Vec2(100, 60), 0.4f, 20, false},
        {"a level baked once", 256, 256, Vec2(0, 0), Vec2(-40, -24), 1, 0, false},
        {"a level baked at half size", 160, 200, Vec2(0, 0), Vec2(3, -5), 0.5f, 0, false},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        TMXTiledMap* map = mapOf("orthogonal", 48);
        ASSERT_TRUE(map);
        map->setAnchorPoint(target.anchor);
        map->setPosition(target.position);
        map->setScale(target.scale);
        map->setRotation(target.rotation);
        RenderTexture* texture = RenderTexture::create(target.width, target.height);
        ASSERT_TRUE(texture);
        texture->setAutoDraw(true);
        texture->setClearFlags(GL_COLOR_BUFFER_BIT);
        texture->addChild(map);
        Scene* scene = Scene::create();
        scene->addChild(texture);
        const auto picture = [texture] { return pictureOf(texture); };
        TMXLayer* layer = map->getLayer("l");
        const int allCells = 48 * 48;

        const std::vector<uint8_t> whole = frameWith(Drawn::EVERY_CELL, scene, picture);
        ASSERT_EQ(layer->getDrawnCellCount(), allCells);
        for (const Drawn drawn : {Drawn::CULLED, Drawn::CULLING_OFF}) {
            SCOPED_TRACE(drawn == Drawn::CULLED ? "culled" : "culling off");
            EXPECT_EQ(frameWith(drawn, scene, picture), whole);
            if (drawn == Drawn::CULLING_OFF || target.wholeMapShown) {
                EXPECT_EQ(layer->getDrawnCellCount(), allCells);
            } else {
                EXPECT_LT(layer->getDrawnCellCount(), allCells);
            }
        }
    }
}

TEST_F(TMXLayerCullingTest, ACameraViewDrawsWhatTheCameraShows)
{
    // The camera maps the world to the screen; a 48 × 48 map of 8-pixel tiles is its target.
    const struct {
        const char* name;
        float a, b, c, d, tx, ty;
    } cameras[] = {
        {"zoomed out", 0.5f, 0, 0, 0.5f, 0, 0},
        {"zoomed out and moved", 0.25f, 0, 0, 0.25f, -20, -12},
        {"turned", 0.6f, 0.35f, -0.35f, 0.6f, 30, -10},
    };
    for (const auto& view : cameras) {
        SCOPED_TRACE(view.name);
        Scene* scene = Scene::create();
        TMXTiledMap* map = mapOf("orthogonal", 48);
        ASSERT_TRUE(map);
        scene->addChild(map);
        auto* camera = new editor::CameraNode();
        scene->addChild(camera);
        camera->release();
        camera->setEnable(true);
        camera->setTransform(view.a, view.b, view.c, view.d, view.tx, view.ty);
        camera->addTarget(map);
        const auto picture = [this] { return context.readPixels(); };
        TMXLayer* layer = map->getLayer("l");

        const std::vector<uint8_t> whole = frameWith(Drawn::CULLING_OFF, scene, picture);
        EXPECT_EQ(layer->getDrawnCellCount(), 48 * 48);
        EXPECT_EQ(frameWith(Drawn::CULLED, scene, picture), whole);
        EXPECT_LT(layer->getDrawnCellCount(), 48 * 48);
        camera->setEnable(false);
        camera->removeTarget(map);
    }
}

TEST_F(TMXLayerCullingTest, PerspectiveViewsDrawEveryCellTheyShow)
{
    // A 48 × 48 map of 8-pixel tiles at half size (192 pixels a side) with its middle at the 64 × 64
    // screen's, tilted under the director's 3D projection or seen from a custom one.
    const auto tilted = [](float degrees, bool aboutX) {
        const float radians = degrees * static_cast<float>(M_PI) / 180;
        Mat4 turn;
        turn.m[aboutX ? 5 : 0] = std::cos(radians);
        turn.m[aboutX ? 6 : 2] = std::sin(radians) * (aboutX ? 1 : -1);
        turn.m[aboutX ? 9 : 8] = -std::sin(radians) * (aboutX ? 1 : -1);
        turn.m[10] = std::cos(radians);
        Mat4 toMiddle;
        Mat4::createTranslation(32, 32, 0, &toMiddle);
        Mat4 fromCentre;
        Mat4::createTranslation(-96, -96, 0, &fromCentre);
        Mat4 halfSize;
        halfSize.m[0] = halfSize.m[5] = 0.5f;
        return toMiddle * turn * fromCentre * halfSize;
    };
    Mat4 groundView;
    {
        Mat4 perspective;
        Mat4::createPerspective(60, 1, 1, 1000, &perspective);
        Mat4 lookAt;
        Mat4::createLookAt(Vec3(32, -60, 40), Vec3(32, 40, 0), Vec3(0, 0, 1), &lookAt);
        groundView = perspective * lookAt;
    }
    const struct {
        const char* name;
        Mat4 mapTransform;
        bool customProjection;
    } views[] = {
        {"tilted back", tilted(-55, true), false},
        {"tilted forward", tilted(40, true), false},
        {"turned sideways", tilted(50, false), false},
        {"a ground seen to its horizon", tilted(0, true), true},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        if (view.customProjection) {
            director->setProjection(Director::ProjectionKind::CUSTOM);
            director->loadMatrix(Director::MatrixStackKind::PROJECTION, groundView);
        } else {
            director->setProjection(Director::ProjectionKind::PERSPECTIVE_3D);
        }
        TMXTiledMap* map = mapOf("orthogonal", 48);
        ASSERT_TRUE(map);
        Scene* scene = Scene::create();
        scene->addChild(map);
        map->setNodeToParentTransform(view.mapTransform);
        const auto picture = [this] { return context.readPixels(); };
        TMXLayer* layer = map->getLayer("l");

        const std::vector<uint8_t> whole = frameWith(Drawn::EVERY_CELL, scene, picture);
        ASSERT_EQ(layer->getDrawnCellCount(), 48 * 48);
        EXPECT_EQ(frameWith(Drawn::CULLED, scene, picture), whole);
        EXPECT_LT(layer->getDrawnCellCount(), 48 * 48);
        EXPECT_EQ(frameWith(Drawn::CULLING_OFF, scene, picture), whole);
        EXPECT_EQ(layer->getDrawnCellCount(), 48 * 48);
    }
}

} // namespace
} // namespace qf::test
