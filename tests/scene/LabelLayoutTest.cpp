/*
 * Checks where a label's letters, lines and glyph quads end up: line breaks, alignment, the
 * overflow modes and kerning. The bitmap font's square cells make expected values whole numbers
 * that can be worked out by hand, while three tests use TrueType fonts for what needs real
 * metrics. Layout is brought up to date by getContentSize() or by drawing, so a test sets up its
 * label first, triggers one of them and only then reads placements, offsets or pixels. The helpers
 * for lines and quads do this themselves; those for x and y do not.
 */
#include "LabelFixture.h"

#include "renderer/TextureAtlas.h"
#include "scene/sprites/SpriteBatchNode.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Bitmap-font labels: every glyph a 10 × 10 cell advancing 10 points, lines 10 points apart.
const std::u16string kLetters = u"abcdefgh ";

class LabelLayoutTest : public LabelDrawTest {
protected:
    // The width is cut to a whole number for the fixture, and 0 sets no limit. The null check is
    // an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    Label* label(const std::string& text, float maxLineWidth = 0)
    {
        Label* made = bitmapFontLabel(kLetters, text, static_cast<int>(maxLineWidth));
        EXPECT_NE(made, nullptr);
        return made;
    }

    // The line of each letter, after the layout.
    static std::vector<int> lines(Label* label)
    {
        label->getContentSize();
        std::vector<int> result;
        for (const Label::LetterPlacement& placement : label->getLetterPlacements()) {
            // Characters that place no glyph, such as a newline, keep their slot as -1, so indices
            // in the result match indices in the text.
            result.push_back(placement.valid ? placement.lineIndex : -1);
        }
        return result;
    }

    // These read the placements as they stand, so a layout must have run since the last change to
    // the label. An index beyond the text throws.
    static float x(Label* label, size_t index) { return label->getLetterPlacements().at(index).positionX; }
    static float y(Label* label, size_t index) { return label->getLetterPlacements().at(index).positionY; }

    // Glyphs the label will really draw, counted in its first batch node; letters hidden by an
    // overflow mode are missing from it.
    static int quads(Label* label)
    {
        label->getContentSize();
        return label->getBatchNodes().at(0)->getTextureAtlas()->getTotalQuads();
    }
};

// The newline takes index 1, so b is letter 2. It sits 10 + 3 = 13 points below a, and the height
// is 10 + 3 + 10 = 23.
TEST_F(LabelLayoutTest, NewlinesStartLinesOneLineHeightAndSpacingLower)
{
    Label* twoLines = label("a\nbc");
    twoLines->setLineSpacing(3);
    EXPECT_EQ(lines(twoLines), std::vector<int>({0, -1, 1, 1}));
    EXPECT_EQ(twoLines->getLineWidths(), std::vector<float>({10, 20}));
    EXPECT_FLOAT_EQ(y(twoLines, 0) - y(twoLines, 2), 13.0f);
    EXPECT_FLOAT_EQ(x(twoLines, 2), 0.0f);
    EXPECT_EQ(twoLines->getContentSize(), Size(20, 23)) << "two lines and one spacing";
    EXPECT_EQ(twoLines->getStringNumLines(), 2);
}

// The expected lines hold one entry for each character of the text, spaces included.
struct WrapCase {
    const char* text;
    float maxLineWidth;
    bool byCharacter;
    std::vector<int> lines;
};

TEST_F(LabelLayoutTest, WrapsByWordAndByCharacter)
{
    const WrapCase cases[] = {
        // Words move to the next line whole.
        {"ab cd ef", 35, false, {0, 0, 0, 1, 1, 1, 2, 2}},
        // A word wider than the line is cut where it stops fitting, each piece measured from its start.
        {"abcdefgh", 35, false, {0, 0, 0, 1, 1, 1, 2, 2}},
        // A space never breaks a line, even past the edge.
        {"abc d", 30, false, {0, 0, 0, 0, 1}},
        // Characters break anywhere.
        {"ab cd", 35, true, {0, 0, 0, 1, 1}},
        {"abcd", 0, false, {0, 0, 0, 0}},
    };
    for (const WrapCase& wrap : cases) {
        Label* wrapped = label(wrap.text, wrap.maxLineWidth);
        wrapped->setLineBreakWithoutSpace(wrap.byCharacter);
        EXPECT_EQ(lines(wrapped), wrap.lines) << wrap.text;
    }
}

// The 35-point width would hold three cells a line, so the eight zeros come from wrapping being
// off.
TEST_F(LabelLayoutTest, WrapOffKeepsOneLine)
{
    Label* unwrapped = label("ab cd ef");
    unwrapped->setDimensions(35, 0);
    unwrapped->enableWrap(false);
    EXPECT_EQ(lines(unwrapped), std::vector<int>(8, 0));
}

// The letters are a, backspace, b, c. The pen is at 10 after a, b is placed there without moving
// it, and c lands on top of b.
TEST_F(LabelLayoutTest, BackspaceKeepsThePenWhereItIs)
{
    Label* overstruck = label("a\bbc");
    overstruck->getContentSize();
    EXPECT_FLOAT_EQ(x(overstruck, 2), 10.0f);
    EXPECT_FLOAT_EQ(x(overstruck, 3), 10.0f) << "the letter after the backspace did not advance";
    EXPECT_FALSE(overstruck->getLetterPlacements()[1].valid);
}

// The expected line offset is measured from the left edge of the box, the letter offset from its
// bottom to the top of the text.
struct AlignmentCase {
    TextHAlignment horizontal;
    TextVAlignment vertical;
    float lineOffset;
    float letterOffsetY;
};

// Six letters make 60 of 100 points, leaving 40: none, half or all of it goes before the line. The
// one 10-point line has its top at 50, at (50 + 10) / 2 = 30, or at 10.
TEST_F(LabelLayoutTest, AlignmentOffsetsLinesAndText)
{
    const AlignmentCase cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 50},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 20, 30},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 40, 10},
    };
    for (const AlignmentCase& alignment : cases) {
        Label* aligned = label("abcdef");
        aligned->setDimensions(100, 50);
        aligned->setAlignment(alignment.horizontal, alignment.vertical);
        aligned->getContentSize();
        EXPECT_EQ(aligned->getLineOffsets(), std::vector<float>({alignment.lineOffset}));
        EXPECT_FLOAT_EQ(aligned->getLetterOffsetY(), alignment.letterOffsetY);
    }
}

TEST_F(LabelLayoutTest, CenteredTextLandsInTheMiddle)
{
    Label* centred = label("ab");
    centred->setDimensions(100, 10);
    centred->setAlignment(TextHAlignment::CENTER);
    showAt(centred, 0, 0);
    const Ink ink = inkOf(context);
    EXPECT_EQ(ink.minX, 40);
    EXPECT_EQ(ink.maxX, 59);
}

// With wrapping off all four letters share a line. The centre of c is at 25, equal to the width,
// and still counts as inside; that of d is at 35.
TEST_F(LabelLayoutTest, ClampHidesLettersWhoseCentreLiesBeyondTheWidth)
{
    Label* clamped = label("abcd");
    clamped->setDimensions(25, 0);
    clamped->enableWrap(false);
    clamped->setOverflow(Label::Overflow::CLAMP);
    EXPECT_EQ(quads(clamped), 3) << "c's centre is on the edge, d's beyond it";
    showAt(clamped, 0, 0);
    // Column 25 is already outside the 25-point width, so this also shows that c is not cut at the
    // edge.
    EXPECT_TRUE(pixelNear(pixel(25, 5), cellColor(2)));
    EXPECT_TRUE(pixelNear(pixel(35, 5), kBlack));
}

// Two lines need 20 points and the box has 15, so a covers rows 5 to 14 and b is left with rows 0
// to 4.
TEST_F(LabelLayoutTest, ClampCutsLettersBelowTheHeight)
{
    Label* clamped = label("a\nb");
    clamped->setDimensions(20, 15);
    clamped->setOverflow(Label::Overflow::CLAMP);
    showAt(clamped, 0, 0);
    // The top line sits at the top; of the second only its upper five rows remain.
    EXPECT_TRUE(pixelNear(pixel(5, 10), cellColor(0)));
    EXPECT_TRUE(pixelNear(pixel(5, 2), cellColor(1)));
    const Ink ink = inkOf(context);
    EXPECT_EQ(ink.minY, 0);
    EXPECT_EQ(ink.maxY, 14);
}

// The letter's centre at 5 lies beyond the width of 4. It is dropped from the quads, and the font
// size stays as it was.
TEST_F(LabelLayoutTest, ShrinkHidesALetterWiderThanTheLabel)
{
    Label* narrow = label("a");
    narrow->setDimensions(4, 0);
    narrow->setOverflow(Label::Overflow::SHRINK);
    EXPECT_EQ(quads(narrow), 0);
    EXPECT_FLOAT_EQ(narrow->getBMFontSize(), 10.0f) << "no shrinking for it";
}

// The size goes down in whole points, and the getter reports the size reached, not the one set.
TEST_F(LabelLayoutTest, ShrinkSettlesAtTheLargestSizeThatFits)
{
    Label* tall = label("a\nb");
    tall->setBMFontSize(20);
    tall->setDimensions(100, 35);
    tall->setOverflow(Label::Overflow::SHRINK);
    tall->getContentSize();
    EXPECT_FLOAT_EQ(tall->getBMFontSize(), 17.0f) << "18 points make 36, 17 make 34";
    EXPECT_FLOAT_EQ(tall->getTextDesiredHeight(), 34.0f);

    // Too wide: a long line shrinks until it fits the width.
    Label* wide = label("abcdefgh");
    // At size 8 the last letter's centre is at 7.5 × 8 = 60, just on the edge, though the line
    // itself is 64 wide. Size 9 would put it at 67.5.
    wide->setDimensions(60, 100);
    wide->enableWrap(false);
    wide->setOverflow(Label::Overflow::SHRINK);
    wide->getContentSize();
    EXPECT_FLOAT_EQ(wide->getBMFontSize(), 8.0f) << "the last letter's centre on the edge";
}

// For TrueType labels the size reached is read from the font configuration.
TEST_F(LabelLayoutTest, TrueTypeShrinkEndsAtZeroWhenNothingFits)
{
    Label* label = Label::createWithTTF("ab\ncd", kSansFont, 20);
    label->setDimensions(100, 1);
    label->setOverflow(Label::Overflow::SHRINK);
    label->getContentSize();
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 0.0f);

    Label* fitting = Label::createWithTTF("ab\ncd", kSansFont, 20);
    fitting->setDimensions(100, 40);
    fitting->setOverflow(Label::Overflow::SHRINK);
    fitting->getContentSize();
    const float size = fitting->getTTFConfig().fontSize;
    EXPECT_LT(size, 20.0f);
    EXPECT_LE(fitting->getTextDesiredHeight(), 40.0f);
    // This label has no box, so its height is the natural one at that size, which shows that
    // shrinking stopped no earlier than it had to.
    Label* larger = Label::createWithTTF("ab\ncd", kSansFont, size + 1);
    EXPECT_GT(larger->getContentSize().height, 40.0f) << "one point more would not fit";
}

// Three cells fit in 30 points, so eight letters take three lines, 30 high. The height of 5 given
// before the mode is set is dropped to 0.
TEST_F(LabelLayoutTest, ResizeHeightFollowsTheWrappedText)
{
    Label* resized = label("abcdefgh");
    resized->setDimensions(30, 5);
    resized->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_EQ(resized->getContentSize(), Size(30, 30));
    EXPECT_FLOAT_EQ(resized->getHeight(), 0.0f);
}

// Both labels are laid out with text first, so the size checked is one that emptying the text must
// replace or keep.
TEST_F(LabelLayoutTest, EmptyTextCollapsesOnlyWithoutOverflow)
{
    Label* plain = label("ab");
    plain->getContentSize();
    plain->setString("");
    EXPECT_EQ(plain->getContentSize(), Size::ZERO);

    Label* clamped = label("ab");
    clamped->setDimensions(50, 20);
    clamped->setOverflow(Label::Overflow::CLAMP);
    clamped->getContentSize();
    clamped->setString("");
    EXPECT_EQ(clamped->getContentSize(), Size(50, 20));
}

TEST_F(LabelLayoutTest, CjkWrapsBetweenAnyCharactersInWordMode)
{
    Label* cjk = Label::createWithTTF("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", kCjkFont, 20);
    ASSERT_NE(cjk, nullptr);
    cjk->getContentSize();
    const float advance = x(cjk, 1) - x(cjk, 0);
    // The limit below is a multiple of this advance, so a tiny or zero one would make the wrapping
    // check meaningless.
    ASSERT_GT(advance, 15.0f);
    // Room for two characters and a half: the third moves down although no space comes before it.
    cjk->setMaxLineWidth(advance * 2.5f);
    EXPECT_EQ(lines(cjk), std::vector<int>({0, 0, 1, 1}));
}

// The V's pen position equals the A's advance when no kerning applies, and falls more than a point
// short of it with the kerning font.
TEST_F(LabelLayoutTest, KerningPullsPairsTogether)
{
    Label* kerned = Label::createWithTTF("AV", kSansFont, 40);
    Label* plain = Label::createWithTTF("AV", kMonoFont, 40);
    LetterDefinition kernedA;
    LetterDefinition plainA;
    kerned->getContentSize();
    plain->getContentSize();
    kerned->getFontAtlas()->getLetterDefinition(u'A', &kernedA);
    plain->getFontAtlas()->getLetterDefinition(u'A', &plainA);
    LetterDefinition kernedV;
    kerned->getFontAtlas()->getLetterDefinition(u'V', &kernedV);
    LetterDefinition plainV;
    plain->getFontAtlas()->getLetterDefinition(u'V', &plainV);
    // The pen positions: the letter's x less its offset.
    const float kernedPen = x(kerned, 1) - kernedV.offsetX;
    const float plainPen = x(plain, 1) - plainV.offsetX;
    EXPECT_LT(kernedPen, static_cast<float>(kernedA.xAdvance) - 1.0f);
    EXPECT_FLOAT_EQ(plainPen, static_cast<float>(plainA.xAdvance));
}

// Each advance becomes 12, so c starts at 24. The last letter's extra counts too, making the width
// 36.
TEST_F(LabelLayoutTest, AdditionalKerningWidensEveryAdvance)
{
    Label* spaced = label("abc");
    spaced->setAdditionalKerning(2);
    spaced->getContentSize();
    EXPECT_FLOAT_EQ(x(spaced, 2), 24.0f);
    EXPECT_FLOAT_EQ(spaced->getContentSize().width, 36.0f);
}

} // namespace
} // namespace qf::test
