#include "LabelFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"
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

// The lines a label answers are the ones it shows: wrapped within its width, and only those that
// fit its height; the underline draws one line under each.
TEST_F(SystemFontLabelTest, WrappedLinesAreCountedAsTheyShow)
{
    const float lineHeight = text("a")->getContentSize().height;
    const struct {
        const char* text;
        Size dimensions;
        int lines;
    } cases[] = {
        {"one two three four five six", Size(120, 0), 3},
        {"one two three four five six", Size(60, lineHeight * 2.0f), 2},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", Size(70, 0), 2},
        {"ab\ncd", Size(400, 0), 2},
        {"Bonjour tout le monde, ceci est une longue ligne de dialogue", Size(840, 160), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Label* label = text(c.text, c.dimensions);
        const int lines = label->getStringNumLines();
        if (c.dimensions.height <= 0.0f) {
            // Lines follow each other a line height apart: the height of a line of the text's letters.
            const size_t firstLetter = c.text[0] & 0x80 ? 3 : 1; // the ideographs take three bytes
            const float textLineHeight = text(std::string(c.text, firstLetter))->getContentSize().height;
            EXPECT_NEAR(label->getContentSize().height / textLineHeight, static_cast<float>(lines), 0.1f);
        }
        EXPECT_GE(lines, c.lines);
        if (c.lines < 3) {
            EXPECT_EQ(lines, c.lines);
        }
        label->enableUnderline();
        label->getContentSize();
        EXPECT_EQ(label->getUnderlineNode()->getLineVertexCount(), 2 * lines);
    }
}

// A NUL (which a script string may hold) takes no room and draws nothing; the text after it shows.
TEST_F(SystemFontLabelTest, ANulTakesNoRoomAndTheTextAfterItShows)
{
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {std::string("ab\0cd", 5), "abcd"},
        {std::string("\0ab", 3), "ab"},
        {std::string("a\0\0b\0", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Label* label = text(c.text);
        EXPECT_EQ(label->getString(), c.text);
        const Size expected = text(c.shown)->getContentSize();
        ASSERT_GT(expected.width, 0.0f);
        EXPECT_EQ(label->getContentSize(), expected);
    }
}

// An outline is drawn whole: the text's picture has room for all of it on every side, outside
// the label's box, which stays the text's own (as a TrueType label's outline goes past its box).
TEST_F(SystemFontLabelTest, AnOutlineHasRoomAroundTheText)
{
    Label* plain = Label::createWithSystemFont("WOW", "Helvetica", 32);
    Label* outlined = Label::createWithSystemFont("WOW", "Helvetica", 32);
    outlined->setTextColor(Color4B::RED);
    outlined->enableOutline(Color4B::BLUE, 8);
    const Size box = plain->getContentSize();
    EXPECT_EQ(outlined->getContentSize(), box);
    Sprite* picture = outlined->getTextSprite();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getContentSize(), Size(box.width + 16.0f, box.height + 16.0f));
    EXPECT_EQ(picture->getPosition(), Vec2(-8.0f, -8.0f));

    showAt(outlined, 20, 12);
    const Ink outline = inkOf(context, isBlue);
    ASSERT_FALSE(outline.empty());
    // The outline passes the box by up to its width on the left, and its picture ends inside.
    EXPECT_LT(outline.minX, 20);
    EXPECT_GE(outline.minX, 12);
    EXPECT_LE(outline.maxX, 20 + static_cast<int>(box.width) + 8);
    EXPECT_GT(outline.maxX, 20 + static_cast<int>(box.width) - 8);
}

// However long the text and whatever the settings, a change lays it out a few times at most: a
// shrinking label searches its size by halves, and only what the picture shows is laid out.
TEST_F(SystemFontLabelTest, AChangeLaysTheTextOutAFewTimesAtMost)
{
    std::string words;
    while (words.size() < 2000) {
        words += "lorem ipsum dolor ";
    }
    const std::string word(100000, 'w');
    const struct {
        const char* what;
        std::string text;
        float size;
        Size dimensions;
        Label::Overflow overflow;
        size_t layouts;
    } cases[] = {
        {"a shrinking tip", words, 96, Size(300, 100), Label::Overflow::SHRINK, 12},
        {"a shrinking text from a huge size", words, 1000, Size(200, 50), Label::Overflow::SHRINK, 16},
        {"a shrinking word", word, 24, Size(300, 100), Label::Overflow::SHRINK, 12},
        {"a long word in a width", word, 20, Size(300, 0), Label::Overflow::NONE, 4},
        {"a long word without a width", word, 20, Size::ZERO, Label::Overflow::NONE, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Label* label = Label::createWithSystemFont("first", "Helvetica", c.size, c.dimensions);
        label->setOverflow(c.overflow);
        label->getContentSize();
        label->setString(c.text);
        const size_t before = DeviceTextLayout::layoutCount();
        const Size size = label->getContentSize();
        EXPECT_LE(DeviceTextLayout::layoutCount() - before, c.layouts);
        EXPECT_GT(size.width, 0.0f);
        EXPECT_GT(size.height, 0.0f);
    }
}

// A shrinking label answers the size its text is drawn at: the largest at which the same text fits
// its box, found by a label of that size that does not shrink; a text that fits keeps the size asked.
TEST_F(SystemFontLabelTest, AShrinkingLabelAnswersTheSizeItDraws)
{
    const struct {
        const char* what;
        std::string text;
        float size;
        Size dimensions;
        bool wraps;
    } cases[] = {
        {"a line too wide", "A title far too wide for its box", 40, Size(200, 60), false},
        {"wrapped lines too tall", "Words that wrap onto more lines than the box holds at this size", 30,
         Size(160, 70), true},
        {"a text that fits", "Fits", 20, Size(200, 60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Label* label = Label::createWithSystemFont(c.text, "Helvetica", c.size, c.dimensions);
        label->setOverflow(Label::Overflow::SHRINK);
        label->enableWrap(c.wraps);
        label->getContentSize();
        const float drawn = label->getSystemFontSize();
        const auto fits = [&](float size) {
            Label* plain = Label::createWithSystemFont(c.text, "Helvetica", size, Size(c.wraps ? c.dimensions.width : 0, 0));
            const Size box = plain->getContentSize();
            return box.width <= c.dimensions.width && box.height <= c.dimensions.height;
        };
        if (fits(c.size)) {
            EXPECT_EQ(drawn, c.size);
            continue;
        }
        EXPECT_LT(drawn, c.size);
        EXPECT_GE(drawn, 1.0f);
        EXPECT_TRUE(fits(drawn)) << drawn;
        EXPECT_FALSE(fits(drawn + 1.0f)) << drawn;
        // A short text shows at the size asked again.
        label->setString("A");
        label->getContentSize();
        EXPECT_EQ(label->getSystemFontSize(), c.size);
    }
}

// A shrinking label whose text fits its box at no size draws nothing and answers no size; given a
// text that fits again, it answers the size asked.
TEST_F(SystemFontLabelTest, AShrinkingLabelThatDrawsNothingAnswersNoSize)
{
    std::string words;
    while (words.size() < 100000) {
        words += "lorem ipsum ";
    }
    Label* label = Label::createWithSystemFont(words, "Helvetica", 24, Size(300, 100));
    label->setTextColor(Color4B::RED);
    label->setOverflow(Label::Overflow::SHRINK);
    showAt(label, 0, 0);
    EXPECT_TRUE(inkOf(context, isRed).empty());
    EXPECT_EQ(label->getSystemFontSize(), 0.0f);
    label->setString("Fits");
    label->getContentSize();
    EXPECT_EQ(label->getSystemFontSize(), 24.0f);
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
