/*
 * Draws small quads on a 64 × 64 surface and reads pixels back to check placement, colour,
 * texture, blending, clearing and the GL state around commands. A test typically clears,
 * initialises commands with pointers to its own quads, queues them with addCommand() and calls
 * render(); only then do pixels and draw counters mean anything. The quads and commands are locals
 * that must outlive render(), as they are handed over by address. Clip-space -1 to 0 covers pixels
 * 0 to 31, so 16 and 48 are the middles of the two halves.
 */
#include "RendererFixture.h"

#include "renderer/BatchCommand.h"
#include "renderer/CustomCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/TextureAtlas.h"

#include <deque>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using RendererDrawTest = RendererPathFixture;

constexpr Color4B kRed(255, 0, 0, 255);
constexpr Color4B kGreen(0, 255, 0, 255);
constexpr Color4B kBlue(0, 0, 255, 255);
constexpr Color4B kBlack(0, 0, 0, 255);

// The quad covers pixels 0 to 31 on both axes. Pixels 30 and 33 lie just either side of its
// corner, while (10, 50) and (50, 10) would catch a quad stretched along one axis.
TEST_P(RendererDrawTest, QuadLandsOnItsPixelsInItsColour)
{
    clearTo(kBlack);
    V3F_C4B_T2F_Quad bottomLeft = quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed);
    QuadCommand command;
    command.init(0, white, textureColorState(), BlendFunc::DISABLE, &bottomLeft, 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();

    EXPECT_TRUE(pixelNear(pixel(1, 1), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(30, 30), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(33, 33), rgba(kBlack)));
    EXPECT_TRUE(pixelNear(pixel(10, 50), rgba(kBlack)));
    EXPECT_TRUE(pixelNear(pixel(50, 10), rgba(kBlack)));
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    // The counter counts indexed vertices: one quad is two triangles, so 6 rather than its 4
    // stored corners.
    EXPECT_EQ(renderer->getDrawnVertices(), 6u);
}

TEST_P(RendererDrawTest, EachCommandOfABatchKeepsItsOwnModelView)
{
    clearTo(kBlack);
    // Both quads start in the bottom-left quarter and only the transforms part them. One clip unit
    // is 32 pixels, so red's centre goes from (16, 16) to (16, 48) and green's to (48, 16).
    std::vector<V3F_C4B_T2F_Quad> quads = {quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed),
                                           quad(-1.0f, -1.0f, 0.0f, 0.0f, kGreen)};
    Mat4 up;
    Mat4::createTranslation(0.0f, 1.0f, 0.0f, &up);
    Mat4 right;
    Mat4::createTranslation(1.0f, 0.0f, 0.0f, &right);
    QuadCommand first;
    QuadCommand second;
    first.init(0, white, textureColorState(), BlendFunc::DISABLE, &quads[0], 1, up, 0);
    second.init(0, white, textureColorState(), BlendFunc::DISABLE, &quads[1], 1, right, 0);
    renderer->addCommand(&first);
    renderer->addCommand(&second);
    renderer->render();

    // Texture, program state and blend are the same, so both commands share one draw call. A
    // single matrix set for that call could not place the two quads differently.
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(48, 16), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kBlack)));
    EXPECT_TRUE(pixelNear(pixel(48, 48), rgba(kBlack)));
}

TEST_P(RendererDrawTest, EachBatchSamplesItsOwnTexture)
{
    clearTo(kBlack);
    const GLuint red = makeTexture({255, 0, 0, 255});
    const GLuint green = makeTexture({0, 255, 0, 255});
    // White vertices leave the texture as the only source of colour, so a batch drawn with its
    // neighbour's texture shows up at once.
    std::vector<V3F_C4B_T2F_Quad> quads = {quad(-1.0f, -1.0f, 0.0f, 1.0f, Color4B::WHITE),
                                           quad(0.0f, -1.0f, 1.0f, 1.0f, Color4B::WHITE)};
    QuadCommand left;
    QuadCommand right;
    left.init(0, red, textureColorState(), BlendFunc::DISABLE, &quads[0], 1, Mat4::IDENTITY, 0);
    right.init(0, green, textureColorState(), BlendFunc::DISABLE, &quads[1], 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&left);
    renderer->addCommand(&right);
    renderer->render();

    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
    EXPECT_TRUE(pixelNear(pixel(16, 32), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(48, 32), rgba(kGreen)));
    // The textures are used when render() draws the queue, so they may only be deleted after it.
    glDeleteTextures(1, &red);
    glDeleteTextures(1, &green);
}

struct BlendCase {
    const char* name;
    BlendFunc blend;
    Color4B source;
    std::array<uint8_t, 4> expected; // over opaque blue
};

// Built on RendererFixture, not the path fixture, because the parameter is the blend case;
// uploadPath() therefore stays at MAPPED_VAO.
class RendererBlendTest : public RendererFixture, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(RendererBlendTest, QuadBlendsOverWhatIsThere)
{
    clearTo(kBlue);
    V3F_C4B_T2F_Quad whole = quad(-1.0f, -1.0f, 1.0f, 1.0f, GetParam().source);
    QuadCommand command;
    command.init(0, white, textureColorState(), GetParam().blend, &whole, 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_TRUE(pixelNear(centrePixel(), GetParam().expected));
}

// With source alpha 128 the weights are about 0.502 and 0.498. NonPremultiplied gives red 255 ×
// 0.502 = 128, blue 255 × 0.498 = 127 and alpha 128 × 0.502 + 255 × 0.498 = 191. Premultiplied
// takes the source whole, so alpha is 128 + 127 = 255. Additive keeps the whole destination, and
// alpha 64 + 255 clamps to 255. The names become test name suffixes and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Blends, RendererBlendTest,
    ::testing::Values(BlendCase{"Disable", BlendFunc::DISABLE, Color4B(255, 0, 0, 128), {255, 0, 0, 128}},
                      BlendCase{"NonPremultiplied", BlendFunc::ALPHA_NON_PREMULTIPLIED, Color4B(255, 0, 0, 128),
                                {128, 0, 127, 191}},
                      BlendCase{"Premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, Color4B(128, 0, 0, 128),
                                {128, 0, 127, 255}},
                      BlendCase{"Additive", BlendFunc::ADDITIVE, Color4B(255, 0, 0, 128), {128, 0, 255, 255}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// The first frame draws with blending and then without; the second draws only the opaque command,
// queued again without another init(). Were blending still in force, the centre would read {128,
// 0, 127, 191} instead of the source unchanged.
TEST_P(RendererDrawTest, UnblendedQuadStaysUnblendedAfterABlendedFrame)
{
    V3F_C4B_T2F_Quad whole = quad(-1.0f, -1.0f, 1.0f, 1.0f, Color4B(255, 0, 0, 128));
    QuadCommand blended;
    QuadCommand opaque;
    blended.init(0, white, textureColorState(), BlendFunc::ALPHA_NON_PREMULTIPLIED, &whole, 1, Mat4::IDENTITY, 0);
    opaque.init(0, white, textureColorState(), BlendFunc::DISABLE, &whole, 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&blended);
    renderer->addCommand(&opaque);
    renderer->render();

    clearTo(kBlue);
    renderer->addCommand(&opaque);
    renderer->render();
    EXPECT_TRUE(pixelNear(centrePixel(), {255, 0, 0, 128}));
}

// The atlas has no texture, so the colour must come from the position-colour program. Each half
// blends over blue on its own: 255 at alpha 128 gives 128, and the blue beneath drops to 127.
TEST_P(RendererDrawTest, BatchCommandDrawsTheAtlasWithItsProgramAndBlend)
{
    clearTo(kBlue);
    auto* atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 4));
    const V3F_C4B_T2F_Quad left = quad(-1.0f, -1.0f, 0.0f, 1.0f, Color4B(255, 0, 0, 128));
    const V3F_C4B_T2F_Quad right = quad(0.0f, -1.0f, 1.0f, 1.0f, Color4B(0, 255, 0, 128));
    atlas->updateQuad(&left, 0);
    atlas->updateQuad(&right, 1);

    BatchCommand command;
    command.init(0, positionColorProgram(), BlendFunc::ALPHA_NON_PREMULTIPLIED, atlas, Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();

    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    // Two filled quads at 6 indices each; the two unused places of the capacity of 4 add nothing.
    EXPECT_EQ(renderer->getDrawnVertices(), 12u);
    EXPECT_TRUE(pixelNear(pixel(16, 32), {128, 0, 127, 191}));
    EXPECT_TRUE(pixelNear(pixel(48, 32), {0, 128, 127, 191}));
    atlas->release();
}

TEST_P(RendererDrawTest, ClearUsesTheClearColourAndLeavesDepthWritesOff)
{
    renderer->setClearColor(Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    renderer->clear();
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kGreen)));
    // GL ignores a depth clear while depth writes are masked, so the mask matters to any code that
    // clears depth after this call.
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
}

TEST_P(RendererDrawTest, ClearEmptiesTheStencilAsWellAsTheDepth)
{
    // Fills the stencil with 7, then puts the clear value back to 0, because glClear() writes
    // whatever value is current. If clear() left the stencil alone, the 7s would fail the GL_EQUAL
    // 0 test and the quad would not appear.
    glClearStencil(7);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    renderer->setClearColor(Color4F(0.0f, 0.0f, 0.0f, 1.0f));
    renderer->clear();

    // Drawn only where the stencil holds 0.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    V3F_C4B_T2F_Quad bottomLeft = quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed);
    QuadCommand command;
    command.init(0, white, textureColorState(), BlendFunc::DISABLE, &bottomLeft, 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&command);
    renderer->render();
    glDisable(GL_STENCIL_TEST);

    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(48, 48), rgba(kBlack)));
}

// Runs the RendererDrawTest cases once per upload path; the fixture reads the parameter in SetUp()
// through uploadPath().
INSTANTIATE_TEST_SUITE_P(UploadPaths, RendererDrawTest, ::testing::Values(UploadPath::MAPPED_VAO, UploadPath::PLAIN),
                         uploadPathName);

struct GroupStateCase {
    const char* name;
    bool depthTest;
};

// The parameter is the depth setting, so these cases run on the fixture's default MAPPED_VAO path
// only.
class RendererGroupStateTest : public RendererFixture, public ::testing::WithParamInterface<GroupStateCase> {};

// The GL state set beforehand differs from what the group needs, so both applying and undoing are
// visible. In the On case the depth test goes off, on, off; in the Off case the depth mask goes
// true, false, true. Culling goes on, off, on in both.
TEST_P(RendererGroupStateTest, CommandsRunWithTheGroupStateWhichIsUndoneAfterwards)
{
    renderer->setDepthTest(GetParam().depthTest);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    // Filled by the probe while render() runs. It stays empty if the probe is never called, which
    // fails the comparison below.
    std::vector<bool> seen;
    CustomCommand probe;
    probe.init(-1);
    probe.func = [&seen] {
        seen = {enabled(GL_DEPTH_TEST), integer(GL_DEPTH_WRITEMASK) == GL_TRUE, enabled(GL_BLEND),
                enabled(GL_CULL_FACE)};
    };
    renderer->addCommand(&probe);
    renderer->render();

    const bool depth = GetParam().depthTest;
    // In the order the probe stored them: depth test, depth writes, blending, culling. Depth
    // writes follow the depth test, while blending is on and culling off whatever the case.
    EXPECT_EQ(seen, (std::vector<bool>{depth, depth, true, false}));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

INSTANTIATE_TEST_SUITE_P(DepthTest, RendererGroupStateTest,
                         ::testing::Values(GroupStateCase{"Off", false}, GroupStateCase{"On", true}),
                         [](const ::testing::TestParamInfo<GroupStateCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qf::test
