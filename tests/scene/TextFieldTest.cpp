/*
 * Drives a text field through the shared IME dispatcher, as a keyboard would, and compares the
 * text it stores with the text it displays. The two can differ: getString() gives what was typed,
 * while shown() reads the label underneath, which may hold the placeholder, password characters or
 * the cursor marker. Typed text arrives only while a field is attached, so tests attach before the
 * input they expect to see.
 */
#include "LabelFixture.h"
#include "SceneFixture.h"

#include "core/events/IMEDispatcher.h"
#include "scene/sprites/Sprite.h"
#include "scene/text/TextFieldTTF.h"

namespace qf::test {
namespace {

// The colour of the placeholder until a test sets another.
const Color4B kPlaceholderGrey(127, 127, 127, 255);

class TextFieldTest : public SceneDrawTest {
protected:
    void TearDown() override
    {
        // The dispatcher is shared and outlives the test, so each field is detached before its
        // reference is dropped. A field that has already detached goes through the same call, and
        // the result is ignored.
        for (TextFieldTTF* field : fields) {
            field->detachWithIME();
            field->release();
        }
        SceneDrawTest::TearDown();
    }

    // A TrueType field (the cursor works only with one), kept until the end of the test.
    TextFieldTTF* field(const std::string& font = kMonoFont)
    {
        TextFieldTTF* made = TextFieldTTF::textFieldWithPlaceHolder("name", font, 16);
        // Balanced by the release in TearDown.
        made->retain();
        fields.push_back(made);
        return made;
    }

    static IMEDispatcher* keyboard() { return IMEDispatcher::sharedDispatcher(); }
    static void type(const std::string& text) { keyboard()->dispatchInsertText(text.data(), text.size()); }
    // The qualified call skips the field's own getString() and returns the displayed string.
    static const std::string& shown(TextFieldTTF* field) { return field->Label::getString(); }

    std::vector<TextFieldTTF*> fields;
};

TEST_F(TextFieldTest, TypedTextArrivesWhileAttachedAndANewlineDetaches)
{
    TextFieldTTF* name = field();
    type("lost");
    EXPECT_EQ(name->getString(), "") << "not attached yet";
    ASSERT_TRUE(name->attachWithIME());
    // Attaching asks the view to open the keyboard (true), detaching to close it (false).
    EXPECT_EQ(viewRecord.keyboardRequests, (std::vector<bool>{true}));
    // The newline ends the input: "ab" is kept, and both the newline and "cd" are dropped.
    type("ab\ncd");
    EXPECT_EQ(name->getString(), "ab");
    EXPECT_EQ(name->getCharCount(), 2);
    EXPECT_FALSE(name->isAttachedWithIME());
    EXPECT_EQ(viewRecord.keyboardRequests, (std::vector<bool>{true, false}));
    type("more");
    EXPECT_EQ(name->getString(), "ab");
}

TEST_F(TextFieldTest, DeletingRemovesWholeCharactersAndNeverStepsBeforeTheText)
{
    TextFieldTTF* name = field();
    ASSERT_TRUE(name->attachWithIME());
    // Three bytes but two characters, as the last two bytes are one UTF-8 letter. The first delete
    // must take both of them.
    type("a\xC3\xA9");
    EXPECT_EQ(name->getCharCount(), 2);
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "a");
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "");
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "");

    // Continuation bytes alone have no lead byte to stop at.
    for (const std::string& bytes : {std::string("\x80\x80\x80"), std::string("\xBF"), std::string("\xA9\x80")}) {
        // A search backwards for a lead byte has to end at the start of the text. One delete then
        // clears the whole string, and the count returns to 0.
        type(bytes);
        keyboard()->dispatchDeleteBackward();
        EXPECT_EQ(name->getString(), "");
        EXPECT_EQ(name->getCharCount(), 0);
    }
}

TEST_F(TextFieldTest, AnEmptyFieldShowsItsPlaceholderUnlessTheCursorIsShown)
{
    TextFieldTTF* name = field();
    EXPECT_EQ(shown(name), "name");
    EXPECT_EQ(name->getTextColor(), kPlaceholderGrey);
    name->setColorSpaceHolder(Color3B::RED);
    EXPECT_EQ(name->getTextColor(), Color4B::RED);

    name->setCursorEnabled(true);
    ASSERT_TRUE(name->attachWithIME());
    // "\b|" is the cursor marker inside the displayed text. It takes the placeholder's place while
    // the field is attached.
    EXPECT_EQ(shown(name), "\b|");
    // Text and placeholder colours are kept apart: green applies to typed text, and red returns
    // with the placeholder after detaching.
    name->setTextColor(Color4B::GREEN);
    type("x");
    EXPECT_EQ(shown(name), "x\b|");
    EXPECT_EQ(name->getTextColor(), Color4B::GREEN);
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(shown(name), "\b|");
    ASSERT_TRUE(name->detachWithIME());
    EXPECT_EQ(shown(name), "name");
    EXPECT_EQ(name->getTextColor(), Color4B::RED);
}

TEST_F(TextFieldTest, SecureEntryShowsOnePasswordCharacterPerCharacter)
{
    TextFieldTTF* password = field();
    password->setSecureTextEntry(true);
    ASSERT_TRUE(password->attachWithIME());
    // Four bytes forming three characters, so three bullets of three bytes each are displayed.
    type("p\xC3\xA9w");
    EXPECT_EQ(shown(password), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(password->getString(), "p\xC3\xA9w");
    // An empty style is ignored and the bullet stays.
    password->setPasswordTextStyle("");
    EXPECT_EQ(password->getPasswordTextStyle(), "\xE2\x80\xA2");
    password->setPasswordTextStyle("*");
    EXPECT_EQ(shown(password), "***");
    password->setSecureTextEntry(false);
    EXPECT_EQ(shown(password), "p\xC3\xA9w");
}

TEST_F(TextFieldTest, TheCursorPlacesInsertionsAndDeletions)
{
    TextFieldTTF* name = field();
    name->setCursorEnabled(true);
    ASSERT_TRUE(name->attachWithIME());
    type("abc");
    EXPECT_EQ(name->getCursorPosition(), 3u);
    name->setCursorPosition(1);
    // Typed at position 1, x lands between a and b, and the cursor moves past it to 2.
    type("x");
    EXPECT_EQ(name->getString(), "axbc");
    EXPECT_EQ(name->getCursorPosition(), 2u);
    EXPECT_EQ(shown(name), "ax\b|bc");
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "abc");
    EXPECT_EQ(name->getCursorPosition(), 1u);

    name->setCursorPosition(0);
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "abc") << "nothing before the cursor";
    // An out-of-range position leaves the cursor where it was, at 0, instead of moving it to the
    // end at 3.
    name->setCursorPosition(9);
    EXPECT_EQ(name->getCursorPosition(), 0u) << "beyond the text";

    // With "abc" a delete at position 0 did nothing. A single letter is the exception.
    name->setString("z");
    name->setCursorPosition(0);
    keyboard()->dispatchDeleteBackward();
    EXPECT_EQ(name->getString(), "") << "a one-letter text empties whatever the cursor";
}

TEST_F(TextFieldTest, TheCursorShowsForASecondAfterAMoveThenBlinks)
{
    TextFieldTTF* name = field();
    name->setCursorEnabled(true);
    ASSERT_TRUE(name->attachWithIME());
    type("ab");
    const auto cursorOpacity = [&] {
        // The marker is two characters long, so its bar is one letter after the cursor position:
        // in "ab\b|" the position is 2 and the bar is letter 3. A missing letter gives -1, which
        // cannot be mistaken for a hidden one.
        Sprite* cursor = name->getLetter(static_cast<int>(name->getCursorPosition()) + 1);
        return cursor ? static_cast<int>(cursor->getOpacity()) : -1;
    };
    // The steps add up to 0.9, 1.1 and 1.6 seconds: shown, hidden, shown again.
    name->update(0.9f);
    EXPECT_EQ(cursorOpacity(), 255);
    name->update(0.2f);
    EXPECT_EQ(cursorOpacity(), 0);
    name->update(0.5f);
    EXPECT_EQ(cursorOpacity(), 255) << "half-second phases after the first second";
}

TEST_F(TextFieldTest, ASystemFontFieldHasNoCursor)
{
    // A font name that cannot be loaded gives a system font label, where enabling the cursor adds
    // no marker to the text.
    TextFieldTTF* name = field("No Such Font Family");
    EXPECT_EQ(name->getLabelType(), Label::LabelType::SYSTEM_FONT);
    name->setCursorEnabled(true);
    ASSERT_TRUE(name->attachWithIME());
    type("ab");
    EXPECT_EQ(shown(name), "ab");
}

} // namespace
} // namespace qf::test
