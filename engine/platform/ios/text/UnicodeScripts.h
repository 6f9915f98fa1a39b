#pragma once

#include <string>

namespace qf {

// The ISO 15924 code of the script of a character a font draws ("Deva", "Hani", "Zyyy" for the
// common punctuation and symbols); empty for a character no font needs a glyph for (controls,
// format characters such as joiners and direction marks). Any thread.
std::string drawnScriptCode(char32_t character);

} // namespace qf
