#include "platform/ios/overlay/EditFieldViewText.h"

#include "core/base/StringUtils.h"
#include "platform/ios/Device.h"
#include "platform/ios/overlay/OverlayPainter.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/DeviceTextLayout.h"
#include "scene/label/FontDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qf {
namespace overlay {

namespace {

// Space between the field's sides and its text, in pixels.
constexpr float kMargin = 5.0f;
constexpr float kCaretWidth = 2.0f;
// Lines follow each other at this many times the font size.
constexpr float kLineSpacing = 1.25f;

size_t utf8Length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

// The part of a that lies in b (no size when they do not meet).
Rect intersection(const Rect& a, const Rect& b)
{
    const float left = std::max(a.getMinX(), b.getMinX());
    const float top = std::max(a.getMinY(), b.getMinY());
    const float right = std::min(a.getMaxX(), b.getMaxX());
    const float bottom = std::min(a.getMaxY(), b.getMaxY());
    return Rect(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}

// Source-over of a premultiplied RGBA bitmap whose top-left pixel lands at (left, top) of the
// target, cut to the target.
void blend(std::vector<uint8_t>& target, int targetWidth, int targetHeight, const uint8_t* source, int sourceWidth,
           int sourceHeight, int left, int top)
{
    for (int row = std::max(0, -top); row < sourceHeight && top + row < targetHeight; ++row) {
        const uint8_t* from = source + static_cast<size_t>(row) * sourceWidth * 4;
        uint8_t* to = target.data() + (static_cast<size_t>(top + row) * targetWidth) * 4;
        for (int column = std::max(0, -left); column < sourceWidth && left + column < targetWidth; ++column) {
            const uint8_t* pixel = from + static_cast<size_t>(column) * 4;
            if (pixel[3] == 0) {
                continue;
            }
            uint8_t* under = to + static_cast<size_t>(left + column) * 4;
            const int keep = 255 - pixel[3];
            for (int channel = 0; channel < 4; ++channel) {
                under[channel] = static_cast<uint8_t>(pixel[channel] + (under[channel] * keep + 127) / 255);
            }
        }
    }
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
    if (_lines.empty() || text != _text || font.name != _font.name || font.size != _font.size) {
        layOut(text, font);
        _changed = true;
    }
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
    _text = text;
    _font = font;
    _fontSize = std::max(1, static_cast<int>(font.size));
    _lines.clear();
    _widest = 0.0f;
    FT_Face face = DeviceTextFonts::getInstance()->faceForName(font.name, false);
    const auto size = static_cast<float>(_fontSize);
    size_t begin = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', begin), text.size());
        Line line;
        line.boundaries.push_back(begin);
        line.positions.push_back(0.0f);
        std::u32string characters;
        if (face && StringUtils::UTF8ToUTF32(text.substr(begin, end - begin), characters)) {
            // The pen moves as the text drawing code moves it: kerning, then the advance.
            const std::vector<ShapedCharacter> shaped = shapeText(characters, face);
            float pen = 0.0f;
            for (size_t i = 0; i < shaped.size() && i < characters.size(); ++i) {
                pen += (i > 0 ? shaped[i].kerningBefore * size : 0.0f) + shaped[i].advance * size;
                line.boundaries.push_back(line.boundaries.back() + utf8Length(characters[i]));
                line.positions.push_back(pen);
            }
        }
        _widest = std::max(_widest, line.positions.back());
        _lines.push_back(std::move(line));
        if (end >= text.size()) {
            break;
        }
        begin = end + 1;
    }
}

size_t EditFieldViewText::caretLine() const
{
    size_t line = 0;
    while (line + 1 < _lines.size() && _lines[line + 1].boundaries.front() <= _caret) {
        ++line;
    }
    return line;
}

float EditFieldViewText::positionOf(const Line& line, size_t offset) const
{
    const auto found = std::upper_bound(line.boundaries.begin(), line.boundaries.end(), offset);
    const size_t index = found == line.boundaries.begin() ? 0 : static_cast<size_t>(found - line.boundaries.begin()) - 1;
    return line.positions[index];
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
    const size_t line = caretLine();
    const float caretX = positionOf(_lines[line], _caret);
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
                           static_cast<float>(_lines.size()) * height);
}

Rect EditFieldViewText::caretRect() const
{
    const size_t line = caretLine();
    const float x = textLeft() + positionOf(_lines[line], _caret) - _scroll.x;
    return intersection(Rect(x, lineTop(line), kCaretWidth, lineHeight()), _shown);
}

Rect EditFieldViewText::underlineRect(size_t from, size_t to) const
{
    const size_t line = caretLine();
    const float left = positionOf(_lines[line], from);
    const float right = positionOf(_lines[line], to);
    const float x = textLeft() + left - _scroll.x;
    return intersection(Rect(x, lineTop(line) + lineHeight() - 2.0f, right - left, 1.0f), _shown);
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
    FontDefinition definition;
    definition.fontName = _font.name;
    definition.fontSize = _fontSize;
    definition.fillColor = Color3B(255, 255, 255);
    definition.wrapEnabled = false;
    // Only the characters that show are drawn, with one em to spare for glyphs reaching past their
    // advance.
    const auto em = static_cast<float>(_fontSize);
    const float from = _scroll.x + _shown.getMinX() - textLeft() - em;
    const float to = _scroll.x + _shown.getMaxX() - textLeft() + em;
    bool drawn = false;
    for (size_t index = 0; index < _lines.size(); ++index) {
        const float top = lineTop(index);
        if (top >= _shown.getMaxY()) {
            break;
        }
        if (top + lineHeight() <= _shown.getMinY()) {
            continue;
        }
        const Line& line = _lines[index];
        const auto firstAfter = std::upper_bound(line.positions.begin(), line.positions.end(), from);
        const size_t first = firstAfter == line.positions.begin() ? 0 : firstAfter - line.positions.begin() - 1;
        const size_t last = std::min<size_t>(std::lower_bound(line.positions.begin(), line.positions.end(), to)
                                                 - line.positions.begin(),
                                             line.positions.size() - 1);
        if (first >= last) {
            continue;
        }
        const size_t begin = line.boundaries[first];
        const std::string part = _text.substr(begin, line.boundaries[last] - begin);
        int partWidth = 0;
        int partHeight = 0;
        bool premultiplied = true;
        const Data data = Device::getTextureDataForText(part.c_str(), definition, Device::TextAlign::LEFT, partWidth,
                                                        partHeight, premultiplied);
        if (data.isNull() || partWidth <= 0 || partHeight <= 0) {
            continue;
        }
        const auto left = static_cast<int>(std::lround(textLeft() + line.positions[first] - _scroll.x - _shown.getMinX()));
        blend(pixels, width, height, data.getBytes(), partWidth, partHeight, left,
              static_cast<int>(std::lround(top - _shown.getMinY())));
        drawn = true;
    }
    if (!drawn) {
        return false;
    }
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
