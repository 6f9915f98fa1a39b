// Every node kind a game can hand a camera as its target moves with it, and what lies under a target
// is drawn and culled through the camera alike, whatever its global order.

#include "scene/TmxFixture.h"
#include "scene/TmxWriter.h"

#include "editor/CameraNode.h"
#include "editor/Scale9SpriteV2.h"
#include "scene/ProtectedNode.h"
#include "scene/draw/DrawNode.h"
#include "scene/draw/RenderTexture.h"
#include "scene/layers/LayerColor.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/tilemap/TMXLayer.h"
#include "scene/tilemap/TMXTiledMap.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using editor::CameraNode;

// Draws small white shapes below a camera that shifts its targets 32 points to the left, then
// reads single pixels of the frame back. cameraScene builds the scene and leaves its camera in the
// member that the tests then use; each test adds its content, registers the target with addTarget
// and calls drawFrame before it looks at a pixel. The tests check the place a shape should move to
// as well as a place where it must not show, so a shape drawn in both or in neither fails.
class CameraTargetKindsTest : public TmxDrawTest {
protected:
    // The active camera and the director's culling flag are reached from outside the scene, so
    // both are put back here before the base class tears down. Only the global order test enables
    // a camera, hence the null check.
    void TearDown() override
    {
        if (CameraNode::getInstance()) {
            CameraNode::getInstance()->setEnable(false);
        }
        director->setCullingEnabled(true);
        TmxDrawTest::TearDown();
    }

    Texture2D* whiteTexture() { return makeTexture("white 8", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)); }

    Sprite* whiteSprite(float x, float y)
    {
        Sprite* sprite = Sprite::createWithTexture(whiteTexture());
        // With the anchor at the lower left corner the position is that corner: (40, 4) covers
        // 40..48 × 4..12.
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(x, y);
        return sprite;
    }

    // A scene with a camera shifting its targets 32 points to the left.
    Scene* cameraScene()
    {
        Scene* scene = Scene::create();
        camera = new CameraNode();
        // The scene takes its own reference, so the one from new can be dropped; the member is
        // then a plain pointer that must not be used after the scene is gone.
        scene->addChild(camera);
        camera->release();
        // A point at x = 40 lands at 8, and the 64 point wide view shows world x from 32 to 96.
        camera->setTransform(1, 0, 0, 1, -32, 0);
        return scene;
    }

    bool drawn(int x, int y) const { return !pixelNear(pixel(x, y), kBlack, 8); }

    CameraNode* camera = nullptr;
};

TEST_F(CameraTargetKindsTest, EveryKindGivenAsTheTargetMovesWithTheCamera)
{
    // Each covers (40, 4) to (48, 12) in the scene.
    const struct {
        const char* name;
        std::function<Node*()> make;
    } kinds[] = {
        {"sprite", [&] { return whiteSprite(40, 4); }},
        {"sprite batch",
         [&]() -> Node* {
             SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(whiteTexture());
             batch->addChild(whiteSprite(40, 4));
             return batch;
         }},
        {"tile map layer",
         [&]() -> Node* {
             TMXTiledMap* map = TMXTiledMap::createWithXML(
                 tmx::map("orthogonal", 1, 1, kTile, kTile,
                          tmx::tileset(1, "tiles", "tiles.png", kTile, kTile, 2, 2) +
                              tmx::layer("ground", 1, 1, tmx::data({1}, tmx::Encoding::CSV, 1))),
                 resources());
             // A map that fails to load gives a null layer, which the ASSERT_TRUE in the loop
             // reports.
             TMXLayer* layer = map ? map->getLayer("ground") : nullptr;
             if (layer) {
                 // The layer comes out of its map first, because a node can have only one parent
                 // and the loop adds it to the scene.
                 layer->removeFromParent();
                 layer->setPosition(40, 4);
             }
             return layer;
         }},
        {"render texture",
         [&]() -> Node* {
             RenderTexture* texture = RenderTexture::create(8, 8);
             texture->clear(1, 1, 1, 1);
             // The picture is centred on the position, so 8 × 8 around (44, 8) fills the common
             // square.
             texture->setPosition(44, 8);
             return texture;
         }},
        {"layer colour",
         [&]() -> Node* {
             LayerColor* layer = LayerColor::create(Color4B(255, 255, 255, 255), 8, 8);
             layer->setPosition(40, 4);
             return layer;
         }},
        {"draw node",
         [&]() -> Node* {
             DrawNode* draw = DrawNode::create();
             draw->drawSolidRect(Vec2(40, 4), Vec2(48, 12), Color4F(1, 1, 1, 1));
             return draw;
         }},
        {"protected node",
         [&]() -> Node* {
             ProtectedNode* node = ProtectedNode::create();
             // The square is a protected child rather than an ordinary one, so the camera's shift
             // has to reach that list too.
             node->addProtectedChild(whiteSprite(40, 4));
             return node;
         }},
        {"nine-slice sprite",
         [&]() -> Node* {
             auto* square = new editor::Scale9SpriteV2();
             square->autorelease();
             square->setAnchorPoint(Vec2(0, 0));
             square->setTexture(whiteTexture());
             square->setContentSize(Size(8, 8));
             square->setPosition(40, 4);
             return square;
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Scene* scene = cameraScene();
        Node* target = kind.make();
        ASSERT_TRUE(target);
        scene->addChild(target);
        camera->addTarget(target);
        drawFrame(scene);
        // Both points are centres of the square: (44, 8) where it was placed, (12, 8) after the
        // shift.
        EXPECT_TRUE(drawn(12, 8)) << "moved 32 to the left";
        EXPECT_FALSE(drawn(44, 8));
    }
}

TEST_F(CameraTargetKindsTest, AChildWithItsOwnGlobalOrderIsDrawnAndCulledThroughTheCamera)
{
    // Off the screen in the world, on it through the camera, and the other way round.
    for (const bool culling : {true, false}) {
        for (const float order : {-1.0f, 1.0f}) {
            SCOPED_TRACE(std::string(culling ? "culling" : "no culling") + ", global order " + std::to_string(order));
            director->setCullingEnabled(culling);
            Scene* scene = cameraScene();
            Node* world = Node::create();
            scene->addChild(world);
            camera->addTarget(world);
            camera->setEnable(true);
            // 70..78 lies right of the 64 point view and moves to 38..46, around the point (42,
            // 8); the other sprite's 4..12 moves to -28..-20 and leaves the screen.
            Sprite* shown = whiteSprite(70, 4);
            Sprite* hidden = whiteSprite(4, 40);
            shown->setGlobalZOrder(order);
            hidden->setGlobalZOrder(order);
            world->addChild(shown);
            world->addChild(hidden);
            drawFrame(scene);
            EXPECT_TRUE(drawn(42, 8));
            EXPECT_FALSE(drawn(8, 44));
        }
    }
}

TEST_F(CameraTargetKindsTest, ATargetAboveTheRestIsDrawnAboveItThroughTheCamera)
{
    // The target's own global order places its whole subtree among the scene's commands.
    Scene* scene = cameraScene();
    LayerColor* ground = LayerColor::create(Color4B(255, 0, 0, 255), 64, 64);
    ground->setGlobalZOrder(1);
    scene->addChild(ground);
    Node* world = Node::create();
    // The square keeps global order 0, below the ground's 1. It shows only if the order 2 of its
    // parent counts for the whole subtree.
    world->setGlobalZOrder(2);
    world->addChild(whiteSprite(40, 4));
    scene->addChild(world);
    camera->addTarget(world);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(12, 8), kWhite, 8));
    EXPECT_TRUE(pixelNear(pixel(44, 8), kRed, 8));
}

} // namespace
} // namespace qf::test
