// A command a visit takes while it is still queued, or takes inside a group that captures visits,
// comes as a copy of its own, which draws what it was given as it was when it was added.

#include "RendererFixture.h"

#include "renderer/BatchCommand.h"
#include "renderer/GroupCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/TextureAtlas.h"
#include "renderer/Texture2D.h"

#include <vector>

namespace qf::test {
namespace {

using RendererVisitCopyTest = RendererPathFixture;

// Taking the command is what counts: own is never added to a queue here, yet the second call
// already hands out a copy. After render() the command is free and is returned itself again.
TEST_P(RendererVisitCopyTest, ACommandStillQueuedIsCopiedForTheNextVisit)
{
    QuadCommand own;
    QuadCommand& first = renderer->commandForVisit(own);
    EXPECT_EQ(&first, &own);
    EXPECT_FALSE(own.isVisitCopy());
    QuadCommand& second = renderer->commandForVisit(own);
    EXPECT_NE(&second, &own);
    EXPECT_TRUE(second.isVisitCopy());
    renderer->render();
    EXPECT_EQ(&renderer->commandForVisit(own), &own) << "the queues were emptied";
    // The call above took own once more, so the renderer is cleaned before own goes out of scope.
    renderer->clean();
}

// The third argument of the outer pushGroup() turns capturing on. The inner group does not ask for
// it and still captures, because it lies within the outer one. Every push needs its pop before
// capturing ends.
TEST_P(RendererVisitCopyTest, EveryCommandTakenInsideACapturingGroupIsACopy)
{
    GroupCommand group;
    GroupCommand inner;
    QuadCommand own;
    renderer->pushGroup(group.getRenderQueueID(), nullptr, true);
    EXPECT_TRUE(renderer->isCapturingVisits());
    EXPECT_NE(&renderer->commandForVisit(own), &own);
    renderer->pushGroup(inner.getRenderQueueID());
    EXPECT_TRUE(renderer->isCapturingVisits()) << "a group inside one that captures";
    EXPECT_NE(&renderer->commandForVisit(own), &own);
    renderer->popGroup();
    renderer->popGroup();
    EXPECT_FALSE(renderer->isCapturingVisits());
    // The copies handed out inside the groups did not count as taking own, so the first visit
    // outside gets the command itself.
    EXPECT_EQ(&renderer->commandForVisit(own), &own);
    renderer->clean();
}

TEST_P(RendererVisitCopyTest, VisitsOfOneCommandEachDrawWhereAndWhatTheyWere)
{
    // One quad visited twice, moved and recoloured between, then changed again before the render: a
    // copy draws its visit; the command itself reads its vertices at the render.
    clearTo(Color4B::BLACK);
    V3F_C4B_T2F_Quad shape = quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::RED);
    QuadCommand own;
    Mat4 up;
    Mat4::createTranslation(0.0f, 1.0f, 0.0f, &up);
    // The cast gives both entries the type const Mat4*; without it the list would mix pointer
    // types and not compile. The first pass takes own and draws bottom left, the second gets a
    // copy and draws top left.
    for (const Mat4* transform : {&Mat4::IDENTITY, static_cast<const Mat4*>(&up)}) {
        QuadCommand& command = renderer->commandForVisit(own);
        command.init(0, white, textureColorState(), BlendFunc::DISABLE, &shape, 1, *transform, 0);
        renderer->addCommand(&command);
        // After the first pass this turns the quad that own points to from red to green, which own
        // shows because it reads its vertices at render time. After the second pass the quad is
        // green already.
        shape = quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::GREEN);
    }
    renderer->render();
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(Color4B::GREEN))) << "the command itself, as its vertices are now";
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(Color4B::GREEN))) << "the copy, green when it was added";
    EXPECT_TRUE(pixelNear(pixel(48, 16), rgba(Color4B::BLACK)));

    clearTo(Color4B::BLACK);
    shape = quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::RED);
    GroupCommand group;
    // own is free again after render(), so it is the capturing group, not an earlier visit, that
    // makes the next command a copy.
    renderer->pushGroup(group.getRenderQueueID(), nullptr, true);
    QuadCommand& copy = renderer->commandForVisit(own);
    copy.init(0, white, textureColorState(), BlendFunc::DISABLE, &shape, 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&copy);
    renderer->popGroup();
    // This is where reading late and reading early differ: the copy was added while the quad was
    // red and must not pick up the green.
    shape = quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::GREEN);
    // The group command itself is never queued; its render queue is drawn directly by ID.
    ASSERT_TRUE(renderer->renderGroupNow(group.getRenderQueueID()));
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(Color4B::RED))) << "drawn as it was added";
    renderer->clean();
}

TEST_P(RendererVisitCopyTest, ABatchCopyDrawsItsAtlasAsItWasAtItsVisit)
{
    clearTo(Color4B::BLACK);
    Texture2D* texture = new Texture2D();
    // A single white texel, so the pixels read back show the vertex colour alone.
    const uint8_t whiteTexel[4] = {255, 255, 255, 255};
    ASSERT_TRUE(texture->initWithData(whiteTexel, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, 2);
    texture->release();
    ASSERT_NE(atlas, nullptr);
    // Holds the atlas for the whole test, paired with the release() at the end, after the renderer
    // has been cleaned.
    atlas->retain();
    const V3F_C4B_T2F_Quad left = quad(-1.0f, -1.0f, 0.0f, 1.0f, Color4B::RED);
    atlas->updateQuad(&left, 0);
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);

    BatchCommand own;
    GroupCommand group;
    renderer->pushGroup(group.getRenderQueueID(), nullptr, true);
    BatchCommand& copy = renderer->commandForVisit(own);
    copy.init(0, program, BlendFunc::DISABLE, atlas, Mat4::IDENTITY, 0);
    renderer->addCommand(&copy);
    renderer->popGroup();
    // Changed and grown after the visit.
    const V3F_C4B_T2F_Quad green = quad(-1.0f, -1.0f, 0.0f, 1.0f, Color4B::GREEN);
    const V3F_C4B_T2F_Quad right = quad(0.0f, -1.0f, 1.0f, 1.0f, Color4B::GREEN);
    // Two changes with separate signs in the picture: a copy still reading the live atlas would
    // show green on the left for the changed quad, and green on the right for the added one.
    atlas->updateQuad(&green, 0);
    atlas->updateQuad(&right, 1);
    ASSERT_TRUE(renderer->renderGroupNow(group.getRenderQueueID()));
    EXPECT_TRUE(pixelNear(pixel(16, 32), rgba(Color4B::RED)));
    EXPECT_TRUE(pixelNear(pixel(48, 32), rgba(Color4B::BLACK)));
    renderer->clean();
    atlas->release();
}

TEST_P(RendererVisitCopyTest, AnIndexArrayACopyReplacesStaysWithTheCommandItWasCopiedFrom)
{
    // The copy grows the shared quad indices beyond what any command asked for so far: the array it
    // replaced stays alive with the original, which draws from it in the same frame.
    clearTo(Color4B::BLACK);
    std::vector<V3F_C4B_T2F_Quad> quads(1, quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::RED));
    QuadCommand own;
    QuadCommand& first = renderer->commandForVisit(own);
    first.init(0, white, textureColorState(), BlendFunc::DISABLE, quads.data(), 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&first);
    // The capacity is in indices, six to a quad. With a capacity of 600, need is 110 quads or 660
    // indices, so the shared array must grow. It is read after the first init(), which may itself
    // have enlarged the array.
    const int need = QuadCommand::getSharedIndexCapacity() / 6 + 10;
    std::vector<V3F_C4B_T2F_Quad> many(static_cast<size_t>(need), emptyQuad());
    // Only the last quad is visible, so green appears only if the grown indices reach the end of
    // the command.
    many.back() = quad(0.0f, 0.0f, 1.0f, 1.0f, Color4B::GREEN);
    QuadCommand& copy = renderer->commandForVisit(own);
    ASSERT_NE(&copy, &own);
    copy.init(0, white, textureColorState(), BlendFunc::DISABLE, many.data(), need, Mat4::IDENTITY, 0);
    renderer->addCommand(&copy);
    // own draws a single quad, yet it reports the enlarged size as well, since the size belongs to
    // the shared array and not to one command.
    EXPECT_EQ(own.getIndexSize(), copy.getIndexSize()) << "one bookkeeping for both";
    EXPECT_GE(own.getIndexSize(), need * 6);
    // Both commands draw in this one frame, so quads and many have to stay alive until here.
    renderer->render();
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(Color4B::RED)));
    EXPECT_TRUE(pixelNear(pixel(48, 48), rgba(Color4B::GREEN)));
}

// Copies must hold on both upload paths, so each case runs once with mapped buffers and once with
// plain ones.
INSTANTIATE_TEST_SUITE_P(Paths, RendererVisitCopyTest, ::testing::Values(UploadPath::MAPPED_VAO, UploadPath::PLAIN),
                         uploadPathName);

} // namespace
} // namespace qf::test
