#include "platform/ios/text/DeviceTextLayout.h"

#include "platform/ios/text/CaretPlaces.h"
#include "platform/ios/text/DeviceTextFonts.h"
#include "platform/ios/text/TextCharacters.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace qf {

namespace {

// Heights are sums of fractions; this keeps a line that fits exactly from being dropped.
constexpr float kFitTolerance = 0.001f;
// Shaping and the order of right-to-left runs may change near where a text was cut: this many font
// sizes of an unwrapped line past its limit, and the last two lines of a wrapped paragraph, are not
// trusted to show as in the whole text.
constexpr float kCutMarginInFontSizes = 4.0f;
constexpr size_t kUncertainLines = 2;

size_t s_layoutCount = 0;
size_t s_laidOutBytes = 0;

float pixels(int pangoUnits)
{
    return static_cast<float>(pangoUnits) / static_cast<float>(PANGO_SCALE);
}

// The advance of each cluster of a line, by the byte offset (into the layout's text) where it starts.
std::vector<std::pair<int, int64_t>> clusterAdvances(const PangoLayoutLine* line)
{
    std::vector<std::pair<int, int64_t>> clusters;
    for (GSList* runs = line->runs; runs; runs = runs->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(runs->data);
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            clusters.emplace_back(run->item->offset + run->glyphs->log_clusters[i],
                                  run->glyphs->glyphs[i].geometry.width);
        }
    }
    std::sort(clusters.begin(), clusters.end());
    size_t merged = 0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (merged > 0 && clusters[merged - 1].first == clusters[i].first) {
            clusters[merged - 1].second += clusters[i].second;
        } else {
            clusters[merged++] = clusters[i];
        }
    }
    clusters.resize(merged);
    return clusters;
}

// Where the line's text ends without what hangs past its end, as a byte offset: its trailing white
// space, with what takes no room after it (marks and format characters after tabs hang with them).
int contentEnd(const char* text, const PangoLayoutLine* line)
{
    const std::vector<std::pair<int, int64_t>> clusters = clusterAdvances(line);
    const auto takesRoom = [&clusters](int offset) {
        const auto found = std::lower_bound(clusters.begin(), clusters.end(),
                                            std::make_pair(offset, std::numeric_limits<int64_t>::min()));
        return found != clusters.end() && found->first == offset && found->second != 0;
    };
    const char* start = text + line->start_index;
    const char* end = start + line->length;
    for (const char* at = end; at > start;) {
        const char* previous = g_utf8_prev_char(at);
        if (isBreakingSpace(g_utf8_get_char(previous))) {
            end = previous;
        } else if (takesRoom(static_cast<int>(previous - text))) {
            break;
        }
        at = previous;
    }
    return static_cast<int>(end - text);
}

// The line's glyphs from its origin, left to right, skipping the trailing white space: the extent of
// what is left.
void contentExtent(const char* text, const PangoLayoutLine* line, float* left, float* width)
{
    const int end = contentEnd(text, line);
    // Sums of a long line's advances pass what an int holds.
    int64_t x = 0;
    int64_t minX = std::numeric_limits<int64_t>::max();
    int64_t maxX = std::numeric_limits<int64_t>::min();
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

// The first budget: what a picture of maxHeight by the line's width shows at the font size, at least;
// a paragraph of wrapped lines may fill the whole picture, an unwrapped one a line.
TextBudget firstBudget(float size, float lineWidth, bool wraps, float maxHeight)
{
    static constexpr double kUnlimited = static_cast<double>(std::numeric_limits<size_t>::max() / 4);
    // Four bytes for each font size of width: more than the characters of most scripts need. A long
    // word is laid out for as many lines as can show, however many bytes its budget allows.
    const double lineBytes = lineWidth > 0.0f ? 4.0 * (static_cast<double>(lineWidth / size) + 1.0) + 64.0 : kUnlimited;
    const double lines = maxHeight > 0.0f ? static_cast<double>(maxHeight / size) + 2.0 : kUnlimited;
    const auto bounded = [](double value) { return static_cast<size_t>(std::min(value, kUnlimited)); };
    TextBudget budget;
    budget.paragraphBytes = bounded(wraps ? lineBytes * lines : lineBytes);
    budget.totalBytes = bounded(lineBytes * lines);
    budget.paragraphs = bounded(lines);
    budget.lines = budget.paragraphs;
    // Each tab goes on to the next tab stop, eight spaces apart (a space is about a fifth of the font
    // size, or more): a line shows no more tabs than it has stops.
    const double lineTabs =
        lineWidth > 0.0f ? static_cast<double>(lineWidth / (kNarrowestTabStopInFontSizes * size)) + 1.0 : kUnlimited;
    budget.tabs = bounded(wraps ? lineTabs * lines : lineTabs);
    return budget;
}

// Of an unwrapped line, the byte offset (into text) of the first character past its first limit
// pixels in reading order; the line's end when all of it fits.
size_t offsetPastWidth(const char* text, const PangoLayoutLine* line, float limit)
{
    std::vector<std::pair<size_t, int>> characters;
    std::vector<int> widths;
    for (GSList* runs = line->runs; runs; runs = runs->next) {
        auto* run = static_cast<PangoGlyphItem*>(runs->data);
        widths.assign(static_cast<size_t>(run->item->num_chars), 0);
        pango_glyph_item_get_logical_widths(run, text, widths.data());
        const char* at = text + run->item->offset;
        for (const int width : widths) {
            characters.emplace_back(static_cast<size_t>(at - text), width);
            at = g_utf8_next_char(at);
        }
    }
    std::sort(characters.begin(), characters.end());
    const auto limitInUnits = static_cast<int64_t>(limit * static_cast<float>(PANGO_SCALE));
    int64_t advance = 0;
    for (const auto& [offset, width] : characters) {
        advance += width;
        if (advance > limitInUnits) {
            return offset;
        }
    }
    return static_cast<size_t>(line->start_index + line->length);
}

// Bytes of a line looked at around a place for the cluster there.
constexpr size_t kClusterContext = 1024;

// The cursor positions of a line of text (no line feed inside), as byte offsets from its start, the
// start and the end included.
std::vector<size_t> cursorPositions(const char* line, size_t length)
{
    const auto characters = static_cast<size_t>(g_utf8_strlen(line, static_cast<gssize>(length)));
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(line, static_cast<int>(length), -1, pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    std::vector<size_t> positions;
    const char* at = line;
    for (size_t i = 0; i <= characters; ++i) {
        if (attributes[i].is_cursor_position || i == 0 || i == characters) {
            positions.push_back(static_cast<size_t>(at - line));
        }
        if (i < characters) {
            at = g_utf8_next_char(at);
        }
    }
    return positions;
}

// Of a line's text, the cursor positions between two byte offsets (from the first), found with what
// its letters carry bounded: a letter with thousands of marks is one cluster, found at the cost of a
// few dozen.
std::vector<size_t> boundedCursorPositions(const std::string& text, size_t from, size_t to)
{
    CarriedMarks bounded;
    bounded.assign(text.substr(from, to - from));
    std::vector<size_t> positions = cursorPositions(bounded.text().data(), bounded.text().size());
    for (size_t& position : positions) {
        position = bounded.toWhole(position);
    }
    return positions;
}

// Where the run of carried characters that ends at offset starts, not before from.
size_t carriedRunStart(const std::string& text, size_t from, size_t offset)
{
    while (offset > from) {
        const char* previous = g_utf8_find_prev_char(text.data() + from, text.data() + offset);
        if (!previous || !CarriedMarks::isCarried(g_utf8_get_char(previous))) {
            break;
        }
        offset = static_cast<size_t>(previous - text.data());
    }
    return offset;
}

// Where the run of carried characters from offset ends, not after to.
size_t carriedRunEnd(const std::string& text, size_t offset, size_t to)
{
    while (offset < to && CarriedMarks::isCarried(g_utf8_get_char(text.data() + offset))) {
        offset = static_cast<size_t>(g_utf8_next_char(text.data() + offset) - text.data());
    }
    return std::min(offset, to);
}

} // namespace

void cairoPixelsToRgba(unsigned char* pixels, size_t pixelCount)
{
    // A word's bytes in memory are B, G, R, A: R and B change places. Empty pixels, most of a text's
    // picture, are left unwritten, so that pages nothing was drawn on are never touched.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Cairo's words are read as little-endian");
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* pixel = pixels + i * 4;
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        if (word == 0) {
            continue;
        }
        word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
        std::memcpy(pixel, &word, 4);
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
    _marks.assign(text);
    _carets.reset();
}

size_t DeviceTextLayout::layoutCount()
{
    return s_layoutCount;
}

size_t DeviceTextLayout::laidOutBytes()
{
    return s_laidOutBytes;
}

void DeviceTextLayout::layOut(ShownText* shown, size_t lineLimit)
{
    LongWordLines longWords;
    if (_wrapWidth > 0.0f) {
        longWords = longWordLineStarts(_layout, *shown, lineLimit);
        if (!longWords.cuts.empty()) {
            *shown = shownWithParagraphsCut(_marks.text(), *shown, longWords.cuts);
        }
    }
    _shown = shown->text;
    pango_layout_set_attributes(_layout, nullptr);
    pango_layout_set_text(_layout, _shown.data(), static_cast<int>(_shown.size()));
    PangoAttrList* boundaries = itemBoundaries(*shown, longWords);
    pango_layout_set_attributes(_layout, boundaries);
    if (boundaries) {
        pango_attr_list_unref(boundaries);
    }
    ++s_layoutCount;
    s_laidOutBytes += _shown.size();
    collectLines();
    _carets.reset();
}

void DeviceTextLayout::setFont(const std::string& fontName, bool bold, float size)
{
    _tooSmall = !(size >= 1.0f);
    _size = size;
    _carets.reset();
    if (!_layout || _tooSmall) {
        return;
    }
    PangoFontDescription* description = DeviceTextFonts::getInstance()->fontFor(fontName, bold, size);
    pango_layout_set_font_description(_layout, description);
    pango_font_description_free(description);
}

void DeviceTextLayout::setWrapWidth(float width)
{
    _wrapWidth = width > 0.0f ? width : 0.0f;
    _carets.reset();
    if (_layout) {
        pango_layout_set_width(_layout, width > 0.0f ? static_cast<int>(width * PANGO_SCALE) : -1);
    }
}

const std::vector<DeviceTextLayout::Line>& DeviceTextLayout::measure(float maxHeight, float maxWidth)
{
    _lines.clear();
    _width = 0.0f;
    _height = 0.0f;
    _cut = false;
    _cutAcross = false;
    if (!_layout || _tooSmall) {
        return _lines;
    }
    const bool unwrappedLimit = _wrapWidth <= 0.0f && maxWidth > 0.0f;
    _paragraphs.clear();
    if (maxHeight <= 0.0f && !unwrappedLimit) {
        ShownText whole = shownWithin(_marks.text(), TextBudget::unlimited());
        layOut(&whole, std::numeric_limits<size_t>::max());
    } else {
        const bool wraps = _wrapWidth > 0.0f;
        TextBudget budget = firstBudget(_size, wraps ? _wrapWidth : maxWidth, wraps, maxHeight);
        ShownText shown = shownWithin(_marks.text(), budget);
        layOut(&shown, budget.lines);
        while (shown.cut && !coversWhatShows(shown, maxHeight, maxWidth)) {
            budget.grow(growthToShow(maxHeight));
            shown = shownWithin(_marks.text(), budget);
            layOut(&shown, budget.lines);
        }
        if (unwrappedLimit) {
            cutLinesTo(maxWidth, &shown);
        }
        _cut = shown.cut;
        _paragraphs = std::move(shown.paragraphs);
    }

    DeviceTextFonts::getInstance()->reportMissingScripts(_layout);
    keepLinesWithin(maxHeight);
    return _lines;
}

void DeviceTextLayout::collectLines()
{
    _lines.clear();
    const char* text = pango_layout_get_text(_layout);
    PangoLayoutIter* lines = pango_layout_get_iter(_layout);
    do {
        // Lines are spaced as Pango spaces them: each as tall as the fonts its characters came from.
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(lines, nullptr, &logical);
        Line line;
        line.line = pango_layout_iter_get_line_readonly(lines);
        line.origin = pixels(logical.x);
        line.advance = pixels(logical.width);
        line.top = pixels(logical.y);
        line.height = pixels(logical.height);
        line.baseline = pixels(pango_layout_iter_get_baseline(lines));
        line.paragraphStart = line.line->is_paragraph_start;
        contentExtent(text, line.line, &line.left, &line.width);
        _lines.push_back(line);
    } while (pango_layout_iter_next_line(lines));
    pango_layout_iter_free(lines);
}

double DeviceTextLayout::growthToShow(float maxHeight) const
{
    // Lines that fill a share of the height ask for a budget that many times larger, and some more.
    const float bottom = _lines.empty() ? 0.0f : _lines.back().top + _lines.back().height;
    if (!(maxHeight > 0.0f) || !(bottom > 0.0f)) {
        return 2.0;
    }
    return std::min(1.25 * static_cast<double>(maxHeight / bottom), 64.0);
}

bool DeviceTextLayout::coversWhatShows(const ShownText& shown, float maxHeight, float maxWidth) const
{
    // Whole paragraphs left out show only when the lines laid out end above the limit.
    if (shown.paragraphsLeftOut && (maxHeight <= 0.0f || _lines.back().top + _lines.back().height < maxHeight)) {
        return false;
    }
    const float margin = kCutMarginInFontSizes * _size;
    size_t first = 0;
    for (const ShownParagraph& paragraph : shown.paragraphs) {
        if (first >= _lines.size()) {
            break;
        }
        size_t end = first + 1;
        while (end < _lines.size() && !_lines[end].paragraphStart) {
            ++end;
        }
        if (paragraph.cut) {
            const Line& uncertain = _lines[std::max(first, end > kUncertainLines ? end - kUncertainLines : 0)];
            const bool below = maxHeight > 0.0f && uncertain.top >= maxHeight;
            const bool beyond = _wrapWidth <= 0.0f && maxWidth > 0.0f && _lines[first].advance >= maxWidth + margin;
            if (!below && !beyond) {
                return false;
            }
        }
        first = end;
    }
    return true;
}

void DeviceTextLayout::cutLinesTo(float maxWidth, ShownText* shown)
{
    std::vector<std::pair<size_t, size_t>> cuts;
    const char* text = _shown.c_str();
    size_t paragraph = 0;
    for (size_t index = 0; index < _lines.size(); ++index) {
        if (index > 0 && _lines[index].paragraphStart) {
            ++paragraph;
        }
        const Line& line = _lines[index];
        if (line.advance <= maxWidth || paragraph >= shown->paragraphs.size()) {
            continue;
        }
        // Whole clusters: the last cursor position at or before the first character past the limit
        // (at least the first cluster), found with some text after it for context.
        const size_t start = static_cast<size_t>(line.line->start_index);
        const size_t end = start + static_cast<size_t>(line.line->length);
        const size_t past = offsetPastWidth(text, line.line, maxWidth);
        const char* context = text + past;
        for (int i = 0; i < 16 && context < text + end; ++i) {
            context = g_utf8_next_char(context);
        }
        const std::vector<size_t> positions =
            cursorPositions(text + start, static_cast<size_t>(context - text) - start);
        size_t kept = positions.size() > 1 ? positions[1] : 0;
        for (const size_t position : positions) {
            if (position + start <= past) {
                kept = std::max(kept, position);
            }
        }
        cuts.emplace_back(paragraph, start + kept - shown->paragraphs[paragraph].start);
    }
    if (cuts.empty()) {
        return;
    }
    _cutAcross = true;
    *shown = shownWithParagraphsCut(_marks.text(), *shown, cuts);
    layOut(shown, std::numeric_limits<size_t>::max());
}

void DeviceTextLayout::keepLinesWithin(float maxHeight)
{
    size_t kept = 0;
    while (kept < _lines.size()
           && (kept == 0 || maxHeight <= 0.0f || _lines[kept].top + _lines[kept].height <= maxHeight + kFitTolerance)) {
        _width = std::max(_width, _lines[kept].width);
        _height = _lines[kept].top + _lines[kept].height;
        ++kept;
    }
    _cut = _cut || kept < _lines.size();
    _lines.resize(kept);
}

void DeviceTextLayout::draw(cairo_t* cairo, float x, float y, float boxWidth, TextHorizontalAlign align,
                            const TextColor& color, float strokeWidth) const
{
    cairo_set_source_rgba(cairo, color.r, color.g, color.b, color.a);
    for (const Line& line : _lines) {
        drawLine(cairo, line, lineX(line, x, boxWidth, align), y + line.baseline, strokeWidth);
    }
}

float DeviceTextLayout::lineX(const Line& line, float x, float boxWidth, TextHorizontalAlign align)
{
    const float spare = boxWidth - line.width;
    const float shift = align == TextHorizontalAlign::Right    ? spare
                        : align == TextHorizontalAlign::Center ? spare / 2.0f
                                                               : 0.0f;
    return x + shift - line.left;
}

void DeviceTextLayout::inkExtents(float x, float y, float boxWidth, TextHorizontalAlign align, float extents[4]) const
{
    bool any = false;
    for (const Line& line : _lines) {
        PangoRectangle ink;
        pango_layout_line_get_extents(line.line, &ink, nullptr);
        if (ink.width <= 0 || ink.height <= 0) {
            continue;
        }
        const float left = lineX(line, x, boxWidth, align) + pixels(ink.x);
        const float top = y + line.baseline + pixels(ink.y);
        const float right = left + pixels(ink.width);
        const float bottom = top + pixels(ink.height);
        extents[0] = any ? std::min(extents[0], left) : left;
        extents[1] = any ? std::min(extents[1], top) : top;
        extents[2] = any ? std::max(extents[2], right) : right;
        extents[3] = any ? std::max(extents[3], bottom) : bottom;
        any = true;
    }
    if (!any) {
        std::fill(extents, extents + 4, 0.0f);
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

size_t DeviceTextLayout::shownOffset(size_t offset) const
{
    offset = _marks.toKept(offset);
    if (_paragraphs.empty()) {
        return std::min(offset, _shown.size());
    }
    auto paragraph = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), offset,
                                      [](size_t at, const ShownParagraph& p) { return at < p.sourceStart; });
    if (paragraph == _paragraphs.begin()) {
        return 0;
    }
    --paragraph;
    return paragraph->start + std::min(offset - paragraph->sourceStart, paragraph->end - paragraph->start);
}

size_t DeviceTextLayout::textOffset(size_t shownOffset) const
{
    if (_paragraphs.empty()) {
        return _marks.toWhole(shownOffset);
    }
    auto paragraph = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), shownOffset,
                                      [](size_t at, const ShownParagraph& p) { return at < p.start; });
    if (paragraph == _paragraphs.begin()) {
        return 0;
    }
    --paragraph;
    return _marks.toWhole(paragraph->sourceStart + std::min(shownOffset, paragraph->end) - paragraph->start);
}

size_t DeviceTextLayout::lineAt(size_t offset) const
{
    if (_lines.empty()) {
        return 0;
    }
    offset = shownOffset(offset);
    const auto after = std::upper_bound(_lines.begin() + 1, _lines.end(), offset, [](size_t at, const Line& line) {
        return at < static_cast<size_t>(line.line->start_index);
    });
    return static_cast<size_t>(after - _lines.begin()) - 1;
}

CaretPlaces& DeviceTextLayout::carets() const
{
    if (!_carets) {
        std::vector<const PangoLayoutLine*> lines;
        for (const Line& line : _lines) {
            lines.push_back(line.line);
        }
        _carets = std::make_unique<CaretPlaces>(_layout, std::move(lines));
    }
    return *_carets;
}

float DeviceTextLayout::caretX(size_t offset) const
{
    if (!_layout || _lines.empty()) {
        return 0.0f;
    }
    return pixels(carets().strongX(lineAt(offset), static_cast<int>(shownOffset(offset))));
}

size_t DeviceTextLayout::movedCaret(size_t offset, int direction) const
{
    if (!_layout || _lines.empty()) {
        return offset;
    }
    const int index =
        carets().move(lineAt(offset), static_cast<int>(shownOffset(offset)), direction < 0 ? -1 : 1);
    if (index < 0 || index == G_MAXINT) {
        return offset;
    }
    const size_t moved = textOffset(static_cast<size_t>(index));
    return movesTheWay(offset, moved, direction) ? moved : logicalStep(offset, direction);
}

bool DeviceTextLayout::movesTheWay(size_t from, size_t to, int direction) const
{
    // Pango may send a caret beside word joiners and marks at a line's start to the line's other end
    // (and back again); within a line a step never goes against its direction.
    if (lineAt(from) != lineAt(to)) {
        return true;
    }
    const float before = caretX(from);
    const float after = caretX(to);
    return direction < 0 ? after <= before : after >= before;
}

size_t DeviceTextLayout::logicalStep(size_t offset, int direction) const
{
    // The next cluster the way the text at the caret reads, unless that goes against the direction.
    const size_t line = lineAt(offset);
    const bool rightToLeft = carets().levelAt(line, static_cast<int>(shownOffset(offset))) % 2 != 0;
    const bool backwards = (direction < 0) != rightToLeft;
    const std::string& kept = _marks.text();
    const size_t at = _marks.toKept(offset);
    const size_t step = _marks.toWhole(backwards ? previousCursorPosition(kept, at) : nextCursorPosition(kept, at));
    if (step == offset || lineAt(step) != line || isAtOrPastCut(step) != isAtOrPastCut(offset)
        || !movesTheWay(offset, step, direction)) {
        return offset;
    }
    return step;
}

bool DeviceTextLayout::isAtOrPastCut(size_t offset) const
{
    const size_t kept = _marks.toKept(offset);
    auto paragraph = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), kept,
                                      [](size_t at, const ShownParagraph& p) { return at < p.sourceStart; });
    if (paragraph == _paragraphs.begin()) {
        return false;
    }
    --paragraph;
    return paragraph->cut && kept - paragraph->sourceStart >= paragraph->end - paragraph->start;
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
    pango_layout_line_get_x_ranges(line.line, static_cast<int>(shownOffset(from)), static_cast<int>(shownOffset(to)),
                                   &ranges, &count);
    for (int i = 0; i < count; ++i) {
        const float start = pixels(ranges[2 * i]) - line.origin;
        const float end = pixels(ranges[2 * i + 1]) - line.origin;
        *left = i == 0 ? start : std::min(*left, start);
        *right = i == 0 ? end : std::max(*right, end);
    }
    g_free(ranges);
}

size_t DeviceTextLayout::previousCursorPosition(const std::string& text, size_t offset)
{
    offset = std::min(offset, text.size());
    const size_t lineStart = offset == 0 ? 0 : text.rfind('\n', offset - 1);
    if (offset == 0 || lineStart == offset - 1) {
        return offset == 0 ? 0 : offset - 1;
    }
    // A cluster's context is a few characters before what its letter carries: a line's last clusters
    // need not its whole length.
    const size_t lineBegin = lineStart == std::string::npos ? 0 : lineStart + 1;
    const size_t carried = carriedRunStart(text, lineBegin, offset);
    const size_t start =
        characterStart(text, std::max(lineBegin, carried > kClusterContext ? carried - kClusterContext : 0));
    const std::vector<size_t> positions = boundedCursorPositions(text, start, offset);
    // The offset itself is the last position; the one before it starts the cluster.
    return start + positions[positions.size() - 2];
}

size_t DeviceTextLayout::nextCursorPosition(const std::string& text, size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == text.size() || text[offset] == '\n') {
        return std::min(offset + 1, text.size());
    }
    const size_t lineEnd = std::min(text.find('\n', offset), text.size());
    const size_t carried = carriedRunEnd(text, g_utf8_next_char(text.data() + offset) - text.data(), lineEnd);
    const size_t end = characterStart(text, std::min(lineEnd, carried + kClusterContext));
    return offset + boundedCursorPositions(text, offset, end)[1];
}

} // namespace qf
