#include "LabelFixture.h"
#include "ParticleFixture.h"

#include "editor/CameraNode.h"
#include "scene/draw/RenderTexture.h"
#include "scene/particles/ParticleSystemQuad.h"
#include "scene/sprites/Sprite.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Nodes that cull themselves (and particles, which do not) drawn into render textures of every size
// beside the 64 × 64 screen: each is drawn wherever its texture shows it, whether the screen would or
// not, and culled against the texture, the camera it is drawn through or the screen otherwise.
class RenderTargetCullingTest : public SceneDrawTest {
protected:
    enum class Kind { SPRITE, LABEL, PARTICLES };

    void TearDown() override
    {
        if (editor::CameraNode::getInstance()) {
            editor::CameraNode::getInstance()->setEnable(false);
        }
        SceneDrawTest::TearDown();
    }

    // A white node about 8 points wide, centred on its position.
    Node* whiteNode(Kind kind)
    {
        switch (kind) {
        case Kind::SPRITE:
            return Sprite::createWithTexture(whiteTexture());
        case Kind::LABEL:
            return Label::createWithTTF(ttfConfig(kMonoFont, 10), kFullBlock);
        case Kind::PARTICLES: {
            ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(1);
            configureSimpleEmitter(particles, 10.0f, 0.0f);
            particles->setStartSize(8);
            particles->setTexture(whiteTexture());
            // Its particle, added once it is placed, is drawn where the system is.
            particles->setPositionType(ParticleSystem::PositionType::EMITTER);
            return particles;
        }
        }
        return nullptr;
    }

    Texture2D* whiteTexture()
    {
        // 8 × 8 texels, so that a sprite of it is 8 points wide.
        return makeTexture("white 8", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255));
    }

    // A render texture drawing its children every frame on a transparent clear, its own picture hidden.
    static RenderTexture* autoDrawn(int width, int height)
    {
        RenderTexture* texture = RenderTexture::create(width, height);
        if (texture) {
            texture->setAutoDraw(true);
            texture->setClearFlags(GL_COLOR_BUFFER_BIT);
            texture->getSprite()->setVisible(false);
        }
        return texture;
    }

    // The node's centre in the space of the target its ancestors draw it into (their transforms from
    // the texture's node on, which stands at the origin).
    static Vec2 centreOf(Node* node)
    {
        const Size& size = node->getContentSize();
        return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
    }

    // Whether the texture's picture holds white within radius of (x, y), counted from its bottom row.
    static bool inkNear(RenderTexture* texture, Vec2 at, float radius)
    {
        Image* image = texture->newImage(false);
        bool found = false;
        for (int y = 0; image && image->getData() && y < image->getHeight(); ++y) {
            for (int x = 0; x < image->getWidth(); ++x) {
                const unsigned char* pixel = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
                if (pixel[0] > 128 && std::hypot(x + 0.5f - at.x, y + 0.5f - at.y) <= radius) {
                    found = true;
                }
            }
        }
        if (image) {
            image->release();
        }
        return found;
    }

    static bool sameMatrix(const Mat4& a, const Mat4& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

    Node* addProbe(Node* parent, float x, float y, std::vector<bool>* results)
    {
        auto* probe = new VisibilityProbe(results);
        probe->setPosition(x, y);
        parent->addChild(probe);
        probe->release();
        return probe;
    }
};

TEST_F(RenderTargetCullingTest, NodesAtATexturesCornersAreDrawnWhereverTheScreenIs)
{
    const struct {
        int width;
        int height;
    } sizes[] = {{32, 24}, {64, 64}, {128, 96}, {200, 40}};
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"sprite", Kind::SPRITE}, {"label", Kind::LABEL}, {"particles", Kind::PARTICLES}};
    // The parent's turn (degrees, about its position) and scale; it stands at the texture's centre.
    const struct {
        const char* name;
        float rotation;
        float scale;
    } parents[] = {{"plain", 0, 1}, {"turned", 90, 1}, {"scaled", 0, 2}, {"turned and scaled", 30, 1.5f}};
    constexpr float kMargin = 10;

    for (const auto& size : sizes) {
        for (const auto& kind : kinds) {
            for (const auto& parent : parents) {
                const float corners[][2] = {{kMargin, kMargin},
                                            {size.width - kMargin, kMargin},
                                            {kMargin, size.height - kMargin},
                                            {size.width - kMargin, size.height - kMargin}};
                for (const auto& corner : corners) {
                    const Vec2 at(corner[0], corner[1]);
                    SCOPED_TRACE(std::to_string(size.width) + " × " + std::to_string(size.height) + ", " +
                                 kind.name + " under a " + parent.name + " parent at " + std::to_string(at.x) +
                                 ", " + std::to_string(at.y));
                    RenderTexture* texture = autoDrawn(size.width, size.height);
                    ASSERT_TRUE(texture);
                    Node* holder = Node::create();
                    holder->setPosition(size.width / 2.0f, size.height / 2.0f);
                    holder->setRotation(parent.rotation);
                    holder->setScale(parent.scale);
                    texture->addChild(holder);
                    Node* node = whiteNode(kind.kind);
                    ASSERT_TRUE(node);
                    holder->addChild(node);
                    Scene* scene = Scene::create();
                    scene->addChild(texture);
                    // Placed so that its centre lands on the corner, through the parent's transform (a
                    // label lays out when its size is asked).
                    node->getContentSize();
                    node->setPosition(holder->convertToNodeSpace(at) -
                                      Vec2(node->getContentSize().width, node->getContentSize().height) / 2 +
                                      Vec2(node->getAnchorPointInPoints()));
                    if (kind.kind == Kind::PARTICLES) {
                        node->setPosition(holder->convertToNodeSpace(at));
                        static_cast<ParticleSystemQuad*>(node)->addParticles(1);
                        static_cast<ParticleSystemQuad*>(node)->updateWithNoTime();
                    } else {
                        ASSERT_LT(centreOf(node).distance(at), 0.01f);
                    }
                    director->setNextDeltaTimeZero(true);
                    drawFrame(scene);
                    EXPECT_TRUE(inkNear(texture, at, 2));
                }
            }
        }
    }
}

TEST_F(RenderTargetCullingTest, OnTheScreenWhatIsOffItQueuesNoDrawCommand)
{
    const struct {
        Vec2 position;
        bool shown;
    } places[] = {{Vec2(32, 32), true}, {Vec2(60, 4), true},   {Vec2(1, 62), true}, {Vec2(100, 30), false},
                  {Vec2(-20, 30), false}, {Vec2(30, 90), false}, {Vec2(75, 75), false}};
    for (const Kind kind : {Kind::SPRITE, Kind::LABEL}) {
        Node* node = whiteNode(kind);
        ASSERT_TRUE(node);
        Scene* scene = Scene::create();
        scene->addChild(node);
        for (const auto& place : places) {
            SCOPED_TRACE(std::to_string(place.position.x) + ", " + std::to_string(place.position.y));
            node->setPosition(place.position);
            drawFrame(scene);
            EXPECT_EQ(director->getRenderer()->getDrawnBatches() > 0, place.shown);
        }
    }
}

TEST_F(RenderTargetCullingTest, TurnedAndSkewedSpritesAtTheScreensEdgesAreCulledByTheirBoundsUnderACamera)
{
    // 8 × 8 sprites centred on their positions: turned 45°, one reaches 5.66 points from its centre;
    // skewed 45° along x, 8. A camera shifting its target by -64 shows the target's x 64 … 128.
    const struct {
        const char* name;
        bool throughCamera;
        float rotation;
        float skewX;
        Vec2 position;
        bool drawn;
    } cases[] = {
        {"turned, its corner over the right edge", false, 45, 0, Vec2(68, 32), true},
        {"turned, past the right edge", false, 45, 0, Vec2(71, 32), false},
        {"turned, its corner under the bottom edge", false, 45, 0, Vec2(32, -4), true},
        {"turned, below the bottom edge", false, 45, 0, Vec2(32, -7), false},
        {"skewed over the left edge", false, 0, 45, Vec2(-6, 32), true},
        {"skewed, past the left edge", false, 0, 45, Vec2(-10, 32), false},
        {"through the camera, turned over the right edge", true, 45, 0, Vec2(132, 32), true},
        {"through the camera, turned past the right edge", true, 45, 0, Vec2(135, 32), false},
        {"through the camera, skewed over the left edge", true, 0, 45, Vec2(58, 32), true},
        {"through the camera, on the screen but not in its view", true, 0, 0, Vec2(32, 32), false},
    };
    // The camera's targets are seen through it; what is outside them, straight.
    Scene* scene = Scene::create();
    Node* world = Node::create();
    scene->addChild(world);
    auto* camera = new editor::CameraNode();
    scene->addChild(camera);
    camera->release();
    camera->addTarget(world);
    camera->setEnable(true);
    camera->setTransform(1, 0, 0, 1, -64, 0);
    Sprite* sprite = nullptr;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (sprite) {
            sprite->removeFromParent();
        }
        sprite = Sprite::createWithTexture(whiteTexture());
        sprite->setRotation(each.rotation);
        sprite->setSkewX(each.skewX);
        sprite->setPosition(each.position);
        (each.throughCamera ? world : static_cast<Node*>(scene))->addChild(sprite);
        drawFrame(scene);
        EXPECT_EQ(director->getRenderer()->getDrawnBatches() > 0, each.drawn);
    }
}

TEST_F(RenderTargetCullingTest, ACameraInsideATextureCullsAgainstTheTextureThroughItsMatrix)
{
    RenderTexture* texture = autoDrawn(128, 128);
    ASSERT_TRUE(texture);
    Node* world = Node::create();
    texture->addChild(world);
    auto* camera = new editor::CameraNode();
    Scene* scene = Scene::create();
    scene->addChild(texture);
    scene->addChild(camera);
    camera->release();
    camera->addTarget(world);
    camera->setTransform(1, 0, 0, 1, -64, 0);

    Sprite* far = Sprite::createWithTexture(whiteTexture());
    far->setPosition(180, 100);  // drawn at (116, 100): in the texture, off the screen
    world->addChild(far);
    Sprite* near = Sprite::createWithTexture(whiteTexture());
    near->setPosition(20, 20);  // drawn at (-44, 20): off the texture
    world->addChild(near);
    std::vector<bool> probes;
    addProbe(world, 176, 20, &probes);
    addProbe(world, 16, 20, &probes);

    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        camera->setEnable(enabled);
        camera->setTransform(1, 0, 0, 1, -64, 0);
        probes.clear();
        drawFrame(scene);
        EXPECT_TRUE(inkNear(texture, Vec2(116, 100), 2));
        EXPECT_EQ(probes, (std::vector<bool>{true, false}));

        // The camera moves; the sprites do not, and are culled anew against what it shows now.
        camera->setTransform(1, 0, 0, 1, 0, 0);
        probes.clear();
        drawFrame(scene);
        EXPECT_TRUE(inkNear(texture, Vec2(20, 20), 2));
        EXPECT_FALSE(inkNear(texture, Vec2(116, 100), 4));
        EXPECT_EQ(probes, (std::vector<bool>{false, true}));
    }
}

TEST_F(RenderTargetCullingTest, NestedTexturesCullAgainstTheInnerOneInsideAndTheOuterOneAfter)
{
    RenderTexture* outer = autoDrawn(128, 128);
    RenderTexture* inner = autoDrawn(96, 96);
    ASSERT_TRUE(outer && inner);
    outer->addChild(inner, 0);
    std::vector<bool> insideInner;
    std::vector<bool> afterInner;
    std::vector<bool> onScreen;

    Sprite* innerSprite = Sprite::createWithTexture(whiteTexture());
    innerSprite->setPosition(88, 88);  // in the inner texture, off the screen
    inner->addChild(innerSprite);
    addProbe(inner, 100, 20, &insideInner);  // off the inner texture, in the outer one
    addProbe(inner, 80, 80, &insideInner);

    Sprite* outerSprite = Sprite::createWithTexture(whiteTexture());
    outerSprite->setPosition(116, 116);  // in the outer texture only
    outer->addChild(outerSprite, 1);
    addProbe(outer, 100, 20, &afterInner)->setLocalZOrder(1);

    Scene* scene = Scene::create();
    scene->addChild(outer);
    addProbe(scene, 100, 20, &onScreen)->setLocalZOrder(1);
    addProbe(scene, 20, 20, &onScreen)->setLocalZOrder(1);
    drawFrame(scene);

    EXPECT_TRUE(inkNear(inner, Vec2(88, 88), 2));
    EXPECT_TRUE(inkNear(outer, Vec2(116, 116), 2));
    EXPECT_EQ(insideInner, (std::vector<bool>{false, true}));
    EXPECT_EQ(afterInner, std::vector<bool>{true});
    EXPECT_EQ(onScreen, (std::vector<bool>{false, true}));
}

TEST_F(RenderTargetCullingTest, UnbalancedBeginsAndEndsLeaveTheScreensProjection)
{
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(whiteTexture());
    sprite->setPosition(52, 52);
    scene->addChild(sprite);
    drawFrame(scene);
    const Mat4 screen = Renderer::getVisibleProjection();
    const Mat4 projection = director->getMatrix(Director::MatrixStackKind::PROJECTION);

    RenderTexture* texture = RenderTexture::create(32, 32);
    ASSERT_TRUE(texture);
    texture->retain();
    texture->end();
    EXPECT_TRUE(sameMatrix(Renderer::getVisibleProjection(), screen));
    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackKind::PROJECTION), projection));

    texture->begin();
    EXPECT_FALSE(sameMatrix(Renderer::getVisibleProjection(), screen));
    texture->end();
    texture->end();
    EXPECT_TRUE(sameMatrix(Renderer::getVisibleProjection(), screen));
    EXPECT_TRUE(sameMatrix(director->getMatrix(Director::MatrixStackKind::PROJECTION), projection));

    // A begin left open takes the frame into the texture; the next frame is the screen's again.
    texture->begin();
    drawFrame(scene);
    EXPECT_TRUE(sameMatrix(Renderer::getVisibleProjection(), screen));
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(52, 52), kWhite));
    texture->release();
}

} // namespace
} // namespace qf::test
