#include "platform/ios/text/DeviceTextCut.h"

#include <algorithm>
#include <limits>

namespace qf {

namespace {

// A word longer than this many characters is split into items this long.
constexpr size_t kLongWord = 256;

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

// Byte offsets, inside one paragraph, where long words get an item boundary.
void addLongWordBoundaries(const char* paragraph, size_t length, size_t offset, PangoLanguage* language,
                           std::vector<size_t>* boundaries)
{
    const auto characters = static_cast<size_t>(g_utf8_strlen(paragraph, static_cast<gssize>(length)));
    if (characters <= kLongWord) {
        return;
    }
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(paragraph, static_cast<int>(length), -1, language, attributes.data(),
                        static_cast<int>(attributes.size()));
    size_t sinceBreak = 0;
    const char* at = paragraph;
    for (size_t i = 0; i < characters; ++i, at = g_utf8_next_char(at)) {
        if (attributes[i].is_line_break) {
            sinceBreak = 0;
        } else if (sinceBreak >= kLongWord && attributes[i].is_cursor_position) {
            boundaries->push_back(offset + static_cast<size_t>(at - paragraph));
            sinceBreak = 0;
        }
        ++sinceBreak;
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

PangoAttrList* itemBoundariesInLongWords(const std::string& text, PangoLanguage* language)
{
    std::vector<size_t> boundaries;
    bool inWords = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = text.find('\n', at);
        const size_t end = found == std::string::npos ? text.size() : found;
        if (end - at > kLongWord) {
            const size_t before = boundaries.size();
            addLongWordBoundaries(text.data() + at, end - at, at, language, &boundaries);
            inWords = inWords || boundaries.size() > before;
        }
        // Each boundary starts an attribute that ends at the next one or at its paragraph's end.
        boundaries.push_back(end);
        at = end + 1;
    }
    if (!inWords) {
        return nullptr;
    }
    PangoAttrList* list = pango_attr_list_new();
    size_t start = std::string::npos;
    for (const size_t boundary : boundaries) {
        if (start != std::string::npos && boundary > start) {
            // Fallback is on already: the attribute only ends one item and starts another.
            PangoAttribute* attribute = pango_attr_fallback_new(TRUE);
            attribute->start_index = static_cast<guint>(start);
            attribute->end_index = static_cast<guint>(boundary);
            pango_attr_list_insert(list, attribute);
        }
        start = boundary;
    }
    return list;
}

} // namespace qf
