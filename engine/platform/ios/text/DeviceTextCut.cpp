#include "platform/ios/text/DeviceTextCut.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qf {

namespace {

// A paragraph with a word longer than this many characters gets item boundaries at its lines' starts,
// found a window of the paragraph at a time; the first window holds this many characters.
constexpr size_t kLongWord = 256;
constexpr size_t kWindow = 512;
// A window's line ends as it does in the whole paragraph when it is not one of the window's last two
// lines, or when this many characters follow it in the window: shaping, clusters and line-break rules
// look only at the characters near a place (a letter carries at most 32 marks).
constexpr size_t kContext = 40;
// After the first, a window holds about this many lines of the size the last had, and the context.
constexpr size_t kWindowLines = 3;

size_t grown(size_t value, double factor)
{
    const double limit = static_cast<double>(std::numeric_limits<size_t>::max() / 2);
    return static_cast<size_t>(std::min(static_cast<double>(value) * factor, limit));
}

// Of the text from at to end, the bytes before its tab after the first tabs ones; all of them when
// it has no more.
size_t bytesBeforeTab(const std::string& text, size_t at, size_t end, size_t tabs)
{
    size_t from = at;
    for (size_t found = 0; from < end; ++found, ++from) {
        const void* tab = std::memchr(text.data() + from, '\t', end - from);
        if (!tab) {
            break;
        }
        from = static_cast<size_t>(static_cast<const char*>(tab) - text.data());
        if (found == tabs) {
            return from - at;
        }
    }
    return end - at;
}

void appendParagraph(ShownText* shown, const std::string& text, size_t sourceStart, size_t length, bool cut)
{
    if (!shown->paragraphs.empty()) {
        shown->text += '\n';
    }
    const size_t start = shown->text.size();
    shown->text.append(text, sourceStart, length);
    shown->paragraphs.push_back({start, start + length, sourceStart, cut});
    shown->cut = shown->cut || cut;
}

// A paragraph's line-break attributes, one more than its characters: with each script's own rules
// (Thai's dictionary among them), or with Unicode's default rules alone.
std::vector<PangoLogAttr> breakAttributes(const char* paragraph, size_t length, size_t characters,
                                          PangoLanguage* language, bool scriptRules)
{
    std::vector<PangoLogAttr> attributes(characters + 1);
    if (scriptRules) {
        pango_get_log_attrs(paragraph, static_cast<int>(length), -1, language, attributes.data(),
                            static_cast<int>(attributes.size()));
    } else {
        pango_default_break(paragraph, static_cast<int>(length), nullptr, attributes.data(),
                            static_cast<int>(attributes.size()));
    }
    return attributes;
}

// Whether a paragraph holds a run of more than kLongWord characters with no place to break a line.
bool hasLongWord(const std::vector<PangoLogAttr>& attributes)
{
    size_t sinceBreak = 0;
    for (size_t i = 0; i + 1 < attributes.size(); ++i) {
        sinceBreak = attributes[i].is_line_break ? 0 : sinceBreak + 1;
        if (sinceBreak > kLongWord) {
            return true;
        }
    }
    return false;
}

// Leaves out the line starts (byte offsets, in order) where only a script's own rules allow a break.
// Those rules see the text an item at a time, and find no break at an item's edge: a boundary there
// would take the break away, and the line would end a word earlier. Such a line stays in the item of
// the line before it.
void leaveOutScriptOnlyBreaks(const char* paragraph, size_t length, const std::vector<PangoLogAttr>& scriptBreaks,
                           std::vector<size_t>* starts)
{
    const std::vector<PangoLogAttr> defaultBreaks =
        breakAttributes(paragraph, length, scriptBreaks.size() - 1, nullptr, false);
    size_t character = 0;
    const char* at = paragraph;
    const auto lost = [&](size_t start) {
        for (; at < paragraph + start; at = g_utf8_next_char(at)) {
            ++character;
        }
        return scriptBreaks[character].is_line_break && !defaultBreaks[character].is_line_break;
    };
    starts->erase(std::remove_if(starts->begin(), starts->end(), lost), starts->end());
}

size_t characterCount(const char* text, size_t bytes)
{
    return static_cast<size_t>(g_utf8_strlen(text, static_cast<gssize>(bytes)));
}

// Of a window laid out with lineCount lines, the index of the last line whose start can be trusted as
// a line start of the whole paragraph (see kContext); 0 when none can.
int lastTrustedLineStart(PangoLayout* window, const char* text, size_t length, int lineCount)
{
    for (int index = lineCount - 1; index > 0; --index) {
        const auto start = static_cast<size_t>(pango_layout_get_line_readonly(window, index)->start_index);
        if (index <= lineCount - 2 || characterCount(text + start, length - start) >= kContext) {
            return index;
        }
    }
    return 0;
}

// Byte offsets from a paragraph's start where the layout's lines start, the first line's excepted,
// for lineLimit lines at most; the second result is the length kept when the paragraph has more (the
// start of the line after them), else npos. A window of the paragraph from a line start is
// laid out alone and its trusted line starts kept; the next window starts at the last of them. Pango
// reshapes the rest of an item for every line it fills, so a window holds a few lines and the context
// after them; one too short for a trusted line grows.
std::pair<std::vector<size_t>, size_t> lineStarts(PangoLayout* scratch, const char* paragraph, size_t length,
                                                  size_t lineLimit)
{
    std::vector<size_t> starts;
    size_t start = 0;
    size_t window = kWindow;
    while (start < length) {
        if (starts.size() >= lineLimit) {
            const size_t kept = starts[lineLimit - 1];
            starts.resize(lineLimit - 1);
            return {std::move(starts), kept};
        }
        const char* from = paragraph + start;
        const char* end = paragraph + length;
        const char* windowEnd = from;
        for (size_t i = 0; i < window && windowEnd < end; ++i) {
            windowEnd = g_utf8_next_char(windowEnd);
        }
        if (windowEnd >= end) {
            break;
        }
        const auto windowLength = static_cast<size_t>(windowEnd - from);
        pango_layout_set_text(scratch, from, static_cast<int>(windowLength));
        const int lines = pango_layout_get_line_count(scratch);
        const int trusted = lastTrustedLineStart(scratch, from, windowLength, lines);
        if (trusted == 0) {
            window *= 2;
            continue;
        }
        for (int index = 1; index <= trusted; ++index) {
            starts.push_back(start + static_cast<size_t>(pango_layout_get_line_readonly(scratch, index)->start_index));
        }
        const auto progress = static_cast<size_t>(pango_layout_get_line_readonly(scratch, trusted)->start_index);
        window = kWindowLines * characterCount(from, progress) / static_cast<size_t>(trusted) + kContext;
        start += progress;
    }
    return {std::move(starts), std::string::npos};
}

} // namespace

std::pair<size_t, size_t> nextParagraphSeparator(const std::string& text, size_t at)
{
    for (size_t index = at; index < text.size(); ++index) {
        switch (text[index]) {
        case '\n':
            return {index, 1};
        case '\r':
            return {index, index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1};
        case '\xE2': // U+2029 is E2 80 A9
            if (text.compare(index, 3, "\xE2\x80\xA9") == 0) {
                return {index, 3};
            }
            break;
        default:
            break;
        }
    }
    return {std::string::npos, 0};
}

size_t characterStart(const std::string& text, size_t offset)
{
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        --offset;
    }
    return offset;
}

TextBudget TextBudget::unlimited()
{
    constexpr size_t kAll = std::numeric_limits<size_t>::max();
    return {kAll, kAll, kAll, kAll, kAll};
}

void TextBudget::grow(double factor)
{
    factor = std::max(factor, 2.0);
    paragraphBytes = grown(paragraphBytes, factor);
    totalBytes = grown(totalBytes, factor);
    paragraphs = grown(paragraphs, factor);
    lines = grown(lines, factor);
    tabs = grown(tabs, factor);
}

ShownText shownWithin(const std::string& text, const TextBudget& budget)
{
    ShownText shown;
    size_t at = 0;
    for (;;) {
        const auto [found, separator] = nextParagraphSeparator(text, at);
        const size_t end = found == std::string::npos ? text.size() : found;
        const size_t used = shown.text.size() + (shown.paragraphs.empty() ? 0 : 1);
        const size_t bytes = std::min(budget.paragraphBytes, budget.totalBytes > used ? budget.totalBytes - used : 0);
        const size_t room = std::min(bytes, bytesBeforeTab(text, at, std::min(end, at + bytes), budget.tabs));
        const bool cut = end - at > room;
        const size_t length = cut ? characterStart(text, at + room) - at : end - at;
        appendParagraph(&shown, text, at, length, cut);
        if (found == std::string::npos) {
            break;
        }
        at = found + separator;
        if (shown.paragraphs.size() >= budget.paragraphs || shown.text.size() >= budget.totalBytes) {
            shown.cut = true;
            shown.paragraphsLeftOut = true;
            break;
        }
    }
    return shown;
}

ShownText shownWithParagraphsCut(const std::string& text, const ShownText& shown,
                                 const std::vector<std::pair<size_t, size_t>>& cuts)
{
    ShownText result;
    result.cut = shown.cut;
    result.paragraphsLeftOut = shown.paragraphsLeftOut;
    for (size_t index = 0; index < shown.paragraphs.size(); ++index) {
        const ShownParagraph& paragraph = shown.paragraphs[index];
        size_t length = paragraph.end - paragraph.start;
        bool cut = paragraph.cut;
        for (const auto& [cutIndex, cutLength] : cuts) {
            if (cutIndex == index && cutLength < length) {
                length = characterStart(text, paragraph.sourceStart + cutLength) - paragraph.sourceStart;
                cut = true;
            }
        }
        appendParagraph(&result, text, paragraph.sourceStart, length, cut);
    }
    return result;
}

LongWordLines longWordLineStarts(PangoLayout* layout, const ShownText& shown, size_t lineLimit)
{
    LongWordLines found;
    PangoLanguage* language = pango_context_get_language(pango_layout_get_context(layout));
    PangoLayout* scratch = nullptr;
    for (size_t index = 0; index < shown.paragraphs.size(); ++index) {
        const ShownParagraph& paragraph = shown.paragraphs[index];
        const char* text = shown.text.data() + paragraph.start;
        const size_t length = paragraph.end - paragraph.start;
        const size_t characters = characterCount(text, length);
        if (characters <= kLongWord) {
            continue;
        }
        const std::vector<PangoLogAttr> breaks = breakAttributes(text, length, characters, language, true);
        if (!hasLongWord(breaks)) {
            continue;
        }
        if (!scratch) {
            scratch = pango_layout_copy(layout);
            pango_layout_set_attributes(scratch, nullptr);
        }
        auto [starts, kept] = lineStarts(scratch, text, length, std::max<size_t>(lineLimit, 1));
        leaveOutScriptOnlyBreaks(text, length, breaks, &starts);
        found.lineStarts.emplace_back(index, std::move(starts));
        if (kept != std::string::npos) {
            found.cuts.emplace_back(index, kept);
        }
    }
    if (scratch) {
        g_object_unref(scratch);
    }
    return found;
}

PangoAttrList* itemBoundaries(const ShownText& shown, const LongWordLines& lines)
{
    if (lines.lineStarts.empty()) {
        return nullptr;
    }
    PangoAttrList* list = pango_attr_list_new();
    for (const auto& [index, starts] : lines.lineStarts) {
        const ShownParagraph& paragraph = shown.paragraphs[index];
        // Each boundary starts an attribute that ends at the next one or at its paragraph's end.
        size_t from = paragraph.start;
        for (size_t at = 0; at <= starts.size(); ++at) {
            const size_t to = at < starts.size() ? paragraph.start + starts[at] : paragraph.end;
            if (to > from && to <= paragraph.end) {
                // Fallback is on already: the attribute only ends one item and starts another.
                PangoAttribute* attribute = pango_attr_fallback_new(TRUE);
                attribute->start_index = static_cast<guint>(from);
                attribute->end_index = static_cast<guint>(to);
                pango_attr_list_insert(list, attribute);
                from = to;
            }
        }
    }
    return list;
}

} // namespace qf
