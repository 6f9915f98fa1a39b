#include "SceneFixture.h"

#include "editor/CameraNode.h"
#include "editor/Scale9SpriteV2.h"
#include "renderer/CustomCommand.h"
#include "scene/draw/DrawNode.h"
#include "scene/draw/RenderTexture.h"
#include "scene/layers/LayerColor.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// A node of kind T that counts its destruction.
template <class T>
class Watched : public T {
public:
    explicit Watched(int* destroyed) : _destroyed(destroyed) {}
    ~Watched() override { ++*_destroyed; }

private:
    int* _destroyed;
};

// A white node 8 points wide with its bottom-left corner at its position, counting its destruction in
// *destroyed; held by nothing but the caller's reference.
// white is an 8 × 8 white texture.
using MakeWhite = std::function<Node*(Texture2D* white, int* destroyed)>;

Node* placed(Node* node)
{
    node->setAnchorPoint(Vec2(0, 0));
    return node;
}

struct Kind {
    const char* name;
    MakeWhite make;
};

const Kind kKinds[] = {
    {"sprite",
     [](Texture2D* white, int* destroyed) -> Node* {
         auto* sprite = new Watched<Sprite>(destroyed);
         sprite->initWithTexture(white);
         return placed(sprite);
     }},
    {"layer colour",
     [](Texture2D*, int* destroyed) -> Node* {
         auto* layer = new Watched<LayerColor>(destroyed);
         layer->initWithColor(Color4B(255, 255, 255, 255), 8, 8);
         return layer;
     }},
    {"draw node",
     [](Texture2D*, int* destroyed) -> Node* {
         auto* draw = new Watched<DrawNode>(destroyed);
         draw->init();
         draw->drawSolidRect(Vec2(0, 0), Vec2(8, 8), Color4F(1, 1, 1, 1));
         return draw;
     }},
    {"nine-slice sprite",
     [](Texture2D* white, int* destroyed) -> Node* {
         auto* square = new Watched<editor::Scale9SpriteV2>(destroyed);
         square->setTexture(white);
         square->setContentSize(Size(8, 8));
         return placed(square);
     }},
    {"sprite batch",
     [](Texture2D* white, int* destroyed) -> Node* {
         auto* batch = new Watched<SpriteBatchNode>(destroyed);
         batch->initWithTexture(white);
         Sprite* sprite = Sprite::createWithTexture(white);
         sprite->setAnchorPoint(Vec2(0, 0));
         batch->addChild(sprite);
         return batch;
     }},
};

// Queues, at its first draw, a command that runs work.
class RenderTimeStep : public Node {
public:
    explicit RenderTimeStep(std::function<void()> work) : _work(std::move(work)) {}

    void draw(Renderer* renderer, const Mat4& /*transform*/, uint32_t /*flags*/) override
    {
        if (_work) {
            _command.init(_globalZOrder);
            _command.func = std::move(_work);
            _work = nullptr;
            _command.setOwner(this);
            renderer->addCommand(&_command);
        }
    }

private:
    std::function<void()> _work;
    CustomCommand _command;
};

// Whatever is freed while its commands are queued (a removal with cleanup dropping the last
// reference, a camera's removeTarget) is kept until the frame has drawn it, in every target.
class QueuedDrawLifetimeTest : public SceneDrawTest {
protected:
    // Runs work once, at render time, before the commands queued after this call in the frame's
    // visit: as a script drawing a GL node does.
    void duringNextRender(Scene* scene, std::function<void()> work)
    {
        auto* step = new RenderTimeStep(std::move(work));
        scene->addChild(step, -1);
        step->release();
    }

    bool white(int x, int y) const { return pixelNear(pixel(x, y), kWhite, 8); }

    Texture2D* whiteTexture() { return makeTexture("white 8", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)); }

    static bool whiteIn(RenderTexture* texture, int x, int rowFromBottom)
    {
        const Pixel found = picturePixel(texture, x, rowFromBottom);
        return found[0] > 200 && found[1] > 200 && found[2] > 200;
    }
};

TEST_F(QueuedDrawLifetimeTest, ANodeFreedAfterTheVisitIsDrawnOnTheScreenThenGoes)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        int destroyed = 0;
        Scene* scene = Scene::create();
        Node* node = kind.make(whiteTexture(), &destroyed);
        node->setPosition(20, 20);
        scene->addChild(node);
        node->release();
        drawFrame(scene);
        ASSERT_TRUE(white(24, 24));

        node->setPosition(40, 40);
        duringNextRender(scene, [&] {
            node->removeFromParentAndCleanup(true);
            EXPECT_EQ(destroyed, 0) << "freed with its commands queued";
        });
        drawFrame(scene);
        EXPECT_EQ(destroyed, 1) << "let go once drawn";
        EXPECT_TRUE(white(44, 44));
        drawFrame(scene);
        EXPECT_FALSE(white(44, 44));
    }
}

TEST_F(QueuedDrawLifetimeTest, ATargetTakenFromItsCameraAfterTheVisitIsDrawnThroughItAndFreed)
{
    // Under the camera's shift of 16 points, then freed with the camera's record of it: on the screen
    // (taken between visit and render) and in a render texture (taken after its end).
    for (const Kind& kind : kKinds) {
        for (const bool intoTexture : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (intoTexture ? " in a render texture" : " on the screen"));
            int destroyed = 0;
            Scene* scene = Scene::create();
            Node* world = Node::create();
            world->retain();
            Node* node = kind.make(whiteTexture(), &destroyed);
            node->setPosition(20, 20);
            world->addChild(node);
            node->release();
            auto* camera = new editor::CameraNode();
            scene->addChild(camera);
            camera->release();
            camera->setTransform(1, 0, 0, 1, 16, 0);
            camera->addTarget(world);
            RenderTexture* texture = RenderTexture::create(64, 64);
            ASSERT_TRUE(texture);
            texture->getSprite()->setVisible(false);
            scene->addChild(texture);

            if (intoTexture) {
                drawFrame(scene);
                texture->beginWithClear(0, 0, 0, 1);
                world->visit();
                texture->end();
                camera->removeTarget(world);
                world->release();
                EXPECT_EQ(destroyed, 0);
            } else {
                scene->addChild(world);
                world->release();
                duringNextRender(scene, [&] {
                    camera->removeTarget(world);
                    world->removeFromParentAndCleanup(true);
                    EXPECT_EQ(destroyed, 0);
                });
            }
            drawFrame(scene);
            EXPECT_EQ(destroyed, 1);
            if (intoTexture) {
                EXPECT_TRUE(whiteIn(texture, 40, 24));
                EXPECT_FALSE(whiteIn(texture, 24, 24));
            } else {
                EXPECT_TRUE(white(40, 24));
                EXPECT_FALSE(white(24, 24));
            }
        }
    }
}

TEST_F(QueuedDrawLifetimeTest, ARenderTextureFreedAfterTheVisitStillShowsAndIsFreed)
{
    // An auto-drawn texture with a sprite in it: the group, its clear and its end outlive the texture's
    // release between the visit and the render.
    Scene* scene = Scene::create();
    int destroyed = 0;
    auto* texture = new Watched<RenderTexture>(&destroyed);
    ASSERT_TRUE(texture->initWithWidthAndHeight(16, 16, Texture2D::PixelFormat::RGBA8888));
    texture->setAutoDraw(true);
    texture->setClearFlags(GL_COLOR_BUFFER_BIT);
    texture->setClearColor(Color4F(1, 1, 1, 1));
    texture->setPosition(32, 32);
    scene->addChild(texture);
    texture->release();
    drawFrame(scene);
    ASSERT_TRUE(white(32, 32));

    texture->setPosition(12, 12);
    duringNextRender(scene, [&] {
        texture->removeFromParentAndCleanup(true);
        EXPECT_EQ(destroyed, 0);
    });
    drawFrame(scene);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(white(12, 12));
    EXPECT_FALSE(white(32, 32));
}

} // namespace
} // namespace qf::test
