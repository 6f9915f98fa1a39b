#include "LabelFixture.h"

#include "scene/draw/DrawNode.h"
#include "scene/sprites/Sprite.h"

namespace qf::test {
namespace {

bool isRed(const Pixel& p)
{
    return p[0] > 120 && p[1] < 90 && p[2] < 90;
}

bool isBlue(const Pixel& p)
{
    return p[2] > 120 && p[0] < 90 && p[1] < 90;
}

class SystemFontLabelTest : public LabelDrawTest {
protected:
    Label* text(const std::string& string, const Size& dimensions = Size::ZERO,
                TextHAlignment alignment = TextHAlignment::LEFT)
    {
        Label* label = Label::createWithSystemFont(string, "Helvetica", 20, dimensions, alignment);
        EXPECT_NE(label, nullptr);
        label->setTextColor(Color4B::RED);
        return label;
    }
};

TEST_F(SystemFontLabelTest, TheTextIsOnePictureOfItsOwnSize)
{
    Label* label = text("Hello");
    showAt(label, 4, 10);
    ASSERT_NE(label->getTextSprite(), nullptr);
    const Size size = label->getContentSize();
    EXPECT_EQ(size, label->getTextSprite()->getContentSize());
    const Ink ink = inkOf(context, isRed);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.minX, 4);
    EXPECT_LE(ink.maxX, 4 + static_cast<int>(size.width));
    EXPECT_GT(ink.width(), 30);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_FLOAT_EQ(label->getLineHeight(), 0.0f) << "no line height with a text sprite";
}

TEST_F(SystemFontLabelTest, DimensionsAndAlignmentPlaceTheText)
{
    Label* right = text("Hi", Size(120, 40), TextHAlignment::RIGHT);
    showAt(right, 0, 0);
    EXPECT_EQ(right->getContentSize(), Size(120, 40));
    const Ink ink = inkOf(context, isRed);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.minX, 80);
    EXPECT_LE(ink.maxX, 120);

    Label* resized = text("Hi", Size(100, 10));
    resized->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_FLOAT_EQ(resized->getContentSize().width, 100.0f);
    EXPECT_GT(resized->getContentSize().height, 15.0f) << "the picture's height";
}

TEST_F(SystemFontLabelTest, ShadowIsASecondPictureAtTheOffset)
{
    Label* label = text("Hello");
    label->enableShadow(Color4B::BLUE, Size(5, -5));
    showAt(label, 10, 20);
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_EQ(label->getShadowSprite()->getPosition(), Vec2(5, -5));
    const Ink shadow = inkOf(context, isBlue);
    const Ink red = inkOf(context, isRed);
    ASSERT_FALSE(shadow.empty());
    EXPECT_NEAR(shadow.maxX - red.maxX, 5, 1);
    EXPECT_NEAR(red.minY - shadow.minY, 5, 1);

    label->enableShadow(Color4B::BLUE, Size(8, -2));
    EXPECT_EQ(label->getShadowSprite()->getPosition(), Vec2(8, -2)) << "the same colour only moves it";
    label->disableEffect(LabelEffect::SHADOW);
    EXPECT_EQ(label->getShadowSprite(), nullptr);
}

TEST_F(SystemFontLabelTest, OutlineAndColourGoThroughTheFontDefinition)
{
    Label* label = text("Hello");
    showAt(label, 10, 20);
    const Ink plain = inkOf(context);
    label->enableOutline(Color4B::GREEN, 3);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_TRUE(label->getFontDefinition().stroke.enabled);
    drawFrame(static_cast<Scene*>(label->getParent()));
    const Ink outlined = inkOf(context, [](const Pixel& p) { return p[1] > 120 && p[0] < 90; });
    ASSERT_FALSE(outlined.empty());
    EXPECT_GT(inkOf(context).width(), plain.width()) << "the stroke widens the text";

    label->setTextColor(Color4B::BLUE);
    drawFrame(static_cast<Scene*>(label->getParent()));
    EXPECT_TRUE(inkOf(context, isRed).empty()) << "a new colour draws the text again";
    EXPECT_FALSE(inkOf(context, isBlue).empty());
}

TEST_F(SystemFontLabelTest, LinesAreCountedAndUnderlined)
{
    Label* label = text("ab\ncd\n");
    EXPECT_EQ(label->getStringNumLines(), 2) << "a final newline starts no line";
    label->enableUnderline();
    label->getContentSize();
    EXPECT_EQ(label->getUnderlineNode()->getLineVertexCount(), 4);
    EXPECT_FLOAT_EQ(label->getUnderlineNode()->getLineWidth(), 2.0f) << "a line an eighth of the font size";
    EXPECT_EQ(text("")->getStringNumLines(), 0);
}

TEST_F(SystemFontLabelTest, EmptyTextDrawsNothing)
{
    Label* label = text("");
    showAt(label, 0, 0);
    EXPECT_EQ(label->getTextSprite(), nullptr);
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    EXPECT_TRUE(inkOf(context).empty());
}

} // namespace
} // namespace qf::test
