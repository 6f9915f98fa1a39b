/*
 * Draws small scenes through a ClippingNode and reads pixels back to see where its children show:
 * inside or outside the stencil, under nested stencils, past the last stencil bit and with an
 * alpha threshold. A test builds a stencil shape, hangs coloured content on the clipping node,
 * shows it for a frame and probes points well away from the edges. The stencil layer and the GL
 * state are shared beyond a single node, so several tests also check that both are back at rest
 * after the frame. The last two tests turn to the stencil as a node: when it enters and exits, and
 * which nodes are refused as a stencil.
 */
#include "SceneFixture.h"

#include "renderer/GLProgram.h"
#include "scene/draw/ClippingNode.h"
#include "scene/draw/DrawNode.h"
#include "scene/draw/StencilStateManager.h"
#include "scene/layers/LayerColor.h"
#include "scene/sprites/Sprite.h"

namespace qf::test {
namespace {

class ClippingNodeTest : public SceneDrawTest {
protected:
    static DrawNode* disc(const Vec2& center, float radius)
    {
        DrawNode* node = DrawNode::create();
        node->drawSolidCircle(center, radius, 0, 48, Color4F(1, 1, 1, 1));
        return node;
    }

    static DrawNode* rect(const Vec2& origin, const Vec2& destination)
    {
        DrawNode* node = DrawNode::create();
        node->drawSolidRect(origin, destination, Color4F(1, 1, 1, 1));
        return node;
    }

    // Fills the whole kSize square, so a black probe comes from the clipping and not from an edge
    // of the content.
    static Node* fullScreen(const Color4B& color) { return LayerColor::create(color, kSize, kSize); }
};

TEST_F(ClippingNodeTest, ChildrenShowOnlyInsideTheStencilOrOutsideWhenInverted)
{
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        ClippingNode* clipper = ClippingNode::create(disc(Vec2(32, 32), 16));
        clipper->setInverted(inverted);
        clipper->addChild(fullScreen(Color4B(255, 0, 0, 255)));
        show(clipper);
        // Inverting swaps the two expected colours; the probed points stay the same.
        const Pixel inside = inverted ? kBlack : kRed;
        const Pixel outside = inverted ? kRed : kBlack;
        EXPECT_TRUE(pixelNear(pixel(32, 32), inside));
        EXPECT_TRUE(pixelNear(pixel(42, 32), inside));
        EXPECT_TRUE(pixelNear(pixel(4, 4), outside));
        // The point is 13 off the centre on both axes, so it lies within the square around the
        // circle, but about 18.4 away from the centre and so beyond the radius of 16. Clipping to
        // a bounding box would fail here.
        EXPECT_TRUE(pixelNear(pixel(45, 45), outside)) << "a corner of the circle's square";
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << "the stencil test is off again";
        // The layer is static, so one left open here would still be open in the next pass of the
        // loop.
        EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
    }
}

TEST_F(ClippingNodeTest, WithoutChildrenNothingIsDrawnNotEvenTheStencil)
{
    // The white stencil covers the probed pixel, so a stencil drawn in colour would show there.
    ClippingNode* clipper = ClippingNode::create(rect(Vec2(0, 0), Vec2(64, 64)));
    show(clipper);
    // Zero batches says more than the black pixel: a stencil drawn with colour writes off would
    // leave the pixel black and still count as a batch.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0u);
    EXPECT_TRUE(pixelNear(pixel(32, 32), kBlack));
    EXPECT_FALSE(clipper->hasContent());
}

TEST_F(ClippingNodeTest, NestedClippingShowsOnlyWhereBothStencilsCover)
{
    // Outer: the left half; inner: the top half. Only the top-left quarter remains.
    ClippingNode* outer = ClippingNode::create(rect(Vec2(0, 0), Vec2(32, 64)));
    // The inner stencil spans the full width, so the cut at x 32 can come from the outer one
    // alone.
    ClippingNode* inner = ClippingNode::create(rect(Vec2(0, 32), Vec2(64, 64)));
    inner->addChild(fullScreen(Color4B(0, 255, 0, 255)));
    outer->addChild(inner);
    // Drawn after the inner clipping node, with only the outer one's clipping.
    outer->addChild(rect(Vec2(0, 0), Vec2(64, 8)), 1);
    show(outer);
    // The first three probes are a point under both stencils, one under the inner alone and one
    // under the outer alone.
    EXPECT_TRUE(pixelNear(pixel(16, 48), kGreen));
    EXPECT_TRUE(pixelNear(pixel(48, 48), kBlack));
    EXPECT_TRUE(pixelNear(pixel(16, 16), kBlack));
    // The white strip from y 0 to 8 lies outside the inner stencil. It shows here only if the
    // inner clipping has ended, and it is cut at x 48 only if the outer one is still on.
    EXPECT_TRUE(pixelNear(pixel(16, 4), kWhite)) << "inside the outer stencil";
    EXPECT_TRUE(pixelNear(pixel(48, 4), kBlack)) << "outside it";
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ClippingNodeTest, NestingBeyondTheStencilBitsDrawsTheDeepestLevelsUnclipped)
{
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // The depths in the loop below are written for 8 bits, one for each level, so another depth of
    // buffer ends the test here.
    ASSERT_EQ(stencilBits, 8);
    // Ten levels: every level's stencil covers x below 40; the two deepest, which have no bit left,
    // would cut to x below 20.
    ClippingNode* outermost = ClippingNode::create(rect(Vec2(0, 0), Vec2(40, 64)));
    ClippingNode* level = outermost;
    // The outermost node is depth 1. Depths 2 to 8 take the remaining seven bits, which leaves
    // none for 9 and 10.
    for (int depth = 2; depth <= 10; ++depth) {
        ClippingNode* next = ClippingNode::create(rect(Vec2(0, 0), Vec2(depth <= 8 ? 40 : 20, 64)));
        level->addChild(next);
        level = next;
    }
    level->addChild(fullScreen(Color4B(0, 0, 255, 255)));
    show(outermost);
    EXPECT_TRUE(pixelNear(pixel(10, 32), kBlue));
    // x 30 lies between the two widths, 20 and 40, so its colour tells whether the two deepest
    // stencils took part.
    EXPECT_TRUE(pixelNear(pixel(30, 32), kBlue)) << "the levels without a bit do not clip";
    EXPECT_TRUE(pixelNear(pixel(50, 32), kBlack)) << "the levels with one still do";
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
    // The colour mask is GL state that outlives the frame; a channel left off would be missing
    // from whatever is drawn next.
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
}

TEST_F(ClippingNodeTest, AlphaThresholdLetsTransparentStencilPixelsThrough)
{
    // The stencil's left texel is nearly transparent, its right one opaque.
    Texture2D* texture = makeTexture("half", 2, 1, texels({{255, 255, 255, 102}, kWhite}));
    Sprite* stencil = Sprite::createWithTexture(texture);
    stencil->setPosition(32, 32);
    // The 2 by 1 texture becomes 32 by 16 around (32, 32): the left texel covers x 16 to 32 and
    // the right one x 32 to 48. The probes at 24 and 40 are the texel centres, where blending
    // between the texels has no effect.
    stencil->setScale(16);
    // Read before the clipping node gets the sprite, to compare with the program in use later.
    GLProgram* ownProgram = stencil->getGLProgram();

    ClippingNode* clipper = ClippingNode::create(stencil);
    clipper->addChild(fullScreen(Color4B(255, 0, 0, 255)));
    // The left texel's alpha is 102 / 255 = 0.4, below the threshold, so it does not count as
    // stencil; the opaque one does.
    clipper->setAlphaThreshold(0.5f);
    Scene* scene = show(clipper);
    EXPECT_TRUE(pixelNear(pixel(24, 32), kBlack)) << "alpha 0.4 does not clip";
    EXPECT_TRUE(pixelNear(pixel(40, 32), kRed));
    EXPECT_NE(stencil->getGLProgram(), ownProgram);

    // A threshold of 1 turns the alpha test off. The sprite's program is back at once, before
    // another frame is drawn.
    clipper->setAlphaThreshold(1.0f);
    EXPECT_EQ(stencil->getGLProgram(), ownProgram) << "the stencil's own program is back";
    // The pixels still hold the earlier frame, so the scene is drawn again before they are read.
    drawFrame(scene);
    EXPECT_TRUE(pixelNear(pixel(24, 32), kRed));
    EXPECT_TRUE(pixelNear(pixel(40, 32), kRed));
}

TEST_F(ClippingNodeTest, TheStencilFollowsTheLifeCycle)
{
    // Held here: the frame drains the autorelease pool, and the clipping node lets go of them.
    RefPtr<Node> first(Node::create());
    RefPtr<Node> second(Node::create());
    ClippingNode* clipper = ClippingNode::create(first);
    clipper->addChild(Node::create());
    Scene* scene = show(clipper);
    EXPECT_TRUE(first->isRunning());

    // The clipping node is running, so the swap itself has to exit the old stencil and enter the
    // new one, without waiting for a frame.
    clipper->setStencil(second);
    EXPECT_FALSE(first->isRunning()) << "the old stencil exits";
    EXPECT_TRUE(second->isRunning()) << "the new one enters";
    EXPECT_EQ(clipper->getStencil(), second);

    scene->removeChild(clipper);
    EXPECT_FALSE(second->isRunning());
}

TEST_F(ClippingNodeTest, AClippingNodeCannotClipItself)
{
    ClippingNode* clipper = ClippingNode::create();
    clipper->setStencil(clipper);
    EXPECT_EQ(clipper->getStencil(), nullptr);
    Node* holder = Node::create();
    holder->addChild(clipper);
    // The holder is refused only because the clipping node was added to it first, which made it an
    // ancestor.
    clipper->setStencil(holder);
    EXPECT_EQ(clipper->getStencil(), nullptr) << "an ancestor";

    // A stencil drawn in the scene too, holding the clipping node: each is entered and drawn once.
    DrawNode* stencil = rect(Vec2(0, 0), Vec2(32, 64));
    Node* root = Node::create();
    root->addChild(stencil);
    ClippingNode* inside = ClippingNode::create(stencil);
    inside->addChild(fullScreen(Color4B(255, 0, 0, 255)));
    // The stencil is set before the clipping node becomes its child, so setStencil meets no
    // ancestor. The two then contain each other, and the visit must not go round in circles.
    stencil->addChild(inside);
    show(root);
    EXPECT_TRUE(inside->isRunning());
    EXPECT_TRUE(pixelNear(pixel(16, 32), kRed));
    EXPECT_TRUE(pixelNear(pixel(48, 32), kBlack));
    EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
    // Breaks the circle in which the stencil has the clipping node as a child and the clipping
    // node has it as its stencil.
    inside->setStencil(nullptr);
}

} // namespace
} // namespace qf::test
