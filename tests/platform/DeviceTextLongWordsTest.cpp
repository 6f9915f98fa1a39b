// Words longer than a few hundred letters, wrapped in a label's width, break where Pango itself
// breaks them: the item boundaries that keep such words fast never fall inside a syllable, in narrow
// widths and in wide ones; and of a word far longer than a picture shows, little more than the lines
// that show is laid out.

#include "ShellFixture.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qf::DeviceTextLayout;

// Where Pango's own layout of the text, with no help, starts its lines.
std::vector<int> pangoLineStarts(const std::string& text, float size, float width)
{
    PangoLayout* layout = qf::DeviceTextFonts::getInstance()->newLayout();
    PangoFontDescription* font = qf::DeviceTextFonts::getInstance()->fontFor("Arial", false, size);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::vector<int> starts;
    for (GSList* lines = pango_layout_get_lines_readonly(layout); lines; lines = lines->next) {
        starts.push_back(static_cast<const PangoLayoutLine*>(lines->data)->start_index);
    }
    g_object_unref(layout);
    return starts;
}

class DeviceTextLongWordsTest : public qf::test::BundleTest {};

TEST_F(DeviceTextLongWordsTest, LongWordsBreakWherePangoBreaksThem)
{
    const struct {
        const char* what;
        std::string syllable;
    } words[] = {
        {"Devanagari conjuncts", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF"},
        {"Devanagari syllables", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
        {"Latin", "word"},
    };
    for (const auto& word : words) {
        for (const size_t letters : {300u, 700u, 1500u, 3000u}) {
            std::string text;
            while (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) < static_cast<glong>(letters)) {
                text += word.syllable;
            }
            for (const float width : {60.0f, 150.0f, 300.0f, 1000.0f, 2000.0f}) {
                SCOPED_TRACE(std::string(word.what) + ", " + std::to_string(letters) + " letters in "
                             + std::to_string(width));
                DeviceTextLayout layout;
                layout.setText(text);
                layout.setFont("Arial", false, 20.0f);
                layout.setWrapWidth(width);
                std::vector<int> starts;
                for (const DeviceTextLayout::Line& line : layout.measure(0.0f)) {
                    starts.push_back(line.line->start_index);
                    EXPECT_LE(line.width, width + 0.5f) << "line " << starts.size();
                }
                EXPECT_EQ(starts, pangoLineStarts(text, 20.0f, width));
            }
        }
    }
}

// Thai words have no spaces between them: their line breaks come from Thai's own rules, which see the
// text one item at a time. A paragraph that also holds a long token still breaks its Thai lines where
// Pango does, before the token and after it.
TEST_F(DeviceTextLongWordsTest, ThaiBesideALongTokenBreaksWherePangoBreaksIt)
{
    std::string thai;
    for (int i = 0; i < 12; ++i) {
        thai += "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"
                "\xE0\xB9\x80\xE0\xB8\x9B\xE0\xB9\x87\xE0\xB8\x99\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2"
                "\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2"
                "\xE0\xB8\xA1\xE0\xB8\xA1\xE0\xB8\xB2\xE0\xB8\x81";
    }
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a token after the Thai", thai + " " + std::string(300, 'w')},
        {"a token between Thai", thai + " " + std::string(600, 'w') + " " + thai},
        {"a token first", std::string(400, 'w') + " " + thai},
    };
    for (const auto& c : cases) {
        for (const float width : {150.0f, 300.0f, 700.0f}) {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(width));
            DeviceTextLayout layout;
            layout.setText(c.text);
            layout.setFont("Arial", false, 20.0f);
            layout.setWrapWidth(width);
            std::vector<int> starts;
            for (const DeviceTextLayout::Line& line : layout.measure(0.0f)) {
                starts.push_back(line.line->start_index);
            }
            EXPECT_EQ(starts, pangoLineStarts(c.text, 20.0f, width));
        }
    }
}

TEST_F(DeviceTextLongWordsTest, OfAWordPastThePictureLittleMoreThanTheLinesThatShowIsLaidOut)
{
    std::string word;
    while (word.size() < 20000) {
        word += "wxyz";
    }
    const struct {
        float width;
        float maxHeight;
    } cases[] = {{50.0f, 4096.0f}, {300.0f, 4096.0f}, {300.0f, 200.0f}, {1000.0f, 1000.0f}, {2000.0f, 4096.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", height " + std::to_string(c.maxHeight));
        DeviceTextLayout layout;
        layout.setText(word);
        layout.setFont("Arial", false, 20.0f);
        layout.setWrapWidth(c.width);
        const std::vector<DeviceTextLayout::Line>& lines = layout.measure(c.maxHeight);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(layout.height(), c.maxHeight);
        const PangoLayoutLine* last = lines.back().line;
        const auto shown = static_cast<size_t>(last->start_index + last->length);
        EXPECT_LE(layout.laidOutText().size(), 2 * shown + 64) << shown << " bytes show";
        // The lines that show are Pango's own, found on a part of the word well past them.
        const std::string part = word.substr(0, std::min(word.size(), 2 * shown + 400));
        std::vector<int> starts;
        for (const DeviceTextLayout::Line& line : lines) {
            starts.push_back(line.line->start_index);
        }
        std::vector<int> expected = pangoLineStarts(part, 20.0f, c.width);
        ASSERT_GE(expected.size(), starts.size());
        expected.resize(starts.size());
        EXPECT_EQ(starts, expected);
    }
}

} // namespace
