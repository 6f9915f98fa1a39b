#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace qf {

// Tab stops stand at least this many font sizes apart (Pango sets them eight spaces apart).
constexpr float kNarrowestTabStopInFontSizes = 1.5f;

// How much of a text is handed to Pango: each paragraph (see nextParagraphSeparator) at most
// paragraphBytes and tabs tab characters (and, holding a long word, lines wrapped lines), the whole
// at most totalBytes and paragraphs paragraphs. Pango measures a line anew for every tab on it, so tabs past
// what shows cost time growing with their square. Pango's time grows faster than the text and its widths overflow past about two million
// pixels, so what a picture cannot show is cut away before anything is laid out; the layout grows
// the budget while what it cut might still show.
struct TextBudget {
    size_t paragraphBytes = 0;
    size_t totalBytes = 0;
    size_t paragraphs = 0;
    size_t lines = 0;
    size_t tabs = 0;

    // A budget that holds any text.
    static TextBudget unlimited();
    // Every limit times factor, at least twice as large.
    void grow(double factor);
};

// A paragraph of the text handed to Pango: its bytes there (without the line feed after it), where
// they start in the whole text, and whether its end was cut away.
struct ShownParagraph {
    size_t start = 0;
    size_t end = 0;
    size_t sourceStart = 0;
    bool cut = false;
};

// The text within a budget, and its paragraphs; cut: something of the text was left out, and
// paragraphsLeftOut: whole paragraphs after the last.
struct ShownText {
    std::string text;
    std::vector<ShownParagraph> paragraphs;
    bool cut = false;
    bool paragraphsLeftOut = false;
};

// Where the next of Pango's paragraph separators (a line feed, a carriage return, CR LF, U+2029) at
// or after at starts in a UTF-8 text, and its length; npos and 0 when there is none. A paragraph of
// the text handed to Pango ends at each, and the line feed after it stands for it there.
std::pair<size_t, size_t> nextParagraphSeparator(const std::string& text, size_t at);

// The start of the character holding the byte at offset (the text is UTF-8).
size_t characterStart(const std::string& text, size_t offset);

ShownText shownWithin(const std::string& text, const TextBudget& budget);

// The same paragraphs with the ones named cut at the given lengths (bytes from their starts).
ShownText shownWithParagraphsCut(const std::string& text, const ShownText& shown,
                                 const std::vector<std::pair<size_t, size_t>>& cuts);

// Where the lines of the paragraphs that hold a run of more than a few hundred characters with no
// place to break a line (a pasted token, a name without spaces) start, found with the layout's font
// and width. Pango's line breaker reshapes the rest of an item for every line it fills, so such a word
// would take time growing with its square; item boundaries where the layout's own lines start
// (itemBoundaries) keep it fast and change nothing else: a boundary inside a line, or inside a
// conjunct, would move where Pango breaks, and so would one at a break that only a script's own rules
// find (between two Thai words), which is left out. The starts are found a few lines at a time on a copy of
// the layout; a paragraph is searched for lineLimit lines at most, and cut after them (cuts).
struct LongWordLines {
    // A paragraph's index and the byte offsets from its start of its lines' starts, the first excepted.
    std::vector<std::pair<size_t, std::vector<size_t>>> lineStarts;
    // A paragraph's index and the bytes it keeps.
    std::vector<std::pair<size_t, size_t>> cuts;
};

LongWordLines longWordLineStarts(PangoLayout* layout, const ShownText& shown, size_t lineLimit);

// Attributes that end an item at each of those line starts, for the text shown (cut as cuts say); null
// when there are none, else owned by the caller.
PangoAttrList* itemBoundaries(const ShownText& shown, const LongWordLines& lines);

} // namespace qf
