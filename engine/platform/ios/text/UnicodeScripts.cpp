/*
 * Asks GLib for a character's general category first, and for its script only when that category
 * can need a glyph.
 */
#include "platform/ios/text/UnicodeScripts.h"

#include <glib.h>

namespace qf {

std::string drawnScriptCode(char32_t character)
{
    const auto unit = static_cast<gunichar>(character);
    const GUnicodeType type = g_unichar_type(unit);
    if (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_UNASSIGNED
        || type == G_UNICODE_SURROGATE) {
        return "";
    }
    const guint32 code = g_unicode_script_to_iso15924(g_unichar_get_script(unit));
    // Four ASCII letters packed highest byte first: 0x44657661 gives "Deva".
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

} // namespace qf
