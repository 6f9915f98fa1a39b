#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qf {

// How much of a text is handed to Pango: each paragraph (lines end at '\n') at most paragraphBytes,
// the whole at most totalBytes and paragraphs paragraphs. Pango's time grows faster than the text
// and its widths overflow past about two million pixels, so what a picture cannot show is cut away
// before anything is laid out; the layout doubles the budget while what it cut might still show.
struct TextBudget {
    size_t paragraphBytes = 0;
    size_t totalBytes = 0;
    size_t paragraphs = 0;

    void grow();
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

// The start of the character holding the byte at offset (the text is UTF-8).
size_t characterStart(const std::string& text, size_t offset);

ShownText shownWithin(const std::string& text, const TextBudget& budget);

// The same paragraphs with the ones named cut at the given lengths (bytes from their starts).
ShownText shownWithParagraphsCut(const std::string& text, const ShownText& shown,
                                 const std::vector<std::pair<size_t, size_t>>& cuts);

// Item boundaries for Pango in every paragraph holding a run of more than a few hundred characters
// with no place to break a line (a pasted token, a name without spaces): Pango's line breaker walks
// the rest of an item for every line it fills, so a long word would take time growing with its
// square. The boundaries stand where the layout's own lines start, found a few hundred characters at
// a time on a copy of it (its font and width), so they change nothing else: a boundary inside a line,
// or inside a conjunct, would move where Pango breaks. Null when the text needs none; owned by the
// caller.
PangoAttrList* itemBoundariesAtLineStarts(PangoLayout* layout, const std::string& text);

} // namespace qf
