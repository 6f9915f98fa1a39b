#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

// One character of a text, resolved once for every size: the face and glyph that draw it and its
// advance, all scaled to a font size of 1 (em units), so that laying out at another size is
// arithmetic only.
struct ShapedCharacter {
    enum Flags : uint8_t {
        Space = 1,       // white space: never drawn, hangs past the end of a wrapped line
        BreakAfter = 2,  // a line may end after it
        BreakBefore = 4, // a line may start with it
        Paragraph = 8,   // a forced line end; not part of any line
    };

    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    float advance = 0.0f;
    float kerningBefore = 0.0f; // against the previous character, when both share the face
    uint8_t flags = 0;
};

// Resolves every character against the primary face and, for characters it lacks, the installed
// fallbacks. Main thread only (it uses the shared font table).
std::vector<ShapedCharacter> shapeText(const std::u32string& text, FT_Face primary);

struct PlacedGlyph {
    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    float x = 0.0f; // pen position from the line's start, in pixels
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0.0f; // without trailing white space
    float ascent = 0.0f;
    float height = 0.0f; // ascent + descent + line gap
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0.0f;  // the widest line
    float height = 0.0f; // all lines
    float fontSize = 0.0f;
};

// Breaks the text into lines no wider than widthLimit (at white space and around ideographs, or
// between any two characters when a word alone is too wide) and keeps the lines that fit within
// heightLimit, the first line always. A font size below 1 lays nothing out.
TextLayout layoutText(const std::vector<ShapedCharacter>& text, FT_Face primary, float fontSize, float widthLimit,
                      float heightLimit);

} // namespace qf
