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

void CarriedMarks::assign(const std::string& text)
{
    _text.clear();
    _gaps.clear();
    _leftOut = 0;
    size_t carried = 0;
    size_t kept = 0;
    for (size_t at = 0; at < text.size();) {
        const gunichar character =
            g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
        const bool valid = character != static_cast<gunichar>(-1) && character != static_cast<gunichar>(-2);
        const size_t length = valid ? static_cast<size_t>(g_utf8_next_char(text.data() + at) - (text.data() + at)) : 1;
        carried = valid && isCarried(character) ? carried + 1 : 0;
        if (carried <= kMaxCarried) {
            at += length;
            continue;
        }
        // The bytes before this character are kept, as they stand.
        _text.append(text, kept, at - kept);
        if (_gaps.empty() || _gaps.back().whole + _gaps.back().length != at) {
            _gaps.push_back({at, _text.size(), 0});
        }
        _gaps.back().length += length;
        ++_leftOut;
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
