#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include "platform/ios/text/CaretPlaces.h"
#include "platform/ios/text/CarriedMarks.h"
#include "platform/ios/text/DeviceTextCut.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qf {

enum class TextHorizontalAlign { Left, Right, Center };

// Straight (not premultiplied) colour, each channel from 0 to 1.
struct TextColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Cairo's image pixels (32-bit words, alpha in the high byte) turned in place into R, G, B, A bytes.
void cairoPixelsToRgba(unsigned char* pixels, size_t pixelCount);

// A text laid out by Pango in one font (DeviceTextFonts): paragraphs end at line feeds, lines break
// by Unicode's rules within a width (a word wider than the line between characters), right-to-left
// runs are reordered and every script is shaped. Each line is measured without its trailing white
// space and drawn at a position of the caller's choosing, so that "left" stays left for right-to-left
// paragraphs too. Main thread only.
class DeviceTextLayout {
public:
    struct Line {
        PangoLayoutLine* line = nullptr; // owned by the layout
        float origin = 0.0f;             // the line's origin in Pango's own layout (its alignment)
        float left = 0.0f;               // where the line's text starts, from its origin
        float width = 0.0f;              // without trailing white space
        float advance = 0.0f;            // with it: where the caret at its end stands
        float top = 0.0f;                // from the text's top: lines follow each other
        float height = 0.0f;             // the fonts its characters came from decide it
        float baseline = 0.0f;           // from the text's top
        bool paragraphStart = false;
    };

    DeviceTextLayout();
    ~DeviceTextLayout();
    DeviceTextLayout(const DeviceTextLayout&) = delete;
    DeviceTextLayout& operator=(const DeviceTextLayout&) = delete;

    // False when Pango could not start; nothing is then laid out.
    bool isValid() const { return _layout != nullptr; }

    // UTF-8 text, paragraphs ending at line feeds; byte offsets below are into it. What one letter
    // carries past the marks a picture can show is left out (CarriedMarks).
    void setText(const std::string& text);
    // Characters of the text left out as more than a letter can carry, in all and by kind.
    size_t marksLeftOut() const { return _marks.leftOut(); }
    const LeftOutCharacters& leftOut() const { return _marks.leftOutKinds(); }
    // A size below 1 lays nothing out.
    void setFont(const std::string& fontName, bool bold, float size);
    // Lines wrap at this many pixels; 0 or less: no wrapping.
    void setWrapWidth(float width);

    // Lays the text out and measures its lines, with their sizes; the text's width is the widest
    // line's and its height all the lines'. With a maxHeight above 0 only the lines that fit within it
    // are kept (the first always), and with a maxWidth above 0 an unwrapped line keeps only its first
    // maxWidth pixels in reading order (whole clusters): what lies past those limits is cut away
    // before Pango sees it, so that the time taken follows what shows, however long the text. Without
    // limits everything is laid out (an edit field, whose caret may go anywhere).
    const std::vector<Line>& measure(float maxHeight, float maxWidth = 0.0f);
    const std::vector<Line>& measuredLines() const { return _lines; }
    float width() const { return _width; }
    float height() const { return _height; }
    // Whether the last measure left some of the text out; isCutAcross: the end of an unwrapped line.
    bool isCut() const { return _cut; }
    bool isCutAcross() const { return _cutAcross; }
    // The text Pango was given by the last measure.
    const std::string& laidOutText() const { return _shown; }

    // Draws the measured lines, each aligned within boxWidth from (x, y). A stroke width above 0 draws
    // the glyphs' outlines, that wide, instead of filling them.
    void draw(cairo_t* cairo, float x, float y, float boxWidth, TextHorizontalAlign align, const TextColor& color,
              float strokeWidth) const;
    // The box, from (x, y) as draw places the lines, that the measured lines' glyphs cover:
    // left, top, right and bottom in pixels; all 0 when they cover nothing.
    void inkExtents(float x, float y, float boxWidth, TextHorizontalAlign align, float extents[4]) const;
    // One line with its origin at (x, baseline), in the cairo context's source.
    static void drawLine(cairo_t* cairo, const Line& line, float x, float baseline, float strokeWidth);

    // Byte offsets below are into the text; one past where its line was cut stands at the cut.
    // For the line holding a byte offset (a line ends before its line feed): its index, and the x of
    // the caret there from the line's origin (Pango's strong cursor: at the logical end of a
    // right-to-left line, its left edge).
    size_t lineAt(size_t offset) const;
    float caretX(size_t offset) const;
    // The byte offset of the caret moved one place left (direction < 0) or right, in the order the
    // text is shown; the offset itself at either end. Where Pango's move lands (CaretPlaces), at a
    // cost that follows the text around the caret, however long the line and whatever directions it
    // mixes.
    size_t movedCaret(size_t offset, int direction) const;
    // Whether a byte offset stands at or past where its line was cut: nothing of the text from there
    // on was laid out.
    bool isAtOrPastCut(size_t offset) const;
    // The leftmost and rightmost x, from the line's origin, of the text between two byte offsets of
    // one line.
    void rangeX(size_t from, size_t to, float* left, float* right) const;

    // Where the grapheme cluster before (or after) a byte offset of a UTF-8 text starts (ends): the
    // place a caret goes to, and what one Backspace (Delete) removes. A line feed is a cluster.
    static size_t previousCursorPosition(const std::string& text, size_t offset);
    static size_t nextCursorPosition(const std::string& text, size_t offset);

    // How many times a text was laid out by Pango in this process (a measure lays out once, or a few
    // times for a text longer than what shows).
    static size_t layoutCount();
    // And how many bytes of text those layouts were given.
    static size_t laidOutBytes();

private:
    // Lays out what shows; a paragraph with a long word keeps lineLimit lines at most (LongWordLines).
    void layOut(ShownText* shown, size_t lineLimit);
    void collectLines();
    // How many times larger the next text budget is when the last did not cover what shows.
    double growthToShow(float maxHeight) const;
    bool coversWhatShows(const ShownText& shown, float maxHeight, float maxWidth) const;
    void cutLinesTo(float maxWidth, ShownText* shown);
    void keepLinesWithin(float maxHeight);
    // Whether a caret step stays on its line the way it was asked to go, or leaves the line.
    bool movesTheWay(size_t from, size_t to, int direction) const;
    // One cluster from offset in the text's own order, towards the direction; offset when there is none.
    size_t logicalStep(size_t offset, int direction) const;
    // Where draw puts a line's origin.
    static float lineX(const Line& line, float x, float boxWidth, TextHorizontalAlign align);
    // Between offsets into the text and into what Pango has.
    size_t shownOffset(size_t offset) const;
    size_t textOffset(size_t shownOffset) const;
    // The caret places of the lines laid out, made when first asked for after a layout.
    CaretPlaces& carets() const;

    PangoLayout* _layout = nullptr;
    // The text as set, with what letters carry bounded; offsets from callers are mapped through it.
    CarriedMarks _marks;
    // What Pango has: the text, or the part of it that shows, with its paragraphs (none: the text).
    std::string _shown;
    std::vector<ShownParagraph> _paragraphs;
    bool _tooSmall = true;
    float _size = 0.0f;
    float _wrapWidth = 0.0f;
    std::vector<Line> _lines;
    float _width = 0.0f;
    float _height = 0.0f;
    bool _cut = false;
    bool _cutAcross = false;
    mutable std::unique_ptr<CaretPlaces> _carets;
};

} // namespace qf
