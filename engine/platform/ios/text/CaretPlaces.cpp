#include "platform/ios/text/CaretPlaces.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qf {

namespace {

// Every this many characters the text's index keeps a byte offset.
constexpr int kCheckpoint = 64;
constexpr long long kFarLeft = LLONG_MIN;
constexpr long long kFarRight = LLONG_MAX;

} // namespace

// A run of the line as shown: its bytes, its level, and where it and each of its glyphs start.
struct CaretPlaces::Run {
    const PangoGlyphItem* item = nullptr;
    int start = 0;
    int end = 0;
    int level = 0;
    long long left = 0;
    // Each glyph's left edge from the run's, then the run's width.
    std::vector<int> glyphLeft;

    long long right() const { return left + glyphLeft.back(); }
};

struct CaretPlaces::Line {
    int start = 0;
    int end = 0;
    bool rightToLeft = false;
    // The line's end is a place of its own (a wrapped line's end is the next line's start).
    bool endIsPlace = true;
    // The line's logical width, and its runs' (Pango's measure past every run).
    int width = 0;
    long long runsWidth = 0;
    std::vector<Run> runs;
    // Indices into runs in the text's order.
    std::vector<size_t> byStart;
};

CaretPlaces::CaretPlaces(PangoLayout* layout, std::vector<const PangoLayoutLine*> lines)
    : _layout(layout), _text(pango_layout_get_text(layout)), _lines(std::move(lines))
{
    int attributes = 0;
    _attributes = pango_layout_get_log_attrs_readonly(layout, &attributes);
    _characters = std::max(attributes - 1, 0);
    const auto length = static_cast<int>(std::strlen(_text));
    for (int character = 0, at = 0;; ++character) {
        if (character % kCheckpoint == 0) {
            _checkpoints.push_back(at);
        }
        if (at >= length) {
            break;
        }
        at = static_cast<int>(g_utf8_next_char(_text + at) - _text);
    }
    _geometry.resize(_lines.size());
}

CaretPlaces::~CaretPlaces() = default;

int CaretPlaces::characterAt(int index) const
{
    const auto checkpoint = std::upper_bound(_checkpoints.begin(), _checkpoints.end(), index) - 1;
    int character = static_cast<int>(checkpoint - _checkpoints.begin()) * kCheckpoint;
    for (int at = *checkpoint; at < index; ++character) {
        at = static_cast<int>(g_utf8_next_char(_text + at) - _text);
    }
    return character;
}

int CaretPlaces::offsetOf(int character) const
{
    int at = _checkpoints[static_cast<size_t>(character / kCheckpoint)];
    for (int step = 0; step < character % kCheckpoint; ++step) {
        at = static_cast<int>(g_utf8_next_char(_text + at) - _text);
    }
    return at;
}

int CaretPlaces::placeFrom(int character, int from, int to) const
{
    for (character = std::max(character, from); character < to; ++character) {
        if (_attributes[character].is_cursor_position) {
            return character;
        }
    }
    return to;
}

int CaretPlaces::placeUpTo(int character, int from, int to) const
{
    for (character = std::min(character, to - 1); character >= from; --character) {
        if (_attributes[character].is_cursor_position) {
            return character;
        }
    }
    return from - 1;
}

CaretPlaces::Line& CaretPlaces::lineGeometry(size_t index)
{
    std::unique_ptr<Line>& made = _geometry[index];
    if (made) {
        return *made;
    }
    made = std::make_unique<Line>();
    Line& line = *made;
    const PangoLayoutLine* source = _lines[index];
    line.start = source->start_index;
    line.end = source->start_index + source->length;
    line.rightToLeft = source->resolved_dir == PANGO_DIRECTION_RTL;
    line.endIsPlace = index + 1 >= _lines.size() || _lines[index + 1]->start_index != line.end;
    PangoRectangle logical;
    pango_layout_line_get_extents(const_cast<PangoLayoutLine*>(source), nullptr, &logical);
    line.width = logical.width;
    long long left = 0;
    for (const GSList* each = source->runs; each; each = each->next) {
        const auto* item = static_cast<const PangoGlyphItem*>(each->data);
        Run run;
        run.item = item;
        run.start = item->item->offset;
        run.end = item->item->offset + item->item->length;
        run.level = item->item->analysis.level;
        run.left = left;
        run.glyphLeft.resize(static_cast<size_t>(item->glyphs->num_glyphs) + 1);
        int x = 0;
        for (int glyph = 0; glyph < item->glyphs->num_glyphs; ++glyph) {
            run.glyphLeft[static_cast<size_t>(glyph)] = x;
            x += item->glyphs->glyphs[glyph].geometry.width;
        }
        run.glyphLeft.back() = x;
        left += x;
        line.runs.push_back(std::move(run));
    }
    line.runsWidth = left;
    for (size_t run = 0; run < line.runs.size(); ++run) {
        line.byStart.push_back(run);
    }
    std::sort(line.byStart.begin(), line.byStart.end(),
              [&line](size_t a, size_t b) { return line.runs[a].start < line.runs[b].start; });
    return line;
}

const CaretPlaces::Run* CaretPlaces::runHolding(const Line& line, int index) const
{
    const auto after = std::upper_bound(line.byStart.begin(), line.byStart.end(), index,
                                        [&line](int at, size_t run) { return at < line.runs[run].start; });
    if (after == line.byStart.begin()) {
        return nullptr;
    }
    const Run& run = line.runs[*(after - 1)];
    return index < run.end ? &run : nullptr;
}

int CaretPlaces::levelAt(size_t line, int index)
{
    const Run* run = runHolding(lineGeometry(line), index);
    return run ? run->level : 0;
}

int CaretPlaces::indexToX(const Line& line, int index, bool trailing)
{
    const Run* run = runHolding(line, index);
    if (!run) {
        return static_cast<int>(line.runsWidth);
    }
    // To the cluster's edge, as Pango goes.
    int character = characterAt(index);
    if (trailing) {
        while (index < line.end && character + 1 < _characters && !_attributes[character + 1].is_cursor_position) {
            ++character;
            index = static_cast<int>(g_utf8_next_char(_text + index) - _text);
        }
    } else {
        while (index > line.start && !_attributes[character].is_cursor_position) {
            --character;
            index = static_cast<int>(g_utf8_prev_char(_text + index) - _text);
        }
    }
    return static_cast<int>(run->left + glyphX(*run, index, trailing));
}

int CaretPlaces::glyphX(const Run& run, int index, bool trailing)
{
    const PangoGlyphString* glyphs = run.item->glyphs;
    const int count = glyphs->num_glyphs;
    const int* clusters = glyphs->log_clusters;
    const int relative = index - run.start;
    auto* analysis = const_cast<PangoAnalysis*>(&run.item->item->analysis);
    // The cluster holding the index and the one after it in the text's order, which Pango's measure
    // reads for the cluster's far edge: glyphs [first, last) of the run.
    int first = 0;
    int last = 0;
    int cluster = 0;
    bool found = false;
    if (count > 0 && run.level % 2 == 0) {
        const int end = static_cast<int>(std::upper_bound(clusters, clusters + count, relative) - clusters);
        if (end > 0) {
            cluster = clusters[end - 1];
            first = static_cast<int>(std::lower_bound(clusters, clusters + end, cluster) - clusters);
            last = end < count ? static_cast<int>(std::upper_bound(clusters + end, clusters + count, clusters[end]) - clusters)
                               : count;
            found = true;
        }
    } else if (count > 0) {
        // Right to left: clusters fall along the glyphs, the next cluster's glyphs before this one's.
        const int start = static_cast<int>(
            std::partition_point(clusters, clusters + count, [relative](int c) { return c > relative; }) - clusters);
        if (start < count) {
            cluster = clusters[start];
            last = static_cast<int>(
                std::partition_point(clusters + start, clusters + count, [cluster](int c) { return c >= cluster; }) -
                clusters);
            const int next = start > 0 ? clusters[start - 1] : cluster;
            first = start > 0 ? static_cast<int>(std::partition_point(clusters, clusters + start,
                                                                      [next](int c) { return c > next; }) -
                                                 clusters)
                              : start;
            found = true;
        }
    }
    int x = 0;
    const char* itemText = _text + run.start;
    const int itemLength = run.end - run.start;
    if (!found) {
        // An index before the run's first cluster (a cluster reaching over from the run before): the
        // whole run, as Pango measures it.
        pango_glyph_string_index_to_x_full(const_cast<PangoGlyphString*>(glyphs), itemText, itemLength, analysis,
                                           const_cast<PangoLogAttr*>(_attributes) + characterAt(run.start), relative,
                                           trailing, &x);
        return x;
    }
    std::vector<int> sliceClusters(static_cast<size_t>(last - first));
    for (int glyph = first; glyph < last; ++glyph) {
        sliceClusters[static_cast<size_t>(glyph - first)] = clusters[glyph] - cluster;
    }
    PangoGlyphString slice;
    slice.num_glyphs = last - first;
    slice.glyphs = glyphs->glyphs + first;
    slice.log_clusters = sliceClusters.data();
    slice.space = slice.num_glyphs;
    pango_glyph_string_index_to_x_full(&slice, itemText + cluster, itemLength - cluster, analysis,
                                       const_cast<PangoLogAttr*>(_attributes) + characterAt(run.start + cluster),
                                       relative - cluster, trailing, &x);
    return run.glyphLeft[static_cast<size_t>(first)] + x;
}

int CaretPlaces::strongX(size_t line, int index)
{
    return strongX(lineGeometry(line), index);
}

int CaretPlaces::strongX(Line& line, int index)
{
    // The trailing edge of the character before and the leading edge of the one after: Pango's rule
    // for which the strong cursor takes.
    int level1 = line.rightToLeft ? 1 : 0;
    int x1 = line.rightToLeft ? line.width : 0;
    if (index > line.start) {
        const auto previous = static_cast<int>(g_utf8_prev_char(_text + index) - _text);
        const Run* run = runHolding(line, previous);
        level1 = run ? run->level : 0;
        x1 = indexToX(line, previous, true);
    }
    int level2 = line.rightToLeft ? 1 : 0;
    int x2 = line.rightToLeft ? 0 : line.width;
    if (index < line.end) {
        const Run* run = runHolding(line, index);
        level2 = run ? run->level : 0;
        x2 = indexToX(line, index, false);
    }
    const bool rightToLeft1 = level1 % 2 != 0;
    const bool rightToLeft2 = level2 % 2 != 0;
    return rightToLeft1 == line.rightToLeft && (rightToLeft2 != rightToLeft1 || level1 < level2) ? x1 : x2;
}

bool CaretPlaces::isPlace(const Line& line, int index) const
{
    return index >= line.start && (index < line.end || (index == line.end && line.endIsPlace)) &&
           _attributes[characterAt(index)].is_cursor_position;
}

// The nearest place beyond a key one way (after it, or before it) among those offered.
struct CaretPlaces::Nearest {
    CaretPlaces& places;
    Line& line;
    Place key;
    bool afterKey;
    bool any = false;
    Place found{};

    void offer(const Place& place)
    {
        if ((afterKey ? key < place : place < key) && (!any || (afterKey ? place < found : found < place))) {
            found = place;
            any = true;
        }
    }
    void offerIndex(int index)
    {
        if (places.isPlace(line, index)) {
            offer({places.strongX(line, index), index});
        }
    }
    // A place's x is an edge of the cluster before it or after it, within that cluster's run: every
    // place is inside a run, at a run's ends, or at the line's.
    void offerEnds(int start, int end)
    {
        offerIndex(start);
        offerIndex(end);
    }
    bool result(Place* place) const
    {
        *place = found;
        return any;
    }
};

bool CaretPlaces::after(Line& line, Place key, Place* found)
{
    Nearest nearest{*this, line, key, true};
    nearest.offerEnds(line.start, line.end);
    auto run = std::partition_point(line.runs.begin(), line.runs.end(),
                                    [&key](const Run& each) { return each.right() < key.x; });
    for (; run != line.runs.end() && !(nearest.any && run->left > nearest.found.x); ++run) {
        nearest.offerEnds(run->start, run->end);
        Place inside;
        if (afterInside(line, *run, key, &inside)) {
            nearest.offer(inside);
        }
    }
    return nearest.result(found);
}

bool CaretPlaces::before(Line& line, Place key, Place* found)
{
    Nearest nearest{*this, line, key, false};
    nearest.offerEnds(line.start, line.end);
    auto run = std::partition_point(line.runs.begin(), line.runs.end(),
                                    [&key](const Run& each) { return each.left <= key.x; });
    while (run != line.runs.begin() && !(nearest.any && std::prev(run)->right() < nearest.found.x)) {
        --run;
        nearest.offerEnds(run->start, run->end);
        Place inside;
        if (beforeInside(line, *run, key, &inside)) {
            nearest.offer(inside);
        }
    }
    return nearest.result(found);
}

// The places strictly inside a run, as character indices [from, to). A place's x there is the leading
// edge of the cluster after it: it grows with the place's offset left to right and falls right to
// left, so each search below halves the run.
struct CaretPlaces::Inside {
    CaretPlaces& places;
    Line& line;
    int from;
    int to;

    Inside(CaretPlaces& owner, Line& inLine, const Run& run)
        : places(owner), line(inLine), from(owner.characterAt(run.start) + 1), to(owner.characterAt(run.end))
    {
    }

    Place at(int character) const
    {
        const int index = places.offsetOf(character);
        return Place{places.strongX(line, index), index};
    }

    // The first place (a character index, to for none) for which holds: false before it, true after.
    template <typename Holds>
    int firstWhere(Holds holds) const
    {
        int low = from;
        int high = to;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const int place = places.placeFrom(middle, from, to);
            if (place == to || holds(at(place))) {
                high = middle;
            } else {
                low = place + 1;
            }
        }
        return places.placeFrom(low, from, to);
    }

    int lastBefore(int character) const { return places.placeUpTo(character - 1, from, to); }
    int firstFrom(int character) const { return places.placeFrom(character, from, to); }
};

bool CaretPlaces::afterInside(Line& line, const Run& run, Place key, Place* found)
{
    const Inside inside(*this, line, run);
    if (inside.from >= inside.to) {
        return false;
    }
    if (run.level % 2 == 0) {
        const int first = inside.firstWhere([&key](const Place& place) { return key < place; });
        if (first < inside.to) {
            *found = inside.at(first);
        }
        return first < inside.to;
    }
    // The places at the key's x come after those right of it; one of them after the key's offset is
    // the nearest, else the last place right of the key's x (the first at that x).
    const int atOrLeft = inside.firstWhere([&key](const Place& place) { return place.x <= key.x; });
    const int afterKey = key.index < run.start ? inside.from : key.index >= run.end ? inside.to
                                                                                      : characterAt(key.index) + 1;
    const int tie = inside.firstFrom(std::max(atOrLeft, afterKey));
    if (tie < inside.to && inside.at(tie).x == key.x) {
        *found = inside.at(tie);
        return true;
    }
    const int lastRight = inside.lastBefore(atOrLeft);
    if (lastRight < inside.from) {
        return false;
    }
    const long long x = inside.at(lastRight).x;
    *found = inside.at(inside.firstWhere([x](const Place& place) { return place.x <= x; }));
    return true;
}

bool CaretPlaces::beforeInside(Line& line, const Run& run, Place key, Place* found)
{
    const Inside inside(*this, line, run);
    if (inside.from >= inside.to) {
        return false;
    }
    if (run.level % 2 == 0) {
        const int last = inside.lastBefore(inside.firstWhere([&key](const Place& place) { return !(place < key); }));
        if (last >= inside.from) {
            *found = inside.at(last);
        }
        return last >= inside.from;
    }
    // The places at the key's x come just before those left of it; the last of them before the key's
    // offset is the nearest, else the first place left of the key's x (the last at that x).
    const int left = inside.firstWhere([&key](const Place& place) { return place.x < key.x; });
    const int beforeKey = key.index <= run.start ? inside.from : key.index > run.end ? inside.to
                                                                                     : characterAt(key.index);
    const int tie = inside.lastBefore(std::min(left, beforeKey));
    if (tie >= inside.from && inside.at(tie).x == key.x) {
        *found = inside.at(tie);
        return true;
    }
    if (left >= inside.to) {
        return false;
    }
    const long long x = inside.at(left).x;
    *found = inside.at(inside.lastBefore(inside.firstWhere([x](const Place& place) { return place.x < x; })));
    return true;
}

int CaretPlaces::move(size_t lineIndex, int index, int direction)
{
    Line& line = lineGeometry(lineIndex);
    const int at = std::clamp(index, line.start, line.end);
    const bool towardsStart = (direction < 0) != line.rightToLeft;
    if (at == (towardsStart ? line.start : line.end)) {
        return leaveLine(lineIndex, towardsStart, at, direction);
    }
    const long long x = strongX(line, at);
    Place found;
    // With none further that way Pango's move answers the line's end (its rank, gone below 0, compares
    // as unsigned) either way.
    if (direction > 0) {
        return after(line, {x, INT_MAX}, &found) ? found.index : line.end;
    }
    return before(line, {x, INT_MIN}, &found) ? found.index : line.end;
}

int CaretPlaces::leaveLine(size_t lineIndex, bool offStart, int at, int direction)
{
    if (offStart && lineIndex == 0) {
        return -1;
    }
    if (!offStart && lineIndex + 1 >= _lines.size()) {
        return G_MAXINT;
    }
    Line& other = lineGeometry(offStart ? lineIndex - 1 : lineIndex + 1);
    // Leaving a right-to-left line the way its text runs (its start going right, its end going left):
    // the other line's end.
    if ((direction > 0) == offStart) {
        return other.end;
    }
    // Crossing a paragraph's end counts as a place of its own.
    const bool paragraphBoundary = offStart ? other.end != at : other.start != at;
    Place found;
    if (offStart) {
        if (paragraphBoundary) {
            return other.end;
        }
        return before(other, {kFarRight, INT_MAX}, &found) ? found.index : other.end;
    }
    if (!after(other, {kFarLeft, INT_MIN}, &found)) {
        return other.end;
    }
    if (paragraphBoundary) {
        return found.index;
    }
    // From a wrapped line's end, whose offset starts the next line, the place after that start.
    const Place first = found;
    return after(other, first, &found) ? found.index : other.end;
}

} // namespace qf
