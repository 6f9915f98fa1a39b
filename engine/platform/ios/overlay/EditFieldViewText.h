#pragma once

#include "core/math/Colors.h"
#include "core/math/Geometry.h"
#include "platform/ios/QFUITextInput.h"
#include "platform/ios/text/DeviceTextLayout.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <string>

namespace qf {
namespace overlay {

class OverlayPainter;

// What an edit field shows of its text, laid out as system-font labels are (DeviceTextLayout: joined
// scripts, right-to-left runs in their order). The text is laid out once per change and scrolls inside
// the field to keep the caret in view; the caret stands where Pango's cursor does (at the logical end
// of a right-to-left line, its left edge). Lines are not wrapped, so a multi-line field scrolls both
// ways; a line shows its first 65,536 pixels (a caret past them stands at the cut), and a letter the
// marks it can carry (CarriedMarks). Only the part inside the field and the window is drawn, into one texture that is drawn again only when the text, the font, the frame or the scroll
// changed. Nothing is drawn outside the field. Main thread only; the texture belongs to the current
// GL context (a new context has it drawn again).
class EditFieldViewText {
public:
    EditFieldViewText() = default;
    ~EditFieldViewText();
    EditFieldViewText(const EditFieldViewText&) = delete;
    EditFieldViewText& operator=(const EditFieldViewText&) = delete;

    // The text to show (UTF-8, lines end at '\n') with the caret as a byte offset at a character
    // boundary; the field's frame and the window's size in pixels.
    void update(const std::string& text, size_t caret, const QFUIFont& font, bool multiline, const Rect& frame,
                const Size& window);
    // Draws the text, tinted by color.
    void draw(OverlayPainter& painter, const Color4B& color);
    // In window pixels and cut to what shows (empty when none of it does): the caret, and the line
    // under the text between two byte offsets of the caret's line.
    Rect caretRect() const;
    Rect underlineRect(size_t from, size_t to) const;
    // The caret of text moved one place left (direction < 0) or right as the text shows, by whole
    // clusters: a byte offset.
    size_t movedCaret(const std::string& text, const QFUIFont& font, size_t caret, int direction);

private:
    float lineHeight() const;
    // Lays the text out again when it or the font changed.
    void layOut(const std::string& text, const QFUIFont& font);
    void scrollToCaret();
    float lineTop(size_t line) const;
    float textLeft() const;
    bool render();

    std::string _text;
    QFUIFont _font;
    int _fontSize = 0;
    bool _laidOut = false;
    bool _cutSaid = false;
    bool _marksSaid = false;
    DeviceTextLayout _layout;
    float _widest = 0.0f;
    size_t _caret = 0;
    bool _multiline = false;
    Rect _frame;
    // The part of the frame where text shows, inside the window, in whole pixels.
    Rect _shown;
    Vec2 _scroll;
    // What the texture holds, and whether it no longer matches.
    Rect _renderedRect;
    Vec2 _renderedScroll;
    bool _changed = true;
    bool _hasPicture = false;
    GLuint _texture = 0;
};

} // namespace overlay
} // namespace qf
