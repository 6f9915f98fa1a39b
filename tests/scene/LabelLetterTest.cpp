/*
 * Checks the sprites a label hands out for single letters. Such a sprite is a child of the label
 * that the node tree does not draw; its position, visibility and colour are carried over to the
 * letter's quad instead. The fixture shows a three-letter label, and tests change a sprite or the
 * text, draw the scene again and then read pixels. Two tests make labels of their own for system
 * and TrueType fonts.
 */
#include "LabelFixture.h"

#include "scene/label/LabelLetter.h"
#include "scene/sprites/Sprite.h"

namespace qf::test {
namespace {

// "abc" in 10-point cells from (0, 0): a at x 0 to 9, b at 10 to 19, c at 20 to 29.
class LabelLetterTest : public LabelDrawTest {
protected:
    // The base class is set up first because showing the label needs it. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        LabelDrawTest::SetUp();
        label = bitmapFontLabel(u"abc", "abc");
        ASSERT_NE(label, nullptr);
        scene = showAt(label, 0, 0);
    }

    // Changes to a letter or the text show in the pixels only after another frame.
    void redraw() { drawFrame(scene); }

    Label* label = nullptr;
    Scene* scene = nullptr;
};

// The position is the centre of the cell: b covers 10 to 19 across, so it sits at (15, 5).
TEST_F(LabelLetterTest, LettersAreMadeOnceAndSitOnTheirQuads)
{
    Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(1), letter);
    EXPECT_EQ(letter->getParent(), label);
    EXPECT_NE(dynamic_cast<LabelLetter*>(letter), nullptr);
    EXPECT_FALSE(letter->isVisible()) << "the node tree never draws it";
    EXPECT_EQ(letter->getPosition(), Vec2(15, 5));
    redraw();
    EXPECT_TRUE(pixelNear(pixel(15, 5), cellColor(1))) << "still shown once, by its quad";
}

TEST_F(LabelLetterTest, MovingHidingAndColouringALetterChangeItsQuad)
{
    Sprite* letter = label->getLetter(1);
    letter->setPosition(45, 25);
    redraw();
    EXPECT_TRUE(pixelNear(pixel(45, 25), cellColor(1)));
    EXPECT_TRUE(pixelNear(pixel(15, 5), kBlack));
    EXPECT_TRUE(pixelNear(pixel(25, 5), cellColor(2)));

    letter->setVisible(false);
    redraw();
    EXPECT_TRUE(pixelNear(pixel(45, 25), kBlack));
    letter->setVisible(true);
    // Colour multiplies the glyph's own, so black merges with the background and white brings the
    // original colour back.
    letter->setColor(Color3B::BLACK);
    redraw();
    EXPECT_TRUE(pixelNear(pixel(45, 25), kBlack));
    letter->setColor(Color3B::WHITE);
    redraw();
    EXPECT_TRUE(pixelNear(pixel(45, 25), cellColor(1)));
}

TEST_F(LabelLetterTest, ShorterTextsDropTheLettersBeyondThem)
{
    Sprite* last = label->getLetter(2);
    ASSERT_NE(last, nullptr);
    // Keeps the sprite alive after the label lets go of it, so that its parent can still be read.
    last->retain();
    label->setString("ab");
    redraw();
    EXPECT_EQ(last->getParent(), nullptr);
    EXPECT_EQ(label->getLetter(2), nullptr);
    last->release();
    EXPECT_EQ(label->getLetter(3), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);
}

// A sprite belongs to an index, not to a character: after the change letter 0 shows c, and no
// second child is added.
TEST_F(LabelLetterTest, LettersFollowALaterLayout)
{
    Sprite* letter = label->getLetter(0);
    label->setString("cba");
    redraw();
    EXPECT_EQ(label->getLetter(0), letter);
    EXPECT_TRUE(pixelNear(pixel(5, 5), cellColor(2))) << "the letter now shows c";
    EXPECT_EQ(label->getChildrenCount(), 1u);
}

// Indices count characters, so the newline at 1 has no sprite while b is still found at 2. No
// frame is drawn in between: asking for a letter already goes by the new text.
TEST_F(LabelLetterTest, NoLettersForSystemFontsOrCharactersWithoutGlyphs)
{
    Label* system = Label::createWithSystemFont("abc", "Helvetica", 12);
    EXPECT_EQ(system->getLetter(0), nullptr);
    label->setString("a\nb");
    EXPECT_EQ(label->getLetter(1), nullptr);
    EXPECT_NE(label->getLetter(2), nullptr);
}

// The full block fills its cell, so the pixel at the letter's centre is solid text colour. Letter
// positions are relative to the label, which stands at y 10, hence the 10 added when reading the
// pixel.
TEST_F(LabelLetterTest, TrueTypeLettersMoveTheirGlyph)
{
    Label* text = Label::createWithTTF(kFullBlock + kFullBlock, kSansFont, 20);
    text->setTextColor(Color4B::GREEN);
    Scene* shown = showAt(text, 0, 10);
    Sprite* second = text->getLetter(1);
    ASSERT_NE(second, nullptr);
    const Vec2 start = second->getPosition();
    second->setPosition(start + Vec2(60, 0));
    drawFrame(shown);
    EXPECT_TRUE(pixelNear(pixel(static_cast<int>(start.x) + 60, static_cast<int>(start.y) + 10), kGreen));
}

} // namespace
} // namespace qf::test
