// The caret's x and an arrow key's move land where Pango's own (pango_layout_get_cursor_pos and
// pango_layout_move_cursor_visually over the whole line) land, from the places of every line, in
// every script and every mix of directions: runs whose direction comes from letters far from the
// caret, numbers among right-to-left letters, right-to-left paragraphs, explicit embeddings and
// isolates, zero-width characters inside runs, wrapped lines and lines around a long one.

#include "ShellFixture.h"
#include "platform/ios/text/CaretPlaces.h"
#include "platform/ios/text/DeviceTextFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kFontSize = 18.0f;
// Long enough to hold runs far apart, short enough for Pango's whole-line moves to be quick.
constexpr glong kLineCharacters = 160;

std::string lineOf(const std::string& unit, glong characters = kLineCharacters)
{
    std::string line;
    while (g_utf8_strlen(line.data(), static_cast<gssize>(line.size())) < characters) {
        line += unit;
    }
    return line;
}

const std::string kAlef = "\xD7\x90";
const std::string kBet = "\xD7\x91";
const std::string kHebrewWords = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ";
const std::string kArabicWords = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83 ";
const std::string kRightToLeftEmbedding = "\xE2\x80\xAB";
const std::string kPopDirectional = "\xE2\x80\xAC";
const std::string kRightToLeftIsolate = "\xE2\x81\xA7";
const std::string kPopIsolate = "\xE2\x81\xA9";
const std::string kZeroWidthSpace = "\xE2\x80\x8B";
const std::string kZeroWidthJoiner = "\xE2\x80\x8D";

struct Case {
    const char* what;
    std::string text;
    int wrapWidth; // pixels; 0: unwrapped
};

std::vector<Case> cases()
{
    const std::string hebrewLine = lineOf(kHebrewWords);
    return {
        {"digits", lineOf("0123456789"), 0},
        {"Latin words", lineOf("lorem ipsum dolor "), 0},
        {"emoji", lineOf("\xF0\x9F\x98\x80\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 0},
        {"Devanagari words", lineOf("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "), 0},
        {"Arabic words", lineOf(kArabicWords), 0},
        {"Thai", lineOf("\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"), 0},
        {"Arabic with numbers and Latin words",
         lineOf("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 123 abc def \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "), 0},
        {"Latin with a long Hebrew run", "Start " + hebrewLine + " end of the line " + lineOf("ab ", 60), 0},
        // Dots between two Hebrew letters far apart read right to left, and digits after an Arabic
        // letter are Arabic numbers: what decides lies far from the caret.
        {"Latin with a Hebrew letter, dots, a Hebrew letter", "Latin text " + kAlef + lineOf(".") + kBet + " more", 0},
        {"Latin with a Hebrew letter, digits, a Hebrew letter", "abc " + kAlef + lineOf("1") + kBet + " def", 0},
        {"Latin with a Hebrew letter and dots to the end", "abc " + kAlef + lineOf("."), 0},
        {"Arabic letters around digits and dots", kArabicWords + lineOf("12.5,") + kArabicWords, 0},
        {"a Hebrew paragraph of dots and Latin words", kAlef + lineOf(". abc .") + "x", 0},
        {"a Hebrew paragraph with numbers", kHebrewWords + lineOf("3.14 ") + kBet, 0},
        {"alternating directions", lineOf("ab " + kAlef + kBet + " 12 "), 0},
        {"zero-width characters in right-to-left runs",
         "abc " + lineOf(kAlef + kZeroWidthSpace + kBet + kZeroWidthJoiner + "." + kZeroWidthSpace) + " def", 0},
        {"an embedding", "abc " + kRightToLeftEmbedding + lineOf("def ghi ") + kPopDirectional + " jkl", 0},
        {"an isolate", "abc " + kRightToLeftIsolate + lineOf("de 12 " + kAlef) + kPopIsolate + " jkl", 0},
        {"lines around a long one",
         "short line\n" + lineOf("lorem ipsum ") + "\n" + kHebrewWords + "\n" + hebrewLine + "\nend", 0},
        {"paragraphs of mixed directions",
         "abc " + kAlef + lineOf(".", 80) + kBet + "\n" + kAlef + lineOf(". abc ", 80) + "\n12.5\n" + kBet + " 7 x\n", 0},
        {"wrapped mixed text", lineOf("word " + kAlef + kBet + " 12.5 " + kHebrewWords + " end "), 150},
        {"wrapped right-to-left text", kAlef + lineOf(kHebrewWords + "42 abc "), 150},
    };
}

class DeviceTextCaretPlacesTest : public qf::test::BundleTest {};

struct LaidOut {
    PangoLayout* layout = nullptr;
    std::vector<const PangoLayoutLine*> lines;

    explicit LaidOut(const Case& c)
    {
        layout = qf::DeviceTextFonts::getInstance()->newLayout();
        PangoFontDescription* font = qf::DeviceTextFonts::getInstance()->fontFor("Arial", false, kFontSize);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        if (c.wrapWidth > 0) {
            pango_layout_set_width(layout, c.wrapWidth * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_text(layout, c.text.data(), static_cast<int>(c.text.size()));
        for (GSList* each = pango_layout_get_lines_readonly(layout); each; each = each->next) {
            lines.push_back(static_cast<const PangoLayoutLine*>(each->data));
        }
    }
    ~LaidOut() { g_object_unref(layout); }

    const char* text() const { return pango_layout_get_text(layout); }

    // The caret places of a line: its cursor positions as byte offsets, its end only when the end
    // belongs to it (not to a wrapped line after it).
    std::vector<int> places(size_t index) const
    {
        const PangoLayoutLine* line = lines[index];
        int count = 0;
        const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &count);
        const int end = line->start_index + line->length;
        const bool endBelongs = index + 1 == lines.size() || lines[index + 1]->start_index != end;
        std::vector<int> found;
        glong character = g_utf8_pointer_to_offset(text(), text() + line->start_index);
        for (const char* at = text() + line->start_index;; at = g_utf8_next_char(at), ++character) {
            const int offset = static_cast<int>(at - text());
            if (attributes[character].is_cursor_position && (offset < end || endBelongs)) {
                found.push_back(offset);
            }
            if (offset >= end) {
                break;
            }
        }
        return found;
    }

    // Pango's x of the strong cursor from the line's left edge.
    int strongX(size_t index, int offset) const
    {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, offset, &strong, nullptr);
        PangoRectangle logical;
        pango_layout_line_get_extents(const_cast<PangoLayoutLine*>(lines[index]), nullptr, &logical);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        for (size_t skipped = 0; skipped < index; ++skipped) {
            pango_layout_iter_next_line(iter);
        }
        PangoRectangle lineRect;
        pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
        pango_layout_iter_free(iter);
        return strong.x - lineRect.x;
    }

    // Pango's move as a byte offset (its trailing count taken as characters after its index).
    int pangoMove(int offset, int direction) const
    {
        int index = 0;
        int trailing = 0;
        pango_layout_move_cursor_visually(layout, TRUE, offset, 0, direction, &index, &trailing);
        if (index < 0 || index == G_MAXINT) {
            return index;
        }
        const char* at = text() + index;
        for (; trailing > 0; --trailing) {
            at = g_utf8_next_char(at);
        }
        return static_cast<int>(at - text());
    }
};

// The places of a line worth a move: its first and last few, and those around each run's ends, where
// directions meet; every fifth place between.
std::vector<int> placesToTry(const LaidOut& laidOut, size_t index)
{
    const std::vector<int> all = laidOut.places(index);
    std::vector<int> runEnds;
    for (GSList* runs = laidOut.lines[index]->runs; runs; runs = runs->next) {
        const PangoItem* item = static_cast<const PangoGlyphItem*>(runs->data)->item;
        runEnds.push_back(item->offset);
        runEnds.push_back(item->offset + item->length);
    }
    std::vector<int> chosen;
    for (size_t place = 0; place < all.size(); ++place) {
        bool nearRunEnd = false;
        for (const int end : runEnds) {
            for (size_t near = place > 2 ? place - 2 : 0; near < std::min(all.size(), place + 3); ++near) {
                nearRunEnd = nearRunEnd || all[near] == end;
            }
        }
        if (place < 4 || place + 4 >= all.size() || place % 5 == 0 || nearRunEnd) {
            chosen.push_back(all[place]);
        }
    }
    return chosen;
}

TEST_F(DeviceTextCaretPlacesTest, TheCaretStandsAndMovesWherePangosStandsAndMoves)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const LaidOut laidOut(c);
        qf::CaretPlaces carets(laidOut.layout, laidOut.lines);
        size_t moves = 0;
        for (size_t index = 0; index < laidOut.lines.size(); ++index) {
            const PangoLayoutLine* line = laidOut.lines[index];
            const int start = line->start_index;
            const bool rightToLeft = line->resolved_dir == PANGO_DIRECTION_RTL;
            for (const int place : placesToTry(laidOut, index)) {
                SCOPED_TRACE(testing::Message() << "line " << index << ", byte " << place);
                EXPECT_EQ(carets.strongX(index, place), laidOut.strongX(index, place));
                for (const int direction : {-1, 1}) {
                    SCOPED_TRACE(testing::Message() << "going " << direction);
                    const int moved = carets.move(index, place, direction);
                    // Leaving a right-to-left line at its start going right, Pango lands on the place
                    // of the line before whose rank is that of the place left: the caret goes to that
                    // line's end.
                    if (rightToLeft && place == start && direction > 0 && index > 0) {
                        const PangoLayoutLine* before = laidOut.lines[index - 1];
                        EXPECT_EQ(moved, before->start_index + before->length);
                    } else {
                        EXPECT_EQ(moved, laidOut.pangoMove(place, direction));
                    }
                    ++moves;
                }
            }
        }
        EXPECT_GT(moves, 0u);
    }
}

} // namespace
