#include "platform/ios/text/CaretWindow.h"

#include "platform/ios/text/DeviceTextFonts.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qf {

namespace {

// Characters on each side of the caret in the first window, and how many times more the next has.
constexpr size_t kFirstReach = 128;
constexpr size_t kGrowth = 4;
// Clusters, shaping and the order of a run may differ this near where a window cuts the line (a
// letter carries at most 32 marks): neither the caret nor where it goes may be so near a cut.
constexpr size_t kCutMargin = 48;

// The byte offset up to count characters from at towards limit.
size_t stepped(const char* text, size_t at, size_t limit, size_t count)
{
    for (size_t step = 0; step < count && at != limit; ++step) {
        at = static_cast<size_t>((at > limit ? g_utf8_prev_char(text + at) : g_utf8_next_char(text + at)) - text);
    }
    return at;
}

// The bidirectional level of each character between two byte offsets of a line's text, from its runs.
std::vector<int> levels(const PangoLayoutLine* line, const char* text, size_t from, size_t to)
{
    std::vector<size_t> starts;
    for (const char* at = text + from; at < text + to; at = g_utf8_next_char(at)) {
        starts.push_back(static_cast<size_t>(at - text));
    }
    std::vector<int> found(starts.size(), -1);
    for (const GSList* runs = line->runs; runs; runs = runs->next) {
        const PangoItem* item = static_cast<const PangoGlyphItem*>(runs->data)->item;
        const auto runStart = static_cast<size_t>(item->offset);
        const auto runEnd = runStart + static_cast<size_t>(item->length);
        const auto first = std::lower_bound(starts.begin(), starts.end(), runStart) - starts.begin();
        const auto last = std::lower_bound(starts.begin(), starts.end(), runEnd) - starts.begin();
        std::fill(found.begin() + first, found.begin() + last, static_cast<int>(item->analysis.level));
    }
    return found;
}

// A window of the line's text, from start to end (byte offsets into the layout's text), and its inner
// part: all but kCutMargin characters at each end where it cuts the line.
struct Window {
    size_t start = 0;
    size_t end = 0;
    size_t innerStart = 0;
    size_t innerEnd = 0;

    bool holdsInside(size_t at) const { return at >= innerStart && at <= innerEnd; }
};

// Where the window's own layout moves the caret (a byte offset into the layout's text), when that is
// where the whole line moves it: the caret and where it goes in the window's inner part, whose
// characters all have their levels in the line (near a cut, a neutral character may take another).
// A right-to-left run that goes on past a cut ends at it in the window: a move to its far end lands
// near the cut and is not trusted. False otherwise.
bool movedWithin(PangoLayout* layout, const PangoLayoutLine* line, const Window& window, size_t at, int direction,
                 size_t* moved)
{
    const char* text = pango_layout_get_text(layout);
    PangoLayout* alone = DeviceTextFonts::getInstance()->newLayout(static_cast<PangoDirection>(line->resolved_dir));
    if (!alone) {
        return false;
    }
    pango_layout_set_font_description(alone, pango_layout_get_font_description(layout));
    pango_layout_set_text(alone, text + window.start, static_cast<int>(window.end - window.start));
    int index = 0;
    int trailing = 0;
    pango_layout_move_cursor_visually(alone, TRUE, static_cast<int>(at - window.start), 0, direction, &index,
                                      &trailing);
    bool decided = index >= 0 && index != G_MAXINT;
    if (decided) {
        *moved = stepped(text, window.start + static_cast<size_t>(index), window.end, static_cast<size_t>(trailing));
        decided = window.holdsInside(at) && window.holdsInside(*moved)
                  && levels(pango_layout_get_line_readonly(alone, 0), pango_layout_get_text(alone),
                            window.innerStart - window.start, window.innerEnd - window.start)
                         == levels(line, text, window.innerStart, window.innerEnd);
    }
    g_object_unref(alone);
    return decided;
}

} // namespace

bool caretMovedInWindow(PangoLayout* layout, const PangoLayoutLine* previous, const PangoLayoutLine* line,
                        const PangoLayoutLine* next, int index, int direction, int* newIndex, int* newTrailing)
{
    const char* text = pango_layout_get_text(layout);
    const auto lineStart = static_cast<size_t>(line->start_index);
    const auto lineEnd = lineStart + static_cast<size_t>(line->length);
    const size_t at = std::clamp(static_cast<size_t>(std::max(index, 0)), lineStart, lineEnd);
    *newTrailing = 0;
    for (size_t reach = kFirstReach;; reach *= kGrowth) {
        Window window;
        window.start = stepped(text, at, lineStart, reach);
        window.end = stepped(text, at, lineEnd, reach);
        if (window.start == lineStart && window.end == lineEnd) {
            return false;
        }
        window.innerStart = window.start == lineStart ? lineStart : stepped(text, window.start, at, kCutMargin);
        window.innerEnd = window.end == lineEnd ? lineEnd : stepped(text, window.end, at, kCutMargin);
        // Leaving the line from its start goes to the line before, from its end to the line after
        // (Pango's paragraph boundaries): moving left, to that line's end; right, to its left edge.
        const bool towardsStart = (direction < 0) != (line->resolved_dir == PANGO_DIRECTION_RTL);
        if (at == (towardsStart ? lineStart : lineEnd)) {
            const PangoLayoutLine* other = at == lineStart ? previous : next;
            if (!other) {
                *newIndex = at == lineStart ? -1 : G_MAXINT;
            } else {
                const int otherEnd = other->start_index + other->length;
                *newIndex = direction < 0 || other->resolved_dir == PANGO_DIRECTION_RTL ? otherEnd : other->start_index;
            }
            return true;
        }
        size_t moved = at;
        if (movedWithin(layout, line, window, at, direction, &moved)) {
            *newIndex = static_cast<int>(moved);
            return true;
        }
    }
}

} // namespace qf
