#pragma once

// Texts for the caret-move benchmarks: a unit repeated to a number of characters between a start and
// an end, in every script the edit box shows and every mix of directions it meets, where what decides
// a run's direction may lie far from the caret (a run of dots or digits between two Hebrew letters at
// its ends) or the direction changes every few characters. Split into lines, each line is such a text.

#include <glib.h>

#include <iterator>
#include <string>

namespace bench {

struct DirectionMix {
    const char* name;
    const char* start;
    const char* unit;
    const char* end;
};

inline constexpr DirectionMix kDirectionMixes[] = {
    {"digits", "", "0123456789", ""},
    {"Latin words", "", "lorem ipsum dolor ", ""},
    {"emoji", "", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", ""},
    {"Devanagari words", "", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 ", ""},
    {"Arabic words", "", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83 ", ""},
    {"Thai", "", "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", ""},
    {"Latin, a Hebrew letter, dots, a Hebrew letter", "Latin text \xD7\x90", ".", "\xD7\x91 more"},
    {"Latin, a Hebrew letter, digits, a Hebrew letter", "abc \xD7\x90", "1", "\xD7\x91 def"},
    {"Arabic words with numbers and dots", "", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 12.5, \xD8\xA8\xD9\x83 ", ""},
    {"a Hebrew paragraph of dots and Latin words", "\xD7\x90", ". abc .", "x"},
    {"directions alternating every few characters", "", "ab \xD7\x90\xD7\x91 12 ", ""},
    {"zero-width characters in right-to-left runs", "abc ",
     "\xD7\x90\xE2\x80\x8B\xD7\x91\xE2\x80\x8D.\xE2\x80\x8B", " def"},
    {"an isolate around a long mixed run", "abc \xE2\x81\xA7", "de 12 \xD7\x90", "\xE2\x81\xA9 jkl"},
};

inline constexpr int kDirectionMixCount = static_cast<int>(std::size(kDirectionMixes));

// The mix's text of about characters characters in lines lines.
inline std::string directionMixText(int mix, long characters, int lines)
{
    const DirectionMix& made = kDirectionMixes[mix];
    const glong unit = g_utf8_strlen(made.unit, -1);
    std::string text;
    for (int line = 0; line < lines; ++line) {
        text += made.start;
        for (glong count = g_utf8_strlen(made.start, -1); count < characters / lines; count += unit) {
            text += made.unit;
        }
        text += made.end;
        if (line + 1 < lines) {
            text += '\n';
        }
    }
    return text;
}

} // namespace bench
