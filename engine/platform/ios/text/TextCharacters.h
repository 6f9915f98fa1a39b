#pragma once

namespace qf {

// Unicode's Default_Ignorable_Code_Point, assigned or not: characters that show nothing and take no
// room unless a font draws them (zero-width spaces and joiners, the soft hyphen, the word joiner,
// direction marks and controls, variation selectors, tags, the Hangul fillers). Any thread.
bool isDefaultIgnorable(char32_t character);

// A default-ignorable character that the text's shaper (HarfBuzz, under Pango) draws as nothing, in
// no room: all but the Hangul fillers, the shorthand format controls and the Mongolian free variation
// selector four, which it draws as characters of their own.
bool takesNoRoom(char32_t character);

// White space that hangs past a line's end: every kind but the spaces that hold words together
// (no-break, narrow no-break and figure spaces are drawn as characters). Line ends are white space.
bool isBreakingSpace(char32_t character);

} // namespace qf
