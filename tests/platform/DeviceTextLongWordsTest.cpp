// Words longer than a few hundred letters, wrapped in a label's width, break where Pango itself
// breaks them: the item boundaries that keep such words fast never fall inside a syllable.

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
        for (const size_t letters : {300u, 700u, 1500u}) {
            std::string text;
            while (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) < static_cast<glong>(letters)) {
                text += word.syllable;
            }
            for (const float width : {60.0f, 150.0f, 300.0f}) {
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

} // namespace
