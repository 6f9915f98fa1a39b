// What a render texture holds of the visits between its begin and end: nodes with global orders of
// their own land in it (in their order), a texture begun inside another's begin and end is drawn with
// that one in the order visited, a node visited twice on the screen in one frame (through a camera
// too) shows twice, and the storage of the copies stays what a frame needs.

#include "SceneFixture.h"

#include "editor/CameraNode.h"
#include "renderer/Texture2D.h"
#include "scene/draw/RenderTexture.h"
#include "scene/sprites/Sprite.h"

#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Visits another node a second time, moved by an offset, when it draws.
class Echo : public Node {
public:
    Echo(Node* echoed, const Vec2& offset, std::function<void()> before = nullptr)
        : _echoed(echoed), _offset(offset), _before(std::move(before))
    {
    }

    void draw(Renderer* renderer, const Mat4& /*transform*/, uint32_t /*flags*/) override
    {
        if (_before) {
            _before();
        }
        Mat4 moved;
        Mat4::createTranslation(_offset.x, _offset.y, 0.0f, &moved);
        _echoed->visit(renderer, moved, FLAGS_TRANSFORM_DIRTY);
    }

private:
    Node* _echoed;
    Vec2 _offset;
    std::function<void()> _before;
};

class RenderTextureVisitsTest : public SceneDrawTest {
protected:
    // A running scene, drawn once: textures drawn into outside it have a director that has drawn.
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        running = Scene::create();
        drawFrame(running);
    }

    Sprite* square(const Color4B& colour, float x, float y)
    {
        const std::vector<uint8_t> texels(4 * 4 * 4, 255);
        Sprite* sprite = Sprite::createWithTexture(makeTexture("white 4", 4, 4, texels));
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(x, y);
        sprite->setColor(Color3B(colour.r, colour.g, colour.b));
        return sprite;
    }

    Scene* running = nullptr;
};

TEST_F(RenderTextureVisitsTest, NodesWithGlobalOrdersOfTheirOwnAreDrawnIntoTheTextureInThatOrder)
{
    // Three overlapping squares visited top first, with global orders that put them back in order,
    // into textures of negative, zero and positive global order.
    for (const float textureOrder : {-2.0f, 0.0f, 2.0f}) {
        SCOPED_TRACE("texture of global order " + std::to_string(textureOrder));
        Scene* scene = Scene::create();
        drawFrame(scene);
        RenderTexture* texture = RenderTexture::create(16, 16);
        ASSERT_TRUE(texture);
        texture->setGlobalZOrder(textureOrder);
        texture->setPosition(40, 40);
        scene->addChild(texture);
        Sprite* above = square(Color4B(0, 0, 255, 255), 4, 4);
        Sprite* middle = square(Color4B(0, 255, 0, 255), 2, 2);
        Sprite* below = square(Color4B(255, 0, 0, 255), 0, 0);
        above->setGlobalZOrder(1);
        below->setGlobalZOrder(-1);
        texture->beginWithClear(0, 0, 0, 1);
        for (Sprite* sprite : {above, middle, below}) {
            sprite->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        }
        texture->end();
        drawFrame(scene);
        EXPECT_TRUE(pixelNear(picturePixel(texture, 1, 1), kRed));
        EXPECT_TRUE(pixelNear(picturePixel(texture, 3, 3), kGreen));
        EXPECT_TRUE(pixelNear(picturePixel(texture, 6, 6), kBlue));
        // Nothing of them reached the window outside the texture's own picture (32 to 48).
        for (const Vec2& outside : {Vec2(1, 1), Vec2(6, 6), Vec2(20, 20)}) {
            EXPECT_TRUE(pixelNear(pixel(int(outside.x), int(outside.y)), kBlack)) << outside.x << ", " << outside.y;
        }
    }
}

TEST_F(RenderTextureVisitsTest, ATextureBegunInsideAnotherIsDrawnWithItInTheOrderVisited)
{
    // The inner texture cleared red, stamped, cleared green, stamped, all inside the outer's begin
    // and end: the outer holds a red stamp and a green one; the inner holds green once the outer ends.
    RenderTexture* outer = RenderTexture::create(32, 16);
    RenderTexture* inner = RenderTexture::create(8, 8);
    ASSERT_TRUE(outer && inner);
    Sprite* shown = inner->getSprite();
    shown->setAnchorPoint(Vec2(0, 0));
    outer->beginWithClear(0, 0, 0, 1);
    inner->clear(1, 0, 0, 1);
    shown->setPosition(2, 2);
    shown->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    inner->clear(0, 1, 0, 1);
    // Until the outer texture's end draws them, the inner one's clears are not drawn.
    EXPECT_TRUE(pixelNear(picturePixel(inner, 4, 4), kClear));
    shown->setPosition(18, 2);
    shown->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    outer->end();
    EXPECT_TRUE(pixelNear(picturePixel(outer, 5, 5), kRed));
    EXPECT_TRUE(pixelNear(picturePixel(outer, 21, 5), kGreen));
    EXPECT_TRUE(pixelNear(picturePixel(outer, 14, 5), kBlack));
    EXPECT_TRUE(pixelNear(picturePixel(inner, 4, 4), kGreen));
}

TEST_F(RenderTextureVisitsTest, AnEndBeforeTheEndOfATextureBegunInsideIsIgnored)
{
    // The outer texture's first end would close the inner texture's group: it is ignored, and both
    // end as they should after.
    RenderTexture* outer = RenderTexture::create(16, 16);
    RenderTexture* inner = RenderTexture::create(16, 16);
    ASSERT_TRUE(outer && inner);
    Sprite* brush = square(Color4B(255, 255, 255, 255), 2, 2);
    outer->beginWithClear(1, 0, 0, 1);
    inner->beginWithClear(0, 0, 1, 1);
    outer->end();
    brush->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    inner->end();
    outer->end();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(picturePixel(inner, 3, 3), kWhite));
    EXPECT_TRUE(pixelNear(picturePixel(inner, 10, 10), kBlue));
    EXPECT_TRUE(pixelNear(picturePixel(outer, 3, 3), kRed));
}

TEST_F(RenderTextureVisitsTest, AStampKeepsItsTextureWhenTheBrushLetsGoOfItBeforeTheEnd)
{
    // The brush's only hold on a red texture goes with setTexture between two stamps.
    RenderTexture* texture = RenderTexture::create(16, 8);
    ASSERT_TRUE(texture);
    const auto made = [](const Pixel& colour) {
        std::vector<uint8_t> texels;
        for (int i = 0; i < 16; ++i) {
            texels.insert(texels.end(), colour.begin(), colour.end());
        }
        auto* made = new Texture2D();
        made->initWithData(texels.data(), static_cast<ssize_t>(texels.size()), Texture2D::PixelFormat::RGBA8888, 4,
                           4, Size(4, 4));
        return made;
    };
    Texture2D* red = made(kRed);
    Sprite* brush = Sprite::createWithTexture(red);
    red->release();
    Texture2D* green = made(kGreen);
    brush->setAnchorPoint(Vec2(0, 0));
    texture->beginWithClear(0, 0, 0, 1);
    brush->setPosition(2, 2);
    brush->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    brush->setTexture(green);
    green->release();
    // Another texture made now would take the freed one's GL name.
    Texture2D* blue = made(kBlue);
    brush->setPosition(10, 2);
    brush->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    texture->end();
    EXPECT_TRUE(pixelNear(picturePixel(texture, 3, 3), kRed));
    EXPECT_TRUE(pixelNear(picturePixel(texture, 11, 3), kGreen));
    blue->release();
}

TEST_F(RenderTextureVisitsTest, ANodeVisitedTwiceOnTheScreenInOneFrameIsDrawnAtBothVisits)
{
    // On its own, and as a camera's target whose transform changes between the two visits.
    for (const bool underCamera : {false, true}) {
        SCOPED_TRACE(underCamera ? "camera target" : "sprite");
        Scene* scene = Scene::create();
        Node* world = Node::create();
        world->addChild(square(Color4B(255, 255, 255, 255), 4, 4));
        editor::CameraNode* camera = nullptr;
        if (underCamera) {
            camera = new editor::CameraNode();
            scene->addChild(camera);
            camera->release();
            camera->addTarget(world);
            camera->setTransform(1, 0, 0, 1, 0, 0);
        }
        scene->addChild(world);
        // After the scene's own visit of world: the camera moves up 20, the echo right 30.
        auto* echo = new Echo(world, Vec2(30, 0), [camera] {
            if (camera) {
                camera->setTransform(1, 0, 0, 1, 0, 20);
            }
        });
        scene->addChild(echo, 1);
        echo->release();
        drawFrame(scene);
        EXPECT_TRUE(pixelNear(pixel(5, 5), kWhite)) << "the scene's visit";
        const Vec2 echoed = underCamera ? Vec2(35, 25) : Vec2(35, 5);
        EXPECT_TRUE(pixelNear(pixel(int(echoed.x), int(echoed.y)), kWhite)) << "the second visit";
        EXPECT_TRUE(pixelNear(pixel(underCamera ? 35 : 5, underCamera ? 5 : 25), kBlack));
    }
}

TEST_F(RenderTextureVisitsTest, APaintingGameKeepsItsMemoryWhateverItPaints)
{
    // A brush stamped a few times every frame along a path, then a frame of 10,000 stamps: the
    // memory of the copies stays, frame after frame, what such a frame needs.
    Scene* scene = Scene::create();
    RenderTexture* canvas = RenderTexture::create(64, 64);
    ASSERT_TRUE(canvas);
    canvas->setPosition(32, 32);
    scene->addChild(canvas);
    Sprite* brush = square(Color4B(255, 255, 255, 255), 0, 0);
    brush->retain();
    canvas->clear(0, 0, 0, 1);
    const auto paint = [&](int frame, int stamps) {
        canvas->begin();
        for (int stamp = 0; stamp < stamps; ++stamp) {
            brush->setPosition(float((frame * 3 + stamp) % 60), float((frame + stamp * 7) % 60));
            brush->visit(director->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        }
        canvas->end();
        drawFrame(scene);
    };
    for (int frame = 0; frame < 30; ++frame) {
        paint(frame, 5);
    }
    const VisitStorage& storage = director->getRenderer()->getVisitStorage();
    const size_t held = storage.heldBytes();
    EXPECT_GT(held, 0u);
    for (int frame = 30; frame < 330; ++frame) {
        paint(frame, 5);
        ASSERT_EQ(storage.heldBytes(), held) << "frame " << frame;
    }
    paint(330, 10000);
    for (int frame = 331; frame < 340; ++frame) {
        paint(frame, 5);
    }
    EXPECT_LE(storage.heldBytes(), size_t(4) * 1024 * 1024);
    EXPECT_TRUE(pixelNear(picturePixel(canvas, (339 * 3) % 60 + 1, 339 % 60 + 1), kWhite)) << "the last stamp";
    brush->release();
}

} // namespace
} // namespace qf::test
