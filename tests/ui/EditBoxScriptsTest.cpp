// The overlay's text field with the scripts a game is localized into: it shows Hebrew, Arabic and
// Devanagari as Pango draws them, keeps its caret at the logical end (the left edge of right-to-left
// text), and moves it by Pango's cursor positions as the text shows.

#include "EditBoxFixture.h"

#include "support/PangoViewText.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

constexpr int kFontSize = 24;
// The box's background grey, under the field's blue text.
constexpr int kBackground = 0x20;

class EditBoxScriptsTest : public EditBoxTest {
protected:
    void SetUp() override
    {
        EditBoxTest::SetUp();
        makeBox("box.setInputMode(6); box.setFont('Arial', " + std::to_string(kFontSize)
                + "); box.setFontColor({r: 0, g: 0, b: 255});");
        tap();
        ASSERT_TRUE(field()->isEditing());
    }

    // The field's text as coverage, read back from the box (GL (100, 100), 200 × 40), rows from the
    // top. The caret is drawn in the text's colour: the frame is read with it at either end of the
    // text and the darker of the two pixels kept, which leaves the text alone. The caret ends at the
    // end.
    Coverage fieldText()
    {
        key(SDLK_HOME);
        drawFrame();
        const Coverage atStart = readBox();
        key(SDLK_END);
        drawFrame();
        Coverage text = readBox();
        for (size_t at = 0; at < text.alpha.size(); ++at) {
            text.alpha[at] = std::min(text.alpha[at], atStart.alpha[at]);
        }
        return text;
    }

    static Coverage readBox()
    {
        constexpr int kBoxWidth = 200;
        constexpr int kBoxHeight = 40;
        std::vector<uint8_t> pixels(static_cast<size_t>(kBoxWidth) * kBoxHeight * 4);
        glReadPixels(100, 100, kBoxWidth, kBoxHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Coverage text;
        text.width = kBoxWidth;
        text.height = kBoxHeight;
        for (int row = kBoxHeight - 1; row >= 0; --row) {
            for (int column = 0; column < kBoxWidth; ++column) {
                const int blue = pixels[(static_cast<size_t>(row) * kBoxWidth + column) * 4 + 2];
                const int coverage = (blue - kBackground) * 255 / (255 - kBackground);
                text.alpha.push_back(static_cast<uint8_t>(std::clamp(coverage, 0, 255)));
            }
        }
        return text;
    }

    // Where the caret stands, from the box's left edge.
    float caretX() { return field()->caretRect().getMinX() - 100.0f; }
};

const struct Localized {
    const char* what;
    const char* text;
    bool rightToLeft;
} kLocalized[] = {
    {"Hebrew with digits and Latin", "שלום 42 Qf", true},
    {"Arabic with digits and Latin", "مرحبا 42 Qf", true},
    {"Devanagari", "नमस्ते 42", false},
};

TEST_F(EditBoxScriptsTest, TypedTextShowsAsPangoDrawsItWithTheCaretAtItsLogicalEnd)
{
    for (const Localized& localized : kLocalized) {
        const PangoView pango = pangoView(localized.text, "sans-serif", kFontSize);
        ASSERT_EQ(pango.error, "") << localized.what;
        type(localized.text);
        EXPECT_EQ(field()->getCaret(), std::string(localized.text).size()) << localized.what;
        drawFrame();
        const Coverage shown = fieldText();
        EXPECT_TRUE(sameInk(shown, pango.picture, 0.15)) << localized.what;
        const InkBox ink = inkBoxOf(shown);
        // The logical end of right-to-left text is its left edge.
        if (localized.rightToLeft) {
            EXPECT_LE(caretX(), static_cast<float>(ink.minX) + 1.0f) << localized.what;
        } else {
            EXPECT_GE(caretX(), static_cast<float>(ink.maxX) - 2.0f) << localized.what;
        }
        field()->qfui_setText("");
    }
}

TEST_F(EditBoxScriptsTest, EditingRightToLeftTextKeepsItShapedAndTheCaretWhereItShows)
{
    const std::string hebrew = "שלום עולם";
    type(hebrew);
    drawFrame();
    const float atEnd = caretX();
    // At the logical end the caret is at the left: Left goes no further, Right steps back one letter.
    key(SDLK_LEFT);
    EXPECT_EQ(field()->getCaret(), hebrew.size());
    key(SDLK_RIGHT);
    EXPECT_EQ(field()->getCaret(), hebrew.size() - 2);
    drawFrame();
    EXPECT_GT(caretX(), atEnd + 5.0f);
    // Typing there goes in before the last letter.
    type("\xD7\x99"); // yod
    EXPECT_EQ(field()->qfui_text(), "שלום עולים");
    key(SDLK_END);
    backspace();
    EXPECT_EQ(field()->qfui_text(), "שלום עולי");
    drawFrame();
    const PangoView pango = pangoView("שלום עולי", "sans-serif", kFontSize);
    ASSERT_EQ(pango.error, "");
    EXPECT_TRUE(sameInk(fieldText(), pango.picture, 0.15));
    EXPECT_LE(caretX(), static_cast<float>(inkBoxOf(fieldText()).minX) + 1.0f);
}

TEST_F(EditBoxScriptsTest, TheCaretMovesByPangosCursorPositions)
{
    const std::string text = "नमस्ते";
    const PangoView pango = pangoView(text, "sans-serif", kFontSize);
    ASSERT_EQ(pango.error, "");
    // Byte offsets of the characters, and where Pango lets a caret stand.
    std::vector<size_t> stops;
    size_t offset = 0;
    for (size_t character = 0; offset < text.size(); ++character) {
        if (character < pango.cursorPositions.size() && pango.cursorPositions[character]) {
            stops.push_back(offset);
        }
        offset += 3; // Devanagari takes three bytes a character
    }
    stops.push_back(text.size());
    ASSERT_LT(stops.size(), text.size() / 3 + 1) << "Pango joins no characters into one place";

    type(text);
    std::vector<size_t> visited = {field()->getCaret()};
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        key(SDLK_LEFT);
        visited.insert(visited.begin(), field()->getCaret());
    }
    EXPECT_EQ(visited, stops);
}

} // namespace
} // namespace qf::test
