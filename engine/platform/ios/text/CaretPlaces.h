#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace qf {

// Where the caret stands on the lines of a laid-out PangoLayout and where an arrow key takes it, as
// Pango's strong cursor (pango_layout_get_cursor_pos) and pango_layout_move_cursor_visually give
// them, at a cost that follows what lies around the caret: Pango measures each place from the text's
// start, and its move measures every place of the caret's line, so that a key press in a long line
// took seconds. A move goes to the next of the line's places in the order of their carets' x (places
// at one x in the text's order), which lies at an edge of a cluster beside the caret's x: the places
// looked at are those of the clusters around that x, found through the line's runs in the order they
// are shown and each run's glyphs, and the places at the ends of those runs (the caret's x at a
// run's end may stand at the far end of a run of the other direction, however long). Each x is
// worked out by Pango's own measure (pango_glyph_string_index_to_x_full) over the glyphs of a
// cluster and the one after it, so it is Pango's to the unit. A line's runs and its glyphs' positions
// are read the first time a caret stands on it; the text's characters are indexed once.
//
// Leaving a line goes as Pango's move goes, but for one case: leaving a right-to-left line at its start
// moving right, Pango carries the place's rank in the line it leaves over to the line before, and
// lands on the place of that rank there, anywhere on that line (its end when it has no more places):
// the caret goes to that line's end.
//
// Byte offsets are into the layout's text. The layout must stay as it is (text, font, width) while
// this lives. Main thread only.
class CaretPlaces {
public:
    // lines: the layout's lines, in order.
    CaretPlaces(PangoLayout* layout, std::vector<const PangoLayoutLine*> lines);
    ~CaretPlaces();
    CaretPlaces(const CaretPlaces&) = delete;
    CaretPlaces& operator=(const CaretPlaces&) = delete;

    // The strong cursor's x at a byte offset of a line, in Pango units from the line's left edge
    // (pango_layout_get_cursor_pos's x less the line's own).
    int strongX(size_t line, int index);
    // The bidirectional level of the character at a byte offset of a line; 0 where none is.
    int levelAt(size_t line, int index);
    // pango_layout_move_cursor_visually(layout, TRUE, index, 0, direction, ...) for a place on the
    // line: a byte offset, -1 or G_MAXINT past the text's ends.
    int move(size_t line, int index, int direction);

private:
    struct Run;
    struct Line;
    struct Inside;
    struct Nearest;
    // A place with its caret's x; places are ordered by x, then by offset.
    struct Place {
        long long x;
        int index;
        bool operator<(const Place& other) const
        {
            return x != other.x ? x < other.x : index < other.index;
        }
    };

    Line& lineGeometry(size_t line);
    const Run* runHolding(const Line& line, int index) const;
    // pango_layout_line_index_to_x, from the line's left edge.
    int indexToX(const Line& line, int index, bool trailing);
    int glyphX(const Run& run, int index, bool trailing);
    int strongX(Line& line, int index);
    bool isPlace(const Line& line, int index) const;
    // The place after (before) a key in the order of places, or none.
    bool after(Line& line, Place key, Place* found);
    bool before(Line& line, Place key, Place* found);
    // The same among the places strictly inside a run.
    bool afterInside(Line& line, const Run& run, Place key, Place* found);
    bool beforeInside(Line& line, const Run& run, Place key, Place* found);
    // A move from at, the line's start (offStart) or its end, off the line.
    int leaveLine(size_t line, bool offStart, int at, int direction);

    // Between byte offsets and character indices (of the layout's log attributes).
    int characterAt(int index) const;
    int offsetOf(int character) const;
    // The first place at or after (the last at or before) a character index within [from, to), as a
    // character index; to (from - 1) when there is none.
    int placeFrom(int character, int from, int to) const;
    int placeUpTo(int character, int from, int to) const;

    PangoLayout* _layout;
    const char* _text;
    const PangoLogAttr* _attributes = nullptr;
    int _characters = 0;
    std::vector<int> _checkpoints; // the byte offset of every kCheckpoint-th character
    std::vector<const PangoLayoutLine*> _lines;
    std::vector<std::unique_ptr<Line>> _geometry;
};

} // namespace qf
