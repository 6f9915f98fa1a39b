/*
 * Draws colour layers, gradients and a layer switcher into a small window and compares the pixels
 * read back with values worked out from the blend equations. The show helper draws a layer in a
 * scene; after later changes drawFrame must run again before pixel can see them. Three
 * parameterised fixtures build on LayerPixelTest and take their cases from tables: blend pairs,
 * whole-window clears and gradients. The last test also counts references, to tell who still holds
 * a layer after a switch.
 */
#include "SceneFixture.h"

#include "core/base/Scheduler.h"
#include "renderer/GLProgram.h"
#include "scene/layers/LayerColor.h"
#include "scene/layers/LayerGradient.h"
#include "scene/layers/LayerMultiplex.h"

#include <algorithm>
#include <string>

namespace qf::test {
namespace {


class LayerPixelTest : public SceneDrawTest {};

TEST_F(LayerPixelTest, ColorLayerFillsItsContentFromItsPosition)
{
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 128), 20, 10);
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(layer->getOpacity(), 128);
    // The layer starts at its position although its anchor is the middle: it covers x 10 to 29 and
    // y 10 to 19, so the pixels at x 9, x 30 and y 20 stay black.
    layer->setPosition(10, 10);
    Scene* scene = show(layer);
    // Half-transparent red over opaque black.
    const Pixel red = {128, 0, 0, 191};
    // The alpha channel is blended like the colours: (128 * 128 + 255 * 127) / 255 is 191.
    EXPECT_TRUE(pixelNear(pixel(10, 10), red));
    EXPECT_TRUE(pixelNear(pixel(29, 19), red));
    EXPECT_TRUE(pixelNear(pixel(9, 12), kBlack));
    EXPECT_TRUE(pixelNear(pixel(30, 12), kBlack));
    EXPECT_TRUE(pixelNear(pixel(15, 20), kBlack));
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 4u);

    layer->changeWidth(30);
    EXPECT_EQ(layer->getContentSize(), Size(30, 10));
    layer->setColor(Color3B(0, 255, 0));
    layer->setOpacity(255);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(39, 19), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixel(35, 20), kBlack));
    EXPECT_TRUE(pixelNear(pixel(40, 12), kBlack));
}

TEST_F(LayerPixelTest, PlainCreationFillsTheWindow)
{
    LayerColor* clear = LayerColor::create();
    EXPECT_EQ(clear->getContentSize(), Size(kSize, kSize));
    EXPECT_EQ(clear->getOpacity(), 0);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    // Added last, so it lies on top: blue at both corners shows that the default layer leaves what
    // is below it untinted.
    scene->addChild(clear);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(0, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(pixel(63, 63), {0, 0, 255, 255}));
    EXPECT_EQ(Layer::create()->getContentSize(), Size(kSize, kSize));
}

// An opaque layer is drawn without blending where blending would give its own colour; other blend
// pairs and later translucent layers still blend over what lies below.
struct OpaqueLayerCase {
    const char* name;
    BlendFunc blend;
    Color4B colour;
    Pixel expected;
};

class OpaqueLayerTest : public LayerPixelTest, public ::testing::WithParamInterface<OpaqueLayerCase> {};

TEST_P(OpaqueLayerTest, BlendsAsItsBlendPairSays)
{
    const OpaqueLayerCase& blendCase = GetParam();
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    LayerColor* layer = LayerColor::create(blendCase.colour);
    layer->setBlendFunc(blendCase.blend);
    scene->addChild(layer);
    // A translucent layer above: blending is back on for it.
    LayerColor* veil = LayerColor::create(Color4B(255, 0, 0, 128), 8, 8);
    // The veil covers only an 8 by 8 corner, so (32, 32) sees the tested layer alone and (4, 4)
    // sees both. If blending stayed off after an opaque layer, the corner would be plain red.
    scene->addChild(veil);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), blendCase.expected)) << blendCase.name;
    const Pixel under = blendCase.expected;
    // Source-over with alpha 128, for the alpha channel too. Over blue {0, 0, 255, 255} this gives
    // {128, 0, 127, 191}.
    const Pixel veiled = {static_cast<uint8_t>((255 * 128 + under[0] * 127) / 255),
                          static_cast<uint8_t>(under[1] * 127 / 255), static_cast<uint8_t>(under[2] * 127 / 255),
                          static_cast<uint8_t>((128 * 128 + under[3] * 127) / 255)};
    EXPECT_TRUE(pixelNear(pixel(4, 4), veiled)) << blendCase.name;
}

// In the first two cases an opaque source replaces what is below, so blending can be skipped.
// Additive keeps the green and gives {0, 255, 255}, and a blue of alpha 128 leaves 255 * 127 / 255
// = 127 of it.
INSTANTIATE_TEST_SUITE_P(
    Layers, OpaqueLayerTest,
    ::testing::Values(
        OpaqueLayerCase{"straight alpha", BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(0, 0, 255, 255), {0, 0, 255, 255}},
        OpaqueLayerCase{"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, Color4B(0, 0, 255, 255), {0, 0, 255, 255}},
        OpaqueLayerCase{"additive", BlendFunc::ADDITIVE, Color4B(0, 0, 255, 255), {0, 255, 255, 255}},
        OpaqueLayerCase{"translucent", BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(0, 0, 255, 128), {0, 127, 128, 191}}),
    [](const ::testing::TestParamInfo<OpaqueLayerCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "straight
        // alpha" becomes straight_alpha.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// An opaque single-colour layer over the whole window is laid down by a clear: the pixels must be
// those of the same colour drawn, under either projection.
struct BackdropCase {
    Color4B colour;
    Director::ProjectionKind projection;
};

class BackdropTest : public LayerPixelTest, public ::testing::WithParamInterface<BackdropCase> {};

TEST_P(BackdropTest, AWindowBackdropIsClearedToTheColourItWouldDraw)
{
    const BackdropCase& backdrop = GetParam();
    director->setProjection(backdrop.projection);
    LayerColor* whole = LayerColor::create(backdrop.colour);
    drawFrame(show(whole));
    // Compared exactly with the inset quad below, without the tolerance of pixelNear: clearing and
    // drawing must round a colour to the same bytes.
    const Pixel cleared = pixel(32, 32);
    EXPECT_EQ(pixel(0, 0), cleared);
    EXPECT_EQ(pixel(kSize - 1, kSize - 1), cleared);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Drawing the layer would have left its program current, so a different one here means the
    // clear was used. The clear still counts as one batch.
    EXPECT_NE(static_cast<GLuint>(program), whole->getGLProgram()->getProgram()) << "the layer was drawn";
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1u);

    // One pixel short of the window on each side: drawn as a quad.
    LayerColor* inset = LayerColor::create(backdrop.colour, kSize - 2, kSize - 2);
    // A side of 62 at (1, 1) covers pixels 1 to 62, which leaves the corner black and makes the
    // layer too small for the clear.
    inset->setPosition(1, 1);
    drawFrame(show(inset));
    EXPECT_EQ(pixel(32, 32), cleared);
    EXPECT_EQ(pixel(0, 0), kBlack);
}

// Channels such as 1, 127, 128 and 254 would show a conversion between bytes and floats that is
// off by one. The last case repeats the check under perspective.
INSTANTIATE_TEST_SUITE_P(
    Layers, BackdropTest,
    ::testing::Values(BackdropCase{Color4B(32, 44, 72, 255), Director::ProjectionKind::ORTHOGRAPHIC_2D},
                      BackdropCase{Color4B(1, 128, 254, 255), Director::ProjectionKind::ORTHOGRAPHIC_2D},
                      BackdropCase{Color4B(255, 255, 255, 255), Director::ProjectionKind::ORTHOGRAPHIC_2D},
                      BackdropCase{Color4B(127, 3, 200, 255), Director::ProjectionKind::PERSPECTIVE_3D}));

struct GradientCase {
    const char* name;
    Color4B start;
    Color4B end;
    // Points from the start colour towards the end colour, with y upwards. A zero vector gives the
    // start colour everywhere.
    Vec2 along;
    bool compressed;
    uint8_t opacity;
    // Pixels at the middle of the left, right, bottom and top edges.
    std::array<Pixel, 4> edges;
};

class GradientTest : public LayerPixelTest, public ::testing::WithParamInterface<GradientCase> {};

TEST_P(GradientTest, ColoursRunAlongTheVector)
{
    const GradientCase& gradient = GetParam();
    LayerGradient* layer = LayerGradient::create(gradient.start, gradient.end, gradient.along);
    layer->setCompressedInterpolation(gradient.compressed);
    // Multiplies with the opacity of both ends. At 128 the left edge of the compressed
    // white-to-black case drops from 253 to 253 * 128 / 255 = 127.
    layer->setOpacity(gradient.opacity);
    show(layer);
    const std::array<Pixel, 4> edges = {pixel(0, 32), pixel(63, 32), pixel(32, 0), pixel(32, 63)};
    const char* edgeNames[] = {"left", "right", "bottom", "top"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(pixelNear(edges[i], gradient.edges[i])) << edgeNames[i];
    }
}

// From white to black, a pixel's grey is the start colour's share times 255. Uncompressed, the
// left pixel's centre is half a pixel in: 0.854 - 0.708 / 128 is about 0.848, which gives 216.
// Compressed, the share is 1 - 1 / 128, which gives 253.
const Color4B kOpaqueWhite(255, 255, 255, 255);
const Color4B kOpaqueBlack(0, 0, 0, 255);

// Vertex t for the start colour: left 0.854 and right 0.146 uncompressed, 1 and 0 compressed; pixel
// centres lie half a pixel inside the window's edges and the middle row and column half a pixel off.
INSTANTIATE_TEST_SUITE_P(
    Layers, GradientTest,
    ::testing::Values(
        GradientCase{"AlongXUncompressed", kOpaqueWhite, kOpaqueBlack, Vec2(1, 0), false, 255,
                     {{{216, 216, 216, 255}, {39, 39, 39, 255}, {126, 126, 126, 255}, {126, 126, 126, 255}}}},
        GradientCase{"AlongXCompressed", kOpaqueWhite, kOpaqueBlack, Vec2(1, 0), true, 255,
                     {{{253, 253, 253, 255}, {2, 2, 2, 255}, {126, 126, 126, 255}, {126, 126, 126, 255}}}},
        GradientCase{"DefaultDownwards", kOpaqueWhite, kOpaqueBlack, Vec2(0, -1), true, 255,
                     {{{130, 130, 130, 255}, {130, 130, 130, 255}, {2, 2, 2, 255}, {253, 253, 253, 255}}}},
        GradientCase{"NoVectorIsTheStartColour", Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), Vec2(0, 0),
                     true, 255, {{{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}}}},
        GradientCase{"OpacityScalesBothEnds", kOpaqueWhite, kOpaqueBlack, Vec2(1, 0), true, 128,
                     {{{127, 127, 127, 191}, {1, 1, 1, 191}, {63, 63, 63, 191}, {63, 63, 63, 191}}}},
        GradientCase{"EndOpacity", kOpaqueWhite, Color4B(255, 255, 255, 0), Vec2(1, 0), true, 255,
                     {{{253, 253, 253, 253}, {2, 2, 2, 253}, {126, 126, 126, 191}, {126, 126, 126, 191}}}}),
    [](const ::testing::TestParamInfo<GradientCase>& info) { return std::string(info.param.name); });

TEST_F(LayerPixelTest, GradientSettersRecolourAtOnce)
{
    LayerGradient* layer = LayerGradient::create();
    EXPECT_EQ(layer->getStartColor(), Color3B::BLACK);
    EXPECT_EQ(layer->getEndColor(), Color3B::BLACK);
    EXPECT_EQ(layer->getVector(), Vec2(0, -1));
    EXPECT_TRUE(layer->isCompressedInterpolation());
    layer->setStartColor(Color3B(255, 0, 0));
    layer->setEndColor(Color3B(0, 255, 0));
    layer->setVector(Vec2(0, 1));
    Scene* scene = show(layer);
    EXPECT_TRUE(pixelNear(pixel(32, 0), {253, 2, 0, 255}));
    EXPECT_TRUE(pixelNear(pixel(32, 63), {2, 253, 0, 255}));

    // The ends have opacities apart from the layer's own. With both at 0 the layer leaves the
    // black below unchanged.
    layer->setStartOpacity(0);
    layer->setEndOpacity(0);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), kBlack));
    EXPECT_EQ(layer->getDescription(), "<LayerGradient | Tag = -1>");
}

// A full-window colour layer that counts its updates.
class TickingLayer : public LayerColor {
public:
    // Initialising here lets the test make layers with new and own one reference to each, which
    // the counts below rely on.
    explicit TickingLayer(const Color4B& color) { initWithColor(color); }
    void update(float /*dt*/) override { ++updates; }
    int updates = 0;
};

TEST_F(LayerPixelTest, MultiplexShowsOneLayerAtATime)
{
    auto* red = new TickingLayer(Color4B(255, 0, 0, 255));
    auto* green = new TickingLayer(Color4B(0, 255, 0, 255));
    auto* multiplex = new LayerMultiplex();
    Vector<Layer*> layers;
    layers.pushBack(red);
    layers.pushBack(green);
    ASSERT_TRUE(multiplex->initWithArray(layers));
    // The local list holds references too. Dropping them leaves the test's own and those of the
    // multiplex, so the later counts come out exact.
    layers.clear();
    multiplex->setTag(3);
    EXPECT_EQ(multiplex->getDescription(), "<LayerMultiplex | Tag = 3, Layers = 2");
    Scene* scene = show(multiplex);
    multiplex->release();
    EXPECT_TRUE(pixelNear(pixel(32, 32), {255, 0, 0, 255}));

    red->scheduleUpdate();
    director->getScheduler()->update(0.1f);
    EXPECT_EQ(red->updates, 1);
    // The layer being left is removed with cleanup, which drops its scheduled update: red stays at
    // one tick although the scheduler runs again. The multiplex still holds it and can show it
    // again.
    multiplex->switchTo(1);
    director->getScheduler()->update(0.1f);
    EXPECT_EQ(red->updates, 1) << "cleaned up when switched away";
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), {0, 255, 0, 255}));
    EXPECT_EQ(multiplex->getChildrenCount(), 1u);

    multiplex->switchTo(0);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), {255, 0, 0, 255}));

    testing::internal::CaptureStdout();
    // The places are 0 and 1. A bad index is reported and changes nothing, and the releasing
    // variant must keep red when its target does not exist.
    multiplex->switchTo(2);
    multiplex->switchTo(-1);
    multiplex->switchToAndReleaseMe(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LayerMultiplex: there is no layer 2 to switch to (2 places)\n"
              "LayerMultiplex: there is no layer -1 to switch to (2 places)\n"
              "LayerMultiplex: there is no layer 7 to switch to (2 places)\n");
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), {255, 0, 0, 255}));

    // Shown from green, then green is let go; its place stays empty.
    multiplex->switchTo(1);
    // Held by the test, by the multiplex's list, and as its child while shown.
    EXPECT_EQ(green->getReferenceCount(), 3u);
    // Lets go of the layer being left, green, and not of the target. The list's reference and the
    // child's both go, leaving the test's one.
    multiplex->switchToAndReleaseMe(0);
    EXPECT_EQ(green->getReferenceCount(), 1u);
    EXPECT_EQ(green->getParent(), nullptr);
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(32, 32), {255, 0, 0, 255}));
    testing::internal::CaptureStdout();
    multiplex->switchTo(1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no layer 1"), std::string::npos);
    EXPECT_EQ(multiplex->getParent(), scene);

    // The multiplex goes with its empty place.
    scene->removeAllChildren();
    // The multiplex gave up the test's reference earlier, so leaving the scene destroys it. That
    // drops its hold on red and has to pass over the place green left empty.
    EXPECT_EQ(red->getReferenceCount(), 1u);
    red->release();
    green->release();
}

} // namespace
} // namespace qf::test
