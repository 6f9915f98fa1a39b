#include "LabelFixture.h"

namespace qf::test {
namespace {

using LabelTrueTypePixelTest = LabelDrawTest;

TEST_F(LabelTrueTypePixelTest, FullBlockFillsItsCell)
{
    Label* label = Label::createWithTTF(kFullBlock, kSansFont, 20);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B::RED);
    showAt(label, 10, 10);
    const Ink ink = inkOf(context);
    ASSERT_FALSE(ink.empty());
    EXPECT_TRUE(pixelNear(pixel(ink.minX + ink.width() / 2, ink.minY + ink.height() / 2), kRed));
    EXPECT_GE(ink.minX, 10);
    EXPECT_GE(ink.minY, 9);
}

} // namespace
} // namespace qf::test
