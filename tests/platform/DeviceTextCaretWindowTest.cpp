// On a long unwrapped line the caret moves over a window of the text around it: each move lands
// where Pango's own move over the whole line lands, in every script, across right-to-left runs, and
// off the line's ends into the lines around it; and in a long line the window decides every move.

#include "ShellFixture.h"
#include "platform/ios/text/CaretWindow.h"
#include "platform/ios/text/DeviceTextFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float kFontSize = 18.0f;
// Long enough for a window, short enough for Pango's whole-line moves to be quick.
constexpr glong kLineCharacters = 400;

std::string lineOf(const std::string& unit)
{
    std::string line;
    while (g_utf8_strlen(line.data(), static_cast<gssize>(line.size())) < kLineCharacters) {
        line += unit;
    }
    return line;
}

// The caret places of a line: its cursor positions, as byte offsets into the text.
std::vector<int> caretPlaces(PangoLayout* layout, const PangoLayoutLine* line)
{
    const char* text = pango_layout_get_text(layout);
    int count = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &count);
    std::vector<int> places;
    const glong first = g_utf8_pointer_to_offset(text, text + line->start_index);
    const char* at = text + line->start_index;
    for (glong i = first; at <= text + line->start_index + line->length; ++i) {
        if (attributes[i].is_cursor_position) {
            places.push_back(static_cast<int>(at - text));
        }
        if (at == text + line->start_index + line->length) {
            break;
        }
        at = g_utf8_next_char(at);
    }
    return places;
}

class DeviceTextCaretWindowTest : public qf::test::BundleTest {};

TEST_F(DeviceTextCaretWindowTest, MovesLandWherePangosWholeLineMovesLand)
{
    const std::string hebrewLine = lineOf("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ");
    const struct {
        const char* what;
        std::string text;
        bool windowDecides; // every move: the text is one long line
    } cases[] = {
        {"digits", lineOf("0123456789"), true},
        {"Latin words", lineOf("lorem ipsum dolor "), true},
        {"emoji",
         lineOf("\xF0\x9F\x98\x80\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), true},
        {"Devanagari words", lineOf("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "), true},
        {"Arabic words", lineOf("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83 "), true},
        {"Thai", lineOf("\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"), true},
        {"Arabic with numbers and Latin words",
         lineOf("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 123 abc def \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "), true},
        {"Latin with a long Hebrew run", "Start " + hebrewLine + " end of the line " + lineOf("ab "), true},
        {"lines around a long one",
         "short line\n" + lineOf("lorem ipsum ") + "\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n" + hebrewLine + "\nend", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PangoLayout* layout = qf::DeviceTextFonts::getInstance()->newLayout();
        ASSERT_NE(layout, nullptr);
        PangoFontDescription* font = qf::DeviceTextFonts::getInstance()->fontFor("Arial", false, kFontSize);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, c.text.data(), static_cast<int>(c.text.size()));
        std::vector<const PangoLayoutLine*> lines;
        for (GSList* each = pango_layout_get_lines_readonly(layout); each; each = each->next) {
            lines.push_back(static_cast<const PangoLayoutLine*>(each->data));
        }
        size_t decided = 0;
        size_t moves = 0;
        for (size_t index = 0; index < lines.size(); ++index) {
            const PangoLayoutLine* previous = index > 0 ? lines[index - 1] : nullptr;
            const PangoLayoutLine* next = index + 1 < lines.size() ? lines[index + 1] : nullptr;
            const std::vector<int> places = caretPlaces(layout, lines[index]);
            for (size_t place = 0; place < places.size(); ++place) {
                // The ends of the line and every seventh place between.
                if (place > 3 && place + 4 < places.size() && place % 7 != 0) {
                    continue;
                }
                for (const int direction : {-1, 1}) {
                    int expected = 0;
                    int expectedTrailing = 0;
                    pango_layout_move_cursor_visually(layout, TRUE, places[place], 0, direction, &expected,
                                                      &expectedTrailing);
                    int moved = 0;
                    int trailing = 0;
                    if (!qf::caretMovedInWindow(layout, previous, lines[index], next, places[place], direction, &moved,
                                                &trailing)) {
                        continue;
                    }
                    ++decided;
                    // Pango gives a line's end as its last cluster with a trailing count.
                    const char* text = pango_layout_get_text(layout);
                    const auto at = [&](int found, int after) {
                        if (found < 0 || found == G_MAXINT) {
                            return found;
                        }
                        const char* where = text + found;
                        for (; after > 0; --after) {
                            where = g_utf8_next_char(where);
                        }
                        return static_cast<int>(where - text);
                    };
                    EXPECT_EQ(at(moved, trailing), at(expected, expectedTrailing))
                        << "from byte " << places[place] << " going " << direction;
                }
                moves += 2;
            }
        }
        if (c.windowDecides) {
            EXPECT_EQ(decided, moves);
        } else {
            EXPECT_GT(decided, 0u);
        }
        g_object_unref(layout);
    }
}

} // namespace
