/*
 * Draws TrueType labels in red and compares the box of red pixels read back from the frame with
 * the size the label reports, or with the box of another label. The text is a full block, whose
 * glyph fills its cell, so ink and layout agree within a few pixels.
 */
#include "LabelFixture.h"

namespace qf::test {
namespace {

using LabelTrueTypePixelTest = LabelDrawTest;

// A red edge pixel that is half covered comes to about 128 over black and is left out, so a box
// may fall short by a pixel a side.
bool isRed(const Pixel& p)
{
    return p[0] > 150 && p[1] < 80 && p[2] < 80;
}

TEST_F(LabelTrueTypePixelTest, FullBlockFillsItsBox)
{
    Label* label = Label::createWithTTF(kFullBlock, kSansFont, 20);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B::RED);
    showAt(label, 10, 10);
    const Size size = label->getContentSize();
    const Ink ink = inkOf(context, isRed);
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.minX, 10, 2);
    EXPECT_NEAR(ink.width(), size.width, 3);
    EXPECT_NEAR(ink.minY, 10, 3);
    EXPECT_NEAR(ink.height(), size.height, 4);
    EXPECT_TRUE(pixelNear(pixel(ink.minX + ink.width() / 2, ink.minY + ink.height() / 2), kRed));
}

TEST_F(LabelTrueTypePixelTest, LinesStackOneLineHeightApart)
{
    Label* label = Label::createWithTTF(kFullBlock + "\n" + kFullBlock, kSansFont, 12);
    label->setTextColor(Color4B::RED);
    showAt(label, 10, 4);
    const float lineHeight = label->getLineHeight();
    EXPECT_NEAR(label->getContentSize().height, 2 * lineHeight, 0.01f);
    const Ink ink = inkOf(context, isRed);
    EXPECT_NEAR(ink.height(), 2 * lineHeight, 3);
}

TEST_F(LabelTrueTypePixelTest, DistanceFieldTextCoversThePlainText)
{
    Label* plain = Label::createWithTTF(kFullBlock, kSansFont, 24);
    plain->setTextColor(Color4B::RED);
    showAt(plain, 20, 10);
    // Read before the second label is drawn, since inkOf looks at the current frame.
    const Ink plainInk = inkOf(context, isRed);

    Label* field = Label::createWithTTF(ttfConfig(kSansFont, 24, 0, true), kFullBlock);
    field->setTextColor(Color4B::RED);
    showAt(field, 20, 10);
    const Ink fieldInk = inkOf(context, isRed);
    ASSERT_FALSE(fieldInk.empty());
    EXPECT_NEAR(fieldInk.minX, plainInk.minX, 2);
    EXPECT_NEAR(fieldInk.maxX, plainInk.maxX, 2);
    EXPECT_NEAR(fieldInk.minY, plainInk.minY, 2);
    EXPECT_NEAR(fieldInk.maxY, plainInk.maxY, 2);
}

} // namespace
} // namespace qf::test
