#include "platform/ios/overlay/EditFieldViewText.h"

#include "core/base/Log.h"
#include "platform/ios/overlay/OverlayPainter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qf {
namespace overlay {

namespace {

// Space between the field's sides and its text, in pixels.
constexpr float kMargin = 5.0f;
constexpr float kCaretWidth = 2.0f;
// Lines follow each other at this many times the font size.
constexpr float kLineSpacing = 1.25f;
// A line shows this many pixels at most: far more than a field scrolls through, and far from the two
// million past which Pango's widths overflow, whatever the characters.
constexpr int kMaxLineWidth = 65536;

// The part of a that lies in b (no size when they do not meet).
Rect intersection(const Rect& a, const Rect& b)
{
    const float left = std::max(a.getMinX(), b.getMinX());
    const float top = std::max(a.getMinY(), b.getMinY());
    const float right = std::min(a.getMaxX(), b.getMaxX());
    const float bottom = std::min(a.getMaxY(), b.getMaxY());
    return Rect(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}

} // namespace

EditFieldViewText::~EditFieldViewText()
{
    if (_texture != 0) {
        glDeleteTextures(1, &_texture);
    }
}

float EditFieldViewText::lineHeight() const
{
    return std::max(1.0f, static_cast<float>(_fontSize) * kLineSpacing);
}

void EditFieldViewText::update(const std::string& text, size_t caret, const QFUIFont& font, bool multiline,
                               const Rect& frame, const Size& window)
{
    layOut(text, font);
    if (multiline != _multiline) {
        _multiline = multiline;
        _changed = true;
    }
    _caret = std::min(caret, text.size());
    _frame = frame;
    // Text shows between the side margins over the whole height, in whole pixels inside the field.
    const Rect area = intersection(Rect(frame.origin.x + kMargin, frame.origin.y,
                                        std::max(0.0f, frame.size.width - 2.0f * kMargin), frame.size.height),
                                   Rect(0.0f, 0.0f, window.width, window.height));
    const float left = std::ceil(area.getMinX());
    const float top = std::ceil(area.getMinY());
    _shown = Rect(left, top, std::max(0.0f, std::floor(area.getMaxX()) - left),
                  std::max(0.0f, std::floor(area.getMaxY()) - top));
    scrollToCaret();
}

void EditFieldViewText::layOut(const std::string& text, const QFUIFont& font)
{
    if (_laidOut && text == _text && font.name == _font.name && font.size == _font.size) {
        return;
    }
    _changed = true;
    _text = text;
    _font = font;
    _fontSize = std::max(1, static_cast<int>(font.size));
    _layout.setText(text);
    _layout.setFont(font.name, false, static_cast<float>(_fontSize));
    _layout.setWrapWidth(0.0f);
    _widest = 0.0f;
    for (const DeviceTextLayout::Line& line : _layout.measure(0.0f, static_cast<float>(kMaxLineWidth))) {
        _widest = std::max(_widest, line.advance);
    }
    // Said once for a text that stays cut while it is edited.
    if (_layout.isCutAcross() && !_cutSaid) {
        log("EditBox: a line of text wider than %d pixels shows only its first %d", kMaxLineWidth, kMaxLineWidth);
    }
    _cutSaid = _layout.isCutAcross();
    if (_layout.marksLeftOut() > 0 && !_marksSaid) {
        log("EditBox: %s past the %zu one letter can carry are left out", _layout.leftOut().describe().c_str(),
            CarriedMarks::kMaxCarried);
    }
    _marksSaid = _layout.marksLeftOut() > 0;
    _laidOut = true;
}

size_t EditFieldViewText::movedCaret(const std::string& text, const QFUIFont& font, size_t caret, int direction)
{
    layOut(text, font);
    // From the cut on nothing was laid out: the caret steps through the text itself, a cluster at a
    // time, so that it stays where the keys put it.
    if (_layout.isAtOrPastCut(caret)) {
        return direction < 0 ? DeviceTextLayout::previousCursorPosition(text, caret)
                             : DeviceTextLayout::nextCursorPosition(text, caret);
    }
    return _layout.movedCaret(caret, direction);
}

float EditFieldViewText::textLeft() const
{
    return _frame.origin.x + kMargin;
}

float EditFieldViewText::lineTop(size_t line) const
{
    const float first = _multiline ? _frame.origin.y + kMargin - _scroll.y
                                   : _frame.origin.y + (_frame.size.height - lineHeight()) / 2.0f;
    return first + static_cast<float>(line) * lineHeight();
}

void EditFieldViewText::scrollToCaret()
{
    // The least move that shows the caret; a shorter text also takes back what is no longer needed.
    const auto keepInView = [](float scroll, float from, float to, float view, float content) {
        scroll = std::min(scroll, std::max(0.0f, content - view));
        scroll = std::max(scroll, to - view);
        scroll = std::min(scroll, from);
        return std::max(0.0f, scroll);
    };
    const size_t line = _layout.lineAt(_caret);
    const float caretX = _layout.caretX(_caret);
    const float viewWidth = std::max(0.0f, _frame.size.width - 2.0f * kMargin);
    _scroll.x = keepInView(_scroll.x, caretX, caretX + kCaretWidth, viewWidth, _widest + kCaretWidth);
    if (!_multiline) {
        _scroll.y = 0.0f;
        return;
    }
    const float height = lineHeight();
    const float caretTop = static_cast<float>(line) * height;
    const float viewHeight = std::max(0.0f, _frame.size.height - 2.0f * kMargin);
    _scroll.y = keepInView(_scroll.y, caretTop, caretTop + height, viewHeight,
                           static_cast<float>(_layout.measuredLines().size()) * height);
}

Rect EditFieldViewText::caretRect() const
{
    const float x = textLeft() + _layout.caretX(_caret) - _scroll.x;
    return intersection(Rect(x, lineTop(_layout.lineAt(_caret)), kCaretWidth, lineHeight()), _shown);
}

Rect EditFieldViewText::underlineRect(size_t from, size_t to) const
{
    float left = 0.0f;
    float right = 0.0f;
    _layout.rangeX(from, to, &left, &right);
    const float x = textLeft() + left - _scroll.x;
    return intersection(Rect(x, lineTop(_layout.lineAt(from)) + lineHeight() - 2.0f, right - left, 1.0f), _shown);
}

void EditFieldViewText::draw(OverlayPainter& painter, const Color4B& color)
{
    // A new GL context knows nothing of the texture.
    if (_texture != 0 && !glIsTexture(_texture)) {
        _texture = 0;
        _changed = true;
    }
    if (_changed || !_renderedRect.equals(_shown) || !(_renderedScroll == _scroll)) {
        _hasPicture = render();
        _renderedRect = _shown;
        _renderedScroll = _scroll;
        _changed = false;
    }
    if (_hasPicture) {
        painter.drawTexture(_texture, _renderedRect, true, color);
    }
}

bool EditFieldViewText::render()
{
    const auto width = static_cast<int>(_shown.size.width);
    const auto height = static_cast<int>(_shown.size.height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cairo = cairo_create(surface);
    bool drawn = false;
    if (cairo_status(cairo) == CAIRO_STATUS_SUCCESS) {
        // White, tinted when drawn; cairo clips what lies outside the picture.
        cairo_set_source_rgba(cairo, 1.0, 1.0, 1.0, 1.0);
        const std::vector<DeviceTextLayout::Line>& lines = _layout.measuredLines();
        for (size_t index = 0; index < lines.size(); ++index) {
            const float top = lineTop(index);
            if (top >= _shown.getMaxY()) {
                break;
            }
            const DeviceTextLayout::Line& line = lines[index];
            if (top + lineHeight() <= _shown.getMinY() || line.advance <= 0.0f) {
                continue;
            }
            const float x = textLeft() - _scroll.x - _shown.getMinX();
            const float baseline = top + line.baseline - line.top - _shown.getMinY();
            DeviceTextLayout::drawLine(cairo, line, std::round(x), std::round(baseline), 0.0f);
            drawn = true;
        }
    }
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
        return false;
    }
    cairoPixelsToRgba(pixels.data(), pixels.size() / 4);
    if (_texture == 0) {
        glGenTextures(1, &_texture);
    }
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The rows are tightly packed: with an alignment another upload left behind (8, say) GL would
    // read an odd-width picture's rows past their end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

} // namespace overlay
} // namespace qf
