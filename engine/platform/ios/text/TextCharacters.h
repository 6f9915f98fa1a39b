#pragma once

namespace qf {

// Unicode's Default_Ignorable_Code_Point, assigned or not: characters that show nothing and take no
// room unless a font draws them (zero-width spaces and joiners, the soft hyphen, the word joiner,
// direction marks and controls, variation selectors, tags, the Hangul fillers). Any thread.
bool isDefaultIgnorable(char32_t character);

// White space that hangs past a line's end: every kind but the spaces that hold words together
// (no-break, narrow no-break and figure spaces are drawn as characters). Line ends are white space.
bool isBreakingSpace(char32_t character);

// What ends a paragraph: a line feed, a carriage return, the next-line control and the line and
// paragraph separators.
bool isParagraphSeparator(char32_t character);

// The C0 and C1 controls (line ends among them), which take no room and draw nothing.
bool isControl(char32_t character);

} // namespace qf
