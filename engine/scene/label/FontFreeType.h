#pragma once

#include "core/base/Data.h"
#include "core/math/Geometry.h"
#include "platform/ios/text/FontFace.h"
#include "scene/label/Font.h"
#include "scene/label/TTFConfig.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

// One rendered glyph: 8-bit coverage (two bytes a pixel, outline then glyph, for an outlined font),
// width × height pixels, rows from the top; its rectangle (origin = bearing x, −bearing y) and advance
// in pixels. pixels points into storage or into the font's face (valid until its next glyph).
struct RenderedGlyph {
    const unsigned char* pixels = nullptr;
    std::vector<unsigned char> storage;
    int width = 0;
    int height = 0;
    Rect rect;
    int advance = 0;
};

// A TrueType (or any FreeType-readable) font at one size in points, scaled by the content scale
// factor: renders single glyphs, optionally with an outline or as signed distance fields, copies them
// into font atlas pages and answers kerning. The file's bytes are read once per file name and shared
// by every font of that file. Made by FontAtlasCache; lives as long as the atlas made from it.
// Main thread only.
class FontFreeType : public Font {
public:
    static constexpr int DISTANCE_MAP_SPREAD = 3;

    // A font holding its initial reference (not autoreleased; its atlas takes it over), or null (logged)
    // when the file cannot be read or opened, has no usable character map, or the size is refused
    // (by FreeType, or because a line of its glyphs, with outline or distance-field margin, would not
    // fit the height of an atlas page).
    static FontFreeType* create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled, int outline);
    // Lets the rasteriser's library and the cached font bytes go; fonts still alive keep theirs.
    static void shutdownFreeType();

    ~FontFreeType() override;

    // The atlas of this font, made once: pre-rendered with the glyph collection's characters unless it
    // is DYNAMIC. This font gives up its initial reference to it.
    FontAtlas* createFontAtlas() override;
    void fillKernings(const std::u16string& text, std::vector<int>* kernings) const override;
    int getPairKerning(char16_t first, char16_t second) const;
    int getMaxHeight() const override { return _lineHeight; }
    int getAscender() const;

    FontEncoding getEncoding() const { return _encoding; }
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    // Pixels.
    float getOutlineSize() const { return _outlineSize; }
    const std::string& getFontName() const { return _fontName; }

    // Whether the font's selected character map has a glyph for code.
    bool hasGlyph(uint32_t code) const { return _face && _face->hasGlyph(code); }
    // Logs that a label's text holds a character this font has no glyph for (so it is not drawn): one
    // line for each font file and script in the process.
    void reportMissingGlyph(char32_t character) const;
    // False (glyph zero-sized, advance 0) when the glyph cannot be loaded or outlined.
    bool renderGlyph(uint32_t code, RenderedGlyph* glyph);
    // Writes the glyph (as a distance field, two-channel, or plain) into a 512-pixel-wide page at (x, y);
    // the caller keeps the glyph's footprint inside the page.
    void copyGlyphToPage(unsigned char* page, int x, int y, const RenderedGlyph& glyph) const;

private:
    FontFreeType(bool distanceFieldEnabled, int outline);
    bool loadFace(const std::string& fontPath, float fontSize);
    bool renderOutlinedGlyph(uint32_t code, RenderedGlyph* glyph);

    std::unique_ptr<FontFace> _face;
    FontEncoding _encoding = kFontEncodingUnicode;
    std::string _fontName;
    std::shared_ptr<const Data> _fontData;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;
    int _lineHeight = 0;
    FontAtlas* _fontAtlas = nullptr;
    GlyphCollection _usedGlyphs = GlyphCollection::ASCII_LATIN1;
    std::string _customGlyphs;
    // Kerning as the face answered it: of two ASCII units by first × 128 + second (INT_MIN until
    // asked), of other pairs of UTF-16 units by first << 16 | second.
    mutable std::vector<int> _smallPairKernings;
    mutable std::unordered_map<uint32_t, int> _pairKernings;
};

} // namespace qf
