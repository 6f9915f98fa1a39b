#pragma once

#include <pango/pango.h>

namespace qf {

// A caret moved one place left (direction < 0) or right on a line of an unwrapped layout, as Pango's
// pango_layout_move_cursor_visually moves it, at a cost that follows the text around the caret rather
// than the line's length: Pango's own move measures every place of the line, each from the line's
// start. The text around the caret is laid out alone, reading in the line's direction, with a window
// grown while its cuts, or bidirectional levels that differ from the line's, might change the answer;
// leaving the line goes to the line before (from its start) or after (from its end), as Pango's does
// between paragraphs. Byte offsets are into the layout's text; the answer is Pango's: an
// index with a trailing count, -1 or G_MAXINT past the text's ends. False when no window short of the
// line decides (the caller then asks Pango). Main thread only.
bool caretMovedInWindow(PangoLayout* layout, const PangoLayoutLine* previous, const PangoLayoutLine* line,
                        const PangoLayoutLine* next, int index, int direction, int* newIndex, int* newTrailing);

} // namespace qf
