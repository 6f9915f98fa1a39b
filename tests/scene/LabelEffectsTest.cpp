/*
 * Draws labels with outline, shadow, glow, bold, italics and lines, and checks both the label's
 * state and the pixels around its letters. The text is always red and the effects mostly have
 * other colours, so the box around the red pixels locates the glyph, and points just outside it
 * are tested for the effect. That box comes from the frame last drawn, so a label has to be shown
 * or drawn again before it is measured. Coordinates grow upwards: minY is the lower edge of the
 * text.
 */
#include "LabelFixture.h"

#include "renderer/GLProgramState.h"
#include "scene/draw/DrawNode.h"
#include "scene/label/FontFreeType.h"
#include "scene/sprites/Sprite.h"

namespace qf::test {
namespace {

// The limits leave room for slightly darkened edges, yet refuse the other colours used here:
// yellow fails on its green part, green and blue on their missing red.
bool isRed(const Pixel& p)
{
    return p[0] > 150 && p[1] < 80 && p[2] < 80;
}

class LabelEffectsTest : public LabelDrawTest {
protected:
    // A full block is the default because its solid shape has straight edges, which makes the
    // points beside it predictable.
    Label* block(const std::string& text = kFullBlock, float size = 20)
    {
        Label* label = Label::createWithTTF(text, kSansFont, size);
        EXPECT_NE(label, nullptr);
        label->setTextColor(Color4B::RED);
        return label;
    }

    // The bounds of the red pixels only, so an outline or shadow does not widen them. Empty if no
    // red was drawn, which the tests rule out before using the bounds.
    Ink redInk() const { return inkOf(context, isRed); }
};

TEST_F(LabelEffectsTest, OutlineSurroundsTheGlyph)
{
    Label* label = block();
    label->enableOutline(Color4B::GREEN, 3);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 3);
    showAt(label, 20, 16);
    const Ink text = redInk();
    ASSERT_FALSE(text.empty());
    const int middleY = text.minY + text.height() / 2;
    EXPECT_TRUE(pixelNear(pixel(text.minX + text.width() / 2, middleY), kRed));
    // Two pixels out lies inside the outline of 3, and six pixels out lies beyond it. The
    // tolerance of 30 allows for smoothed edges.
    EXPECT_TRUE(pixelNear(pixel(text.minX - 2, middleY), kGreen, 30));
    EXPECT_TRUE(pixelNear(pixel(text.maxX + 2, middleY), kGreen, 30));
    EXPECT_TRUE(pixelNear(pixel(text.maxX + 6, middleY), kBlack));

    // A size below 1 changes only the colour of an outline there is.
    label->enableOutline(Color4B::BLUE, 0);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 3);
    // The earlier bounds still hold for this frame, because the outline keeps its size and only
    // its colour changes. The label's parent is the scene it was shown in.
    drawFrame(static_cast<Scene*>(label->getParent()));
    EXPECT_TRUE(pixelNear(pixel(text.minX - 2, middleY), kBlue, 30));
    Label* plain = block();
    plain->enableOutline(Color4B::BLUE, 0);
    EXPECT_EQ(plain->getLabelEffectType(), LabelEffect::NORMAL);
}

TEST_F(LabelEffectsTest, ShadowFallsAtTheOffsetBehindTheText)
{
    Label* label = block();
    label->enableShadow(Color4B::BLUE, Size(6, -6));
    showAt(label, 20, 20);
    const Ink text = redInk();
    ASSERT_FALSE(text.empty());
    // The offset moves the shadow 6 to the right and 6 down, so 3 pixels beyond the lower right
    // corner is shadow, while the same distance beyond the upper left corner is background.
    EXPECT_TRUE(pixelNear(pixel(text.maxX + 3, text.minY - 3), kBlue, 30));
    EXPECT_TRUE(pixelNear(pixel(text.minX + 3, text.maxY - 3), kRed)) << "the text over its shadow";
    EXPECT_TRUE(pixelNear(pixel(text.minX - 3, text.maxY + 3), kBlack));

    // Moving the label moves its shadow along.
    label->setPosition(40, 20);
    drawFrame(static_cast<Scene*>(label->getParent()));
    const Ink moved = redInk();
    // Measured anew after the move from x = 20 to 40; the shadow is then looked for relative to
    // the new bounds.
    EXPECT_EQ(moved.minX, text.minX + 20);
    EXPECT_TRUE(pixelNear(pixel(moved.maxX + 3, moved.minY - 3), kBlue, 30));
}

TEST_F(LabelEffectsTest, GlowSwitchesToDistanceFields)
{
    Label* label = block(kFullBlock, 24);
    label->enableGlow(Color4B::YELLOW);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    // The atlas hands out its font by a base type, so the cast is needed to ask the FreeType font
    // itself.
    EXPECT_TRUE(dynamic_cast<FontFreeType*>(label->getFontAtlas()->getFont())->isDistanceFieldEnabled());
    EXPECT_EQ(label->getGLProgram(), GLProgramState::getOrCreateWithGLProgramName("ShaderLabelDFGlow")->getGLProgram());
    showAt(label, 30, 16);
    const Ink text = redInk();
    ASSERT_FALSE(text.empty());
    const int middleY = text.minY + text.height() / 2;
    EXPECT_TRUE(pixelNear(pixel(text.minX + text.width() / 2, middleY), kRed));
    const Pixel glow = pixel(text.minX - 1, middleY);
    // Yellow means red and green together without blue. The glow fades outwards, so only a modest
    // strength is required.
    EXPECT_GT(glow[0], 40);
    EXPECT_GT(glow[1], 40) << "yellow glow just outside the glyph";
    EXPECT_LT(glow[2], 40);

    label->disableEffect(LabelEffect::GLOW);
    // Taking the glow away does not bring the ordinary glyphs back: the label goes on with
    // distance fields and their plain shader.
    EXPECT_EQ(label->getGLProgram(), GLProgramState::getOrCreateWithGLProgramName("ShaderLabelDFNormal")->getGLProgram());
}

TEST_F(LabelEffectsTest, BoldAddsAWhiteShadowAndOnePointOfKerningOnce)
{
    Label* plain = block("AB");
    plain->getContentSize();
    const float plainWidth = plain->getContentSize().width;
    Label* bold = block("AB");
    bold->enableBold();
    bold->enableBold();
    // The second call must not add another point, or this would be 2.
    EXPECT_FLOAT_EQ(bold->getAdditionalKerning(), 1.0f);
    EXPECT_TRUE(bold->isShadowEnabled());
    EXPECT_EQ(bold->getShadowOffset(), Size(0.9f, 0.0f));
    // The extra point counts for each of the two letters, hence 2 more in width.
    EXPECT_FLOAT_EQ(bold->getContentSize().width, plainWidth + 2.0f);
    showAt(bold, 10, 10);
    const Ink ink = redInk();
    EXPECT_FALSE(ink.empty()) << "a bold shadow takes the text colour";

    // Both things bold brought along, the shadow and the kerning, are taken back with it.
    bold->disableEffect(LabelEffect::BOLD);
    EXPECT_FALSE(bold->isShadowEnabled());
    EXPECT_FLOAT_EQ(bold->getAdditionalKerning(), 0.0f);
}

TEST_F(LabelEffectsTest, ItalicsLeanTheGlyph)
{
    Label* label = block(kFullBlock, 30);
    label->enableItalics();
    showAt(label, 20, 10);
    const Ink text = redInk();
    ASSERT_FALSE(text.empty());
    // Scans a row from the left for the first red pixel and gives its x.
    const auto leftmostInRow = [&](int y) {
        for (int x = 0; x < context.width(); ++x) {
            if (isRed(pixel(x, y))) {
                return x;
            }
        }
        return -1;
    };
    // Compares a row near the top with one near the bottom, each one pixel in from the edge. An
    // upright block would start at nearly the same x in both; the absolute value accepts a lean to
    // either side.
    EXPECT_GE(std::abs(leftmostInRow(text.maxY - 1) - leftmostInRow(text.minY + 1)), 4);
    label->disableEffect(LabelEffect::ITALICS);
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 0.0f);
}

TEST_F(LabelEffectsTest, UnderlineAndStrikethroughDrawOneLinePerTextLine)
{
    Label* label = block("ab\nab");
    label->enableUnderline();
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    EXPECT_EQ(label->getUnderlineNode()->getLocalZOrder(), 100000);
    // Called for its effect: it lays out the text, and the lines are drawn for that layout. Two
    // text lines with two ends each make 4 vertices.
    label->getContentSize();
    EXPECT_EQ(label->getUnderlineNode()->getLineVertexCount(), 4);

    Label* single = block("ab");
    single->enableUnderline();
    showAt(single, 10, 10);
    // A red line along the label's bottom edge, under letters that stand on the baseline above it.
    const float width = single->getContentSize().width;
    int underlined = 0;
    for (int x = 12; x < 10 + static_cast<int>(width) - 2; ++x) {
        underlined += isRed(pixel(x, 10)) ? 1 : 0;
    }
    // The loop visits the width less 4 pixels, as it leaves out 2 at each end. Asking for the
    // width less 6 lets two of them miss.
    EXPECT_GE(underlined, static_cast<int>(width) - 6);

    single->enableStrikethrough();
    EXPECT_TRUE(single->isStrikethrough());
    drawFrame(static_cast<Scene*>(single->getParent()));
    EXPECT_FALSE(isRed(pixel(10 + static_cast<int>(width) - 1, 10))) << "the line moved up half a line";

    // Without an argument the call drops the effects altogether, and the node that draws the lines
    // goes too.
    single->disableEffect();
    EXPECT_EQ(single->getUnderlineNode(), nullptr);
    EXPECT_FALSE(single->isStrikethrough());
}

TEST_F(LabelEffectsTest, DisablingEverythingLeavesAPlainLabel)
{
    Label* label = block("AB");
    label->enableShadow(Color4B::BLUE);
    label->enableOutline(Color4B::GREEN, 2);
    label->enableUnderline();
    label->enableItalics();
    // Four effects of different kinds are on at this point: two that colour around the glyphs, one
    // that adds a node and one that skews the label. A single call has to undo them all.
    label->disableEffect(LabelEffect::ALL);
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_FALSE(label->isItalics());
    EXPECT_EQ(label->getChildrenCount(), 0u);
    // No distance fields were involved, so the label returns to the ordinary shader and not to the
    // distance-field one.
    EXPECT_EQ(label->getGLProgram(), GLProgramState::getOrCreateWithGLProgramName("ShaderLabelNormal")->getGLProgram());
}

} // namespace
} // namespace qf::test
