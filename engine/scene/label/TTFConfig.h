#pragma once

#include <cstdint>
#include <string>

namespace qf {

// Which characters a TrueType atlas renders when it is created.
enum class GlyphCollection : uint8_t {
    DYNAMIC = 0, // rendered when a text needs them
    ASCII_PRINTABLE = 1,
    ASCII_LATIN1 = 2,
    CUSTOM = 3, // the characters of customGlyphs
};

// The TrueType configuration of a label. Plain value; customGlyphs is borrowed: whoever fills it
// keeps the text alive for as long as any copy of the configuration is used.
struct TTFConfig {
    std::string fontFilePath;
    const char* customGlyphs = nullptr; // UTF-8, zero-terminated
    float fontSize = 12.0f;
    int outlineSize = 0; // above 0 turns the outline effect on
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    bool distanceFieldEnabled = false;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;
};

} // namespace qf
