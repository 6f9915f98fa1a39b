#include "platform/ios/text/CarriedMarks.h"

#include "platform/ios/text/TextCharacters.h"

#include <glib.h>

#include <algorithm>
#include <iterator>

namespace qf {

// A tab takes room; a line feed starts a line.
bool CarriedMarks::isCarried(uint32_t character)
{
    if (character == '\t' || character == '\n') {
        return false;
    }
    switch (g_unichar_type(character)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_CONTROL:
        return true;
    default:
        break;
    }
    // Unassigned code points that are ignorable by default: fonts draw nothing for them, so they stack
    // on a letter as marks do.
    return g_unichar_type(character) == G_UNICODE_UNASSIGNED && isDefaultIgnorable(character);
}

namespace {

// Unicode's Bidi_Control characters: the Arabic letter mark, the left-to-right and right-to-left
// marks, the embeddings, overrides and their end, the isolates and their end.
bool isBidiControl(uint32_t character)
{
    return character == 0x061C || character == 0x200E || character == 0x200F
           || (character >= 0x202A && character <= 0x202E) || (character >= 0x2066 && character <= 0x2069);
}

bool isMark(uint32_t character)
{
    const GUnicodeType type = g_unichar_type(character);
    return type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK || type == G_UNICODE_ENCLOSING_MARK;
}

} // namespace

std::string LeftOutCharacters::describe() const
{
    const struct {
        size_t count;
        const char* what;
    } kinds[] = {{marks, "combining marks"}, {bidiControls, "bidi controls"}, {others, "format or control characters"}};
    std::string text;
    for (const auto& kind : kinds) {
        if (kind.count == 0) {
            continue;
        }
        text += (text.empty() ? "" : " and ") + std::to_string(kind.count) + " " + kind.what;
    }
    return text;
}

void CarriedMarks::assign(const std::string& text)
{
    _text.clear();
    _gaps.clear();
    _leftOut = LeftOutCharacters();
    size_t carried = 0;
    size_t kept = 0;
    for (size_t at = 0; at < text.size();) {
        const gunichar character =
            g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
        const bool valid = character != static_cast<gunichar>(-1) && character != static_cast<gunichar>(-2);
        const size_t length = valid ? static_cast<size_t>(g_utf8_next_char(text.data() + at) - (text.data() + at)) : 1;
        carried = valid && isCarried(character) ? carried + 1 : 0;
        // A NUL would end the text for Pango: it is left out wherever it stands, as the nothing it shows.
        const bool nul = text[at] == '\0';
        if (carried <= kMaxCarried && !nul) {
            at += length;
            continue;
        }
        // The bytes before this character are kept, as they stand.
        _text.append(text, kept, at - kept);
        if (_gaps.empty() || _gaps.back().whole + _gaps.back().length != at) {
            _gaps.push_back({at, _text.size(), 0});
        }
        _gaps.back().length += length;
        if (!nul) {
            ++(isMark(character) ? _leftOut.marks : isBidiControl(character) ? _leftOut.bidiControls : _leftOut.others);
        }
        at += length;
        kept = at;
    }
    if (_gaps.empty()) {
        _text = text;
    } else {
        _text.append(text, kept, std::string::npos);
    }
}

size_t CarriedMarks::toKept(size_t offset) const
{
    const auto after = std::upper_bound(_gaps.begin(), _gaps.end(), offset,
                                        [](size_t at, const Gap& gap) { return at < gap.whole; });
    if (after == _gaps.begin()) {
        return offset;
    }
    const Gap& gap = *std::prev(after);
    return offset < gap.whole + gap.length ? gap.kept : gap.kept + (offset - gap.whole - gap.length);
}

size_t CarriedMarks::toWhole(size_t offset) const
{
    const auto after = std::upper_bound(_gaps.begin(), _gaps.end(), offset,
                                        [](size_t at, const Gap& gap) { return at < gap.kept; });
    if (after == _gaps.begin()) {
        return offset;
    }
    const Gap& gap = *std::prev(after);
    return gap.whole + gap.length + (offset - gap.kept);
}

} // namespace qf
