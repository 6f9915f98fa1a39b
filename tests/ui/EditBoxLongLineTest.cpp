// The edit box with text far past what a line shows: caret keys and deletions act where the caret is,
// before, at and after the line's cut; and letters loaded with thousands of marks are shown with what
// one letter can carry while the text keeps them all.

#include "EditBoxFixture.h"

#include "platform/ios/text/DeviceTextLayout.h"

#include <SDL2/SDL_keycode.h>

#include <string>

namespace qf::test {
namespace {

constexpr float kCutWidth = 65536.0f;

class EditBoxLongLineTest : public EditBoxTest {
protected:
    // The field holding text with its caret at a byte offset.
    void holdWithCaretAt(const std::string& text, size_t caret)
    {
        field()->qfui_setText(text.substr(caret));
        key(SDLK_HOME);
        type(text.substr(0, caret));
        ASSERT_EQ(field()->getCaret(), caret);
        ASSERT_EQ(field()->qfui_text(), text);
    }
};

TEST_F(EditBoxLongLineTest, CaretKeysAndDeletionsActWhereTheCaretIsOnEitherSideOfTheCut)
{
    makeBox();
    tap();
    std::string text;
    while (text.size() < 200000) {
        text += "lorem ipsum ";
    }
    // Where the field's line is cut: as many bytes as a layout of its font keeps in the cut's width.
    const QFUIFont font = field()->qfui_font();
    DeviceTextLayout probe;
    probe.setText(text);
    probe.setFont(font.name, false, static_cast<float>(std::max(1, static_cast<int>(font.size))));
    probe.setWrapWidth(0.0f);
    probe.measure(0.0f, kCutWidth);
    ASSERT_TRUE(probe.isCutAcross());
    const size_t cut = probe.laidOutText().size();
    ASSERT_GT(cut, 1000u);

    // Every character is one byte and one place, so each key's outcome is plain arithmetic.
    struct Key {
        const char* what;
        int32_t code;
        long caretMove;    // from where it was; home and end are set apart
        long removedAt;    // the byte removed, from the caret; 0: none
    };
    const Key keys[] = {
        {"left", SDLK_LEFT, -1, 0},   {"right", SDLK_RIGHT, 1, 0},      {"delete", SDLK_DELETE, 0, 1},
        {"backspace", 0, -1, -1},     {"home", SDLK_HOME, 0, 0},        {"end", SDLK_END, 0, 0},
    };
    const struct {
        const char* where;
        size_t caret;
    } places[] = {
        {"well before the cut", 500},   {"just before the cut", cut - 3}, {"at the cut", cut},
        {"just after the cut", cut + 1}, {"far past the cut", text.size() - 5000}, {"before the end", text.size() - 1},
    };
    for (const auto& place : places) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.what) + " " + place.where);
            holdWithCaretAt(text, place.caret);
            if (k.code == 0) {
                backspace();
            } else {
                key(k.code);
            }
            drawFrame();
            std::string expectedText = text;
            size_t expectedCaret = place.caret + k.caretMove;
            if (k.removedAt != 0) {
                expectedText.erase(place.caret + (k.removedAt < 0 ? -1 : 0), 1);
            }
            if (k.code == SDLK_HOME) {
                expectedCaret = 0;
            } else if (k.code == SDLK_END) {
                expectedCaret = text.size();
            }
            EXPECT_EQ(field()->getCaret(), expectedCaret);
            EXPECT_TRUE(field()->qfui_text() == expectedText) << "the text changed elsewhere";
        }
    }
}

// Letters each loaded with marks, 10 to two million: the field shows them with the first 32 marks,
// says once what it left out, and keys step over and delete a whole loaded letter.
TEST_F(EditBoxLongLineTest, LettersLoadedWithMarksAreShownWithWhatTheyCanCarry)
{
    makeBox();
    tap();
    for (const size_t count : {10u, 32u, 33u, 10000u, 40000u, 2000000u}) {
        SCOPED_TRACE(count);
        std::string marks;
        for (size_t i = 0; i < count; ++i) {
            marks += "\xCC\x81";
        }
        const std::string text = "x" + marks + "y" + marks;
        field()->qfui_setText("");
        drawFrame();
        ::testing::internal::CaptureStdout();
        type(text + "b");
        drawFrame();
        type("c");
        drawFrame();
        const std::string output = ::testing::internal::GetCapturedStdout();
        const std::string line = "EditBox: " + std::to_string(2 * (count - std::min<size_t>(count, 32)))
            + " combining marks past the 32 one letter can carry are left out\n";
        const size_t said = output.find(line);
        EXPECT_EQ(said != std::string::npos, count > 32) << output;
        EXPECT_EQ(said, output.rfind(line)) << "said once: " << output;

        key(SDLK_HOME);
        key(SDLK_RIGHT);
        EXPECT_EQ(field()->getCaret(), 1 + marks.size()) << "past the first letter and all it carries";
        key(SDLK_RIGHT);
        key(SDLK_DELETE);
        EXPECT_TRUE(field()->qfui_text() == text + "c");
        key(SDLK_LEFT);
        EXPECT_EQ(field()->getCaret(), 1 + marks.size());
        key(SDLK_DELETE);
        EXPECT_TRUE(field()->qfui_text() == "x" + marks + "c");
    }
}

} // namespace
} // namespace qf::test
