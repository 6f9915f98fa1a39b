/*
 * Draws sprites into a small window and reads pixels and renderer counters back, to check
 * orientation, trimmed and rotated frames, blending, polygon meshes and culling. In the usual path
 * show() centres a sprite at (32, 32), scales it and draws one frame; square() then samples one
 * pixel in each quadrant and squareIs() compares the four with the expected colours. Pixel y runs
 * upwards, so the top row has the larger y. At the default scale of 16 a 2 × 2 texture covers the
 * pixels from 16 to 48 both ways.
 */
#include "SceneFixture.h"

#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"

#include <functional>

namespace qf::test {
namespace {

class SpritePixelTest : public SceneDrawTest {
protected:
    // 2 × 2 texels: red, green on top; blue, white below.
    Texture2D* quadrants() { return makeTexture("quadrants", 2, 2, texels({kRed, kGreen, kBlue, kWhite})); }

    // The sprite in a new scene, at the window's centre, then one frame drawn.
    Scene* show(Sprite* sprite, float scale = 16.0f)
    {
        // Position and scale are set here and replace what the caller gave the sprite; flips and
        // rotation are kept. The scene is returned so that a test can change the sprite and draw
        // again.
        Scene* scene = Scene::create();
        sprite->setPosition(32, 32);
        sprite->setScale(scale);
        scene->addChild(sprite);
        drawFrame(scene);
        return scene;
    }

    // The four quadrants of the 32 × 32 square in the middle, reading order.
    std::array<Pixel, 4> square() const { return {pixel(24, 40), pixel(40, 40), pixel(24, 24), pixel(40, 24)}; }
};

::testing::AssertionResult squareIs(const std::array<Pixel, 4>& actual, const std::array<Pixel, 4>& expected)
{
    // Stops at the first quadrant that differs and reports its index: 0 is top left, 1 top right,
    // 2 bottom left and 3 bottom right.
    for (size_t i = 0; i < 4; ++i) {
        if (const auto result = pixelNear(actual[i], expected[i]); !result) {
            return ::testing::AssertionFailure() << "quadrant " << i << ": " << result.message();
        }
    }
    return ::testing::AssertionSuccess();
}

// One way to turn a sprite: setUp is applied to the fresh sprite before it is shown, and square
// holds the colours expected afterwards in reading order. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct OrientationCase {
    const char* name;
    std::function<void(Sprite*)> setUp;
    std::array<Pixel, 4> square;
};

class SpriteOrientationTest : public SpritePixelTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(SpriteOrientationTest, DrawsTheTextureTurnedAsAsked)
{
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    GetParam().setUp(sprite);
    show(sprite);
    EXPECT_TRUE(squareIs(square(), GetParam().square));
    // The sprite starts at pixel 16, so (8, 8) shows the background in every orientation, the
    // quarter turn included, since the picture is square.
    EXPECT_TRUE(pixelNear(pixel(8, 8), kBlack)) << "nothing outside the sprite";
}

// Upright reads red, green, blue, white. A clockwise quarter turn moves the bottom-left blue to
// the top left and the top-left red to the top right, which gives blue, red, white, green. Both
// flips together equal a half turn and reverse the order.
INSTANTIATE_TEST_SUITE_P(
    Sprites, SpriteOrientationTest,
    ::testing::Values(OrientationCase{"Upright", [](Sprite*) {}, {kRed, kGreen, kBlue, kWhite}},
                      OrientationCase{"FlippedX", [](Sprite* sprite) { sprite->setFlippedX(true); },
                                      {kGreen, kRed, kWhite, kBlue}},
                      OrientationCase{"FlippedY", [](Sprite* sprite) { sprite->setFlippedY(true); },
                                      {kBlue, kWhite, kRed, kGreen}},
                      OrientationCase{"FlippedBoth",
                                      [](Sprite* sprite) {
                                          sprite->setFlippedX(true);
                                          sprite->setFlippedY(true);
                                      },
                                      {kWhite, kBlue, kGreen, kRed}},
                      OrientationCase{"TurnedClockwise", [](Sprite* sprite) { sprite->setRotation(90); },
                                      {kBlue, kRed, kWhite, kGreen}}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

TEST_F(SpritePixelTest, TrimmedFrameDrawsOnlyItsRectangleAtItsOffset)
{
    const Pixel none = {0, 0, 0, 0};
    // 4 × 4 texels; the picture is the green 2 × 2 block at the top right.
    Texture2D* sheet = makeTexture("trimmed", 4, 4,
                                   texels({none, none, kGreen, kGreen, none, none, kGreen, kGreen, none, none, none,
                                           none, none, none, none, none}));
    // Untrimmed 4 × 4, the block's centre one texel right of and above the picture's centre.
    SpriteFrame* frame = SpriteFrame::createWithTexture(sheet, Rect(2, 0, 2, 2), false, Vec2(1, 1), Size(4, 4));
    // At scale 8 the untrimmed 4 × 4 picture covers the 32 × 32 square. The block is 16 pixels
    // wide, and its offset of one texel moves its centre by 8 pixels to (40, 40), so it fills
    // exactly the top-right quadrant.
    show(Sprite::createWithSpriteFrame(frame), 8.0f);
    EXPECT_TRUE(squareIs(square(), {kBlack, kGreen, kBlack, kBlack}));
}

TEST_F(SpritePixelTest, RotatedFrameIsDrawnUpright)
{
    // A 2 × 1 picture, red then green, stored turned: one texel wide and two high.
    Texture2D* sheet = makeTexture("rotated", 1, 2, texels({kRed, kGreen}));
    // The rectangle's size is that of the upright picture, 2 × 1, although the texels take up one
    // column and two rows. The rotated flag tells the frame to swap the sides when it reads the
    // texture.
    SpriteFrame* frame = SpriteFrame::createWithTexture(sheet, Rect(0, 0, 2, 1), true, Vec2::ZERO, Size(2, 1));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_EQ(sprite->getContentSize(), Size(2, 1));
    // At scale 16 the picture spans x from 16 to 48 and y from 24 to 40, so (32, 44) below lies
    // just above it.
    show(sprite);
    EXPECT_TRUE(pixelNear(pixel(24, 32), kRed));
    EXPECT_TRUE(pixelNear(pixel(40, 32), kGreen));
    EXPECT_TRUE(pixelNear(pixel(32, 44), kBlack)) << "16 pixels high only";
}

TEST_F(SpritePixelTest, PremultipliedAndStraightTexturesBlendAlike)
{
    // Half-transparent red, stored both ways; each must blend to the same colour over black.
    Sprite* straight = Sprite::createWithTexture(makeTexture("straight", 1, 1, {255, 0, 0, 128}, false));
    Sprite* premultiplied = Sprite::createWithTexture(makeTexture("premultiplied", 1, 1, {128, 0, 0, 128}, true));
    Scene* scene = Scene::create();
    // Each sprite is 16 pixels wide, so they cover x from 8 to 24 and from 40 to 56 and don't
    // blend with each other.
    straight->setPosition(16, 32);
    premultiplied->setPosition(48, 32);
    straight->setScale(16);
    premultiplied->setScale(16);
    scene->addChild(straight);
    scene->addChild(premultiplied);
    drawFrame(scene);
    // The red agrees but the alpha doesn't: straight blending also scales the source alpha by
    // itself, 128 · 128 / 255 + 127 = 191, while premultiplied blending adds it whole, 128 + 127 =
    // 255.
    EXPECT_TRUE(pixelNear(pixel(16, 32), {128, 0, 0, 191}));
    EXPECT_TRUE(pixelNear(pixel(48, 32), {128, 0, 0, 255}));

    // Opacity halves both again.
    straight->setOpacity(128);
    premultiplied->setOpacity(128);
    drawFrame(scene);
    // The source alpha is now about 64, so red is 64 in both. Over the opaque background the
    // straight alpha is 64 · 64 / 255 + 191 = 207 and the premultiplied one 64 + 191 = 255.
    EXPECT_TRUE(pixelNear(pixel(16, 32), {64, 0, 0, 207}));
    EXPECT_TRUE(pixelNear(pixel(48, 32), {64, 0, 0, 255}));
}

TEST_F(SpritePixelTest, PolygonMeshReplacesTheRectangle)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture("white", 2, 2, texels({kWhite, kWhite, kWhite, kWhite})));
    // The lower-left half of the 2 × 2 content.
    PolygonInfo mesh;
    mesh.triangles.vertices = new V3F_C4B_T2F[3];
    mesh.triangles.indices = new uint16_t[3]{0, 1, 2};
    mesh.triangles.vertexCount = 3;
    mesh.triangles.indexCount = 3;
    const Vec3 corners[3] = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0)};
    for (int i = 0; i < 3; ++i) {
        // Texture v runs down from the top while y runs up, hence the 1 - y / 2: the corner (0, 2)
        // gets (0, 0) and the corner (0, 0) gets (0, 1).
        mesh.triangles.vertices[i] = {corners[i], Color4B::WHITE, Tex2F(corners[i].x / 2, 1 - corners[i].y / 2)};
    }
    sprite->setPolygonInfo(mesh);
    show(sprite);
    // On screen the slanted edge runs from (48, 16) to (16, 48). The first sample is on the near
    // side of it, the second beyond it, where the full rectangle would have been white.
    EXPECT_TRUE(pixelNear(pixel(20, 20), kWhite));
    EXPECT_TRUE(pixelNear(pixel(44, 44), kBlack));
    // Three vertices mean that the mesh is drawn in place of the sprite's own quad, not on top of
    // it.
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 3u);
}

TEST_F(SpritePixelTest, CulledSpritesQueueNothing)
{
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    Scene* scene = show(sprite);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);

    // The sprite is 32 pixels wide and now starts at 184, well outside the window. The counter
    // covers the last frame drawn, so it falls back to 0.
    sprite->setPosition(200, 200);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);

    // The setting belongs to the director and not to the sprite, so it is switched back on before
    // the checks that rely on culling.
    director->setCullingEnabled(false);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u) << "queued although outside";
    director->setCullingEnabled(true);

    // The answer is found again when the transform changes or the view culled against does (here a
    // view far off, pushed around the scene's visit as a render texture or a camera pushes theirs).
    sprite->setPosition(32, 32);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    Mat4 farOff;
    Mat4::createOrthographicOffCenter(1000, 1010, 1000, 1010, -1, 1, &farOff);
    // Each push needs its pop after the visit, or the far view would stay in force for later
    // drawing. The matrix is captured by value because the callback runs later, inside drawFrame.
    scene->setBeforeVisitCallback([farOff](Renderer*) { Renderer::pushVisibleProjection(farOff); });
    scene->setAfterVisitCallback([](Renderer*) { Renderer::popVisibleProjection(); });
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
    // Without the callbacks the window's view counts again. The sprite hasn't moved, so an answer
    // remembered from the far view would wrongly keep it hidden.
    scene->setBeforeVisitCallback(nullptr);
    scene->setAfterVisitCallback(nullptr);
    drawFrame(scene);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
}

} // namespace
} // namespace qf::test
