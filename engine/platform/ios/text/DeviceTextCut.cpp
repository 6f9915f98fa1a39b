#include "platform/ios/text/DeviceTextCut.h"

#include <algorithm>
#include <limits>

namespace qf {

namespace {

// A paragraph with a word longer than this many characters gets item boundaries at its lines' starts,
// found this many characters at a time.
constexpr size_t kLongWord = 256;
constexpr size_t kWindow = 512;
constexpr size_t kMinWindow = 32;

size_t grown(size_t value)
{
    return value > std::numeric_limits<size_t>::max() / 2 ? std::numeric_limits<size_t>::max() : value * 2;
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

// Whether a paragraph holds a run of more than kLongWord characters with no place to break a line.
bool hasLongWord(const char* paragraph, size_t length, PangoLanguage* language)
{
    const auto characters = static_cast<size_t>(g_utf8_strlen(paragraph, static_cast<gssize>(length)));
    if (characters <= kLongWord) {
        return false;
    }
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(paragraph, static_cast<int>(length), -1, language, attributes.data(),
                        static_cast<int>(attributes.size()));
    size_t sinceBreak = 0;
    for (size_t i = 0; i < characters; ++i) {
        sinceBreak = attributes[i].is_line_break ? 0 : sinceBreak + 1;
        if (sinceBreak > kLongWord) {
            return true;
        }
    }
    return false;
}

// Byte offsets, inside one paragraph, where the layout's lines start. A window of the paragraph from
// a line start is laid out alone; its lines but the last two end as they do in the whole paragraph
// (a line's end depends only on the characters near it), so the next window starts at the second
// last. A window too short for three lines grows; one far longer shrinks.
void addLineStarts(PangoLayout* scratch, const char* paragraph, size_t length, size_t offset,
                   std::vector<size_t>* boundaries)
{
    size_t start = 0;
    size_t window = kWindow;
    while (start < length) {
        const char* from = paragraph + start;
        const char* end = paragraph + length;
        const char* windowEnd = from;
        for (size_t i = 0; i < window && windowEnd < end; ++i) {
            windowEnd = g_utf8_next_char(windowEnd);
        }
        if (windowEnd >= end) {
            return;
        }
        pango_layout_set_text(scratch, from, static_cast<int>(windowEnd - from));
        const int lines = pango_layout_get_line_count(scratch);
        if (lines < 3) {
            window *= 2;
            continue;
        }
        for (int index = 1; index < lines - 1; ++index) {
            const auto lineStart = static_cast<size_t>(pango_layout_get_line_readonly(scratch, index)->start_index);
            boundaries->push_back(offset + start + lineStart);
        }
        const auto progress = static_cast<size_t>(pango_layout_get_line_readonly(scratch, lines - 2)->start_index);
        // Pango's time for a window grows with its square: the next holds about eight lines of the
        // size these had.
        const auto perLine = static_cast<size_t>(g_utf8_strlen(from, static_cast<gssize>(progress)))
                             / static_cast<size_t>(lines - 2);
        window = std::min(kWindow, std::max(kMinWindow, 8 * perLine));
        start += progress;
    }
}

} // namespace

size_t characterStart(const std::string& text, size_t offset)
{
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        --offset;
    }
    return offset;
}

void TextBudget::grow()
{
    paragraphBytes = grown(paragraphBytes);
    totalBytes = grown(totalBytes);
    paragraphs = grown(paragraphs);
}

ShownText shownWithin(const std::string& text, const TextBudget& budget)
{
    ShownText shown;
    size_t at = 0;
    for (;;) {
        const size_t found = text.find('\n', at);
        const size_t end = found == std::string::npos ? text.size() : found;
        const size_t used = shown.text.size() + (shown.paragraphs.empty() ? 0 : 1);
        const size_t room = std::min(budget.paragraphBytes, budget.totalBytes > used ? budget.totalBytes - used : 0);
        const bool cut = end - at > room;
        const size_t length = cut ? characterStart(text, at + room) - at : end - at;
        appendParagraph(&shown, text, at, length, cut);
        if (found == std::string::npos) {
            break;
        }
        at = found + 1;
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

PangoAttrList* itemBoundariesAtLineStarts(PangoLayout* layout, const std::string& text)
{
    PangoLanguage* language = pango_context_get_language(pango_layout_get_context(layout));
    PangoLayout* scratch = nullptr;
    std::vector<size_t> boundaries;
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = text.find('\n', at);
        const size_t end = found == std::string::npos ? text.size() : found;
        if (hasLongWord(text.data() + at, end - at, language)) {
            if (!scratch) {
                scratch = pango_layout_copy(layout);
                pango_layout_set_attributes(scratch, nullptr);
            }
            boundaries.push_back(at);
            addLineStarts(scratch, text.data() + at, end - at, at, &boundaries);
            // Each boundary starts an attribute that ends at the next one or at its paragraph's end.
            boundaries.push_back(end);
        }
        at = end + 1;
    }
    if (!scratch) {
        return nullptr;
    }
    g_object_unref(scratch);
    PangoAttrList* list = pango_attr_list_new();
    for (size_t index = 0; index + 1 < boundaries.size(); ++index) {
        if (boundaries[index + 1] > boundaries[index]) {
            // Fallback is on already: the attribute only ends one item and starts another.
            PangoAttribute* attribute = pango_attr_fallback_new(TRUE);
            attribute->start_index = static_cast<guint>(boundaries[index]);
            attribute->end_index = static_cast<guint>(boundaries[index + 1]);
            pango_attr_list_insert(list, attribute);
        }
    }
    return list;
}

} // namespace qf
