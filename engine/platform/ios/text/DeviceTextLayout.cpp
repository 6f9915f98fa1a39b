#include "platform/ios/text/DeviceTextLayout.h"

#include "platform/ios/text/DeviceTextFonts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qf {

namespace {

// Heights are sums of fractions; this keeps a line that fits exactly from being dropped.
constexpr float kFitTolerance = 0.001f;

float pixels(int pangoUnits)
{
    return static_cast<float>(pangoUnits) / static_cast<float>(PANGO_SCALE);
}

// Non-breaking spaces are drawn as ordinary characters: they count in a line's width.
bool isBreakingSpace(gunichar character)
{
    return g_unichar_isspace(character) && character != 0xA0 && character != 0x202F && character != 0x2007;
}

// Where the line's text ends without its trailing white space, as a byte offset.
int contentEnd(const char* text, const PangoLayoutLine* line)
{
    const char* start = text + line->start_index;
    const char* end = start + line->length;
    while (end > start) {
        const char* previous = g_utf8_prev_char(end);
        if (!isBreakingSpace(g_utf8_get_char(previous))) {
            break;
        }
        end = previous;
    }
    return static_cast<int>(end - text);
}

// The line's glyphs from its origin, left to right, skipping the trailing white space: the extent of
// what is left.
void contentExtent(const char* text, const PangoLayoutLine* line, float* left, float* width)
{
    const int end = contentEnd(text, line);
    int x = 0;
    int minX = G_MAXINT;
    int maxX = G_MININT;
    for (GSList* runs = line->runs; runs; runs = runs->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(runs->data);
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const int advance = run->glyphs->glyphs[i].geometry.width;
            if (run->item->offset + run->glyphs->log_clusters[i] < end) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x + advance);
            }
            x += advance;
        }
    }
    *left = minX <= maxX ? pixels(minX) : 0.0f;
    *width = minX <= maxX ? pixels(maxX - minX) : 0.0f;
}

} // namespace

void cairoPixelsToRgba(unsigned char* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* pixel = pixels + i * 4;
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        pixel[0] = static_cast<unsigned char>(word >> 16);
        pixel[1] = static_cast<unsigned char>(word >> 8);
        pixel[2] = static_cast<unsigned char>(word);
        pixel[3] = static_cast<unsigned char>(word >> 24);
    }
}

DeviceTextLayout::DeviceTextLayout() : _layout(DeviceTextFonts::getInstance()->newLayout())
{
    if (_layout) {
        pango_layout_set_wrap(_layout, PANGO_WRAP_WORD_CHAR);
    }
}

DeviceTextLayout::~DeviceTextLayout()
{
    if (_layout) {
        g_object_unref(_layout);
    }
}

void DeviceTextLayout::setText(const std::string& text)
{
    _text = text;
    if (_layout) {
        pango_layout_set_text(_layout, _text.data(), static_cast<int>(_text.size()));
    }
}

void DeviceTextLayout::setFont(const std::string& fontName, bool bold, float size)
{
    _tooSmall = !(size >= 1.0f);
    if (!_layout || _tooSmall) {
        return;
    }
    PangoFontDescription* description = DeviceTextFonts::getInstance()->fontFor(fontName, bold, size);
    pango_layout_set_font_description(_layout, description);
    // Every line is at least as tall as the font asked for, whatever fonts its characters came from.
    _primaryAscent = 0.0f;
    _primaryDescent = 0.0f;
    if (PangoFont* font = pango_context_load_font(pango_layout_get_context(_layout), description)) {
        PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
        const int ascent = pango_font_metrics_get_ascent(metrics);
        _primaryAscent = pixels(ascent);
        _primaryDescent = pixels(std::max(pango_font_metrics_get_descent(metrics),
                                          pango_font_metrics_get_height(metrics) - ascent));
        pango_font_metrics_unref(metrics);
        g_object_unref(font);
    }
    pango_font_description_free(description);
}

void DeviceTextLayout::setWrapWidth(float width)
{
    if (_layout) {
        pango_layout_set_width(_layout, width > 0.0f ? static_cast<int>(width * PANGO_SCALE) : -1);
    }
}

const std::vector<DeviceTextLayout::Line>& DeviceTextLayout::measure(float heightLimit)
{
    _lines.clear();
    _width = 0.0f;
    _height = 0.0f;
    if (!_layout || _tooSmall) {
        return _lines;
    }
    DeviceTextFonts::getInstance()->reportMissingScripts(_layout);
    const char* text = pango_layout_get_text(_layout);
    PangoLayoutIter* lines = pango_layout_get_iter(_layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(lines, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(lines);
        const float ascent = std::max(pixels(baseline - logical.y), _primaryAscent);
        const float descent = std::max(pixels(logical.y + logical.height - baseline), _primaryDescent);
        Line line;
        line.line = pango_layout_iter_get_line_readonly(lines);
        line.origin = pixels(logical.x);
        line.advance = pixels(logical.width);
        line.top = _height;
        line.height = ascent + descent;
        line.baseline = line.top + ascent;
        if (!_lines.empty() && line.top + line.height > heightLimit + kFitTolerance) {
            break;
        }
        contentExtent(text, line.line, &line.left, &line.width);
        _width = std::max(_width, line.width);
        _height = line.top + line.height;
        _lines.push_back(line);
    } while (pango_layout_iter_next_line(lines));
    pango_layout_iter_free(lines);
    return _lines;
}

void DeviceTextLayout::draw(cairo_t* cairo, float x, float y, float boxWidth, TextHorizontalAlign align,
                            const TextColor& color, float strokeWidth) const
{
    cairo_set_source_rgba(cairo, color.r, color.g, color.b, color.a);
    for (const Line& line : _lines) {
        const float spare = boxWidth - line.width;
        const float shift = align == TextHorizontalAlign::Right    ? spare
                            : align == TextHorizontalAlign::Center ? spare / 2.0f
                                                                   : 0.0f;
        drawLine(cairo, line, x + shift - line.left, y + line.baseline, strokeWidth);
    }
}

void DeviceTextLayout::drawLine(cairo_t* cairo, const Line& line, float x, float baseline, float strokeWidth)
{
    cairo_move_to(cairo, x, baseline);
    if (strokeWidth <= 0.0f) {
        pango_cairo_show_layout_line(cairo, line.line);
        return;
    }
    pango_cairo_layout_line_path(cairo, line.line);
    cairo_set_line_width(cairo, strokeWidth);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cairo);
}

size_t DeviceTextLayout::lineAt(size_t offset) const
{
    size_t index = 0;
    while (index + 1 < _lines.size() && static_cast<size_t>(_lines[index + 1].line->start_index) <= offset) {
        ++index;
    }
    return index;
}

float DeviceTextLayout::caretX(size_t offset) const
{
    if (!_layout || _lines.empty()) {
        return 0.0f;
    }
    PangoRectangle strong;
    pango_layout_get_cursor_pos(_layout, static_cast<int>(std::min(offset, _text.size())), &strong, nullptr);
    return pixels(strong.x) - _lines[lineAt(offset)].origin;
}

size_t DeviceTextLayout::movedCaret(size_t offset, int direction) const
{
    if (!_layout || _lines.empty()) {
        return offset;
    }
    int index = 0;
    int trailing = 0;
    pango_layout_move_cursor_visually(_layout, TRUE, static_cast<int>(std::min(offset, _text.size())), 0,
                                      direction < 0 ? -1 : 1, &index, &trailing);
    if (index < 0 || index == G_MAXINT) {
        return offset;
    }
    // A trailing edge is the place after that many characters.
    const char* at = _text.c_str() + index;
    for (; trailing > 0 && *at; --trailing) {
        at = g_utf8_next_char(at);
    }
    return static_cast<size_t>(at - _text.c_str());
}

void DeviceTextLayout::rangeX(size_t from, size_t to, float* left, float* right) const
{
    *left = caretX(from);
    *right = *left;
    if (!_layout || _lines.empty() || to <= from) {
        return;
    }
    const Line& line = _lines[lineAt(from)];
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line.line, static_cast<int>(from), static_cast<int>(std::min(to, _text.size())),
                                   &ranges, &count);
    for (int i = 0; i < count; ++i) {
        const float start = pixels(ranges[2 * i]) - line.origin;
        const float end = pixels(ranges[2 * i + 1]) - line.origin;
        *left = i == 0 ? start : std::min(*left, start);
        *right = i == 0 ? end : std::max(*right, end);
    }
    g_free(ranges);
}

} // namespace qf
