#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qf {

// The encoding of a character map, as its four-letter tag.
using FontEncoding = uint32_t;
constexpr FontEncoding kFontEncodingNone = 0;
constexpr FontEncoding kFontEncodingUnicode = 0x756E6963; // "unic"
constexpr FontEncoding kFontEncodingGB2312 = 0x67622020;  // "gb  "

// Pixels, from the loaded glyph's metrics (26.6 values shifted right by 6).
struct GlyphMetrics {
    int bearingX = 0;
    int bearingY = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
};

// 8-bit coverage, width × rows bytes, rows from the top, no padding. The pixels belong to the face and
// stay valid until it loads or renders another glyph.
struct GlyphCoverage {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int rows = 0;
};

// The stroked border of a glyph: 8-bit coverage (width × rows, rows from the top) and its grid-fitted
// box in 26.6 units.
struct GlyphOutline {
    std::vector<unsigned char> pixels;
    int width = 0;
    int rows = 0;
    long xMin = 0;
    long yMin = 0;
    long xMax = 0;
    long yMax = 0;
};

// The seam between the scene's TrueType fonts and the rasteriser (FreeType): one face of a font file
// held in memory, its character maps, size, metrics, kerning, glyph bitmaps and stroked outlines.
// Faces share one library per process; shutdownLibrary lets it go, and faces still open keep it alive
// until they close. Main thread only.
class FontFace {
public:
    // Coverage larger than this many pixels a side is refused (logged): no glyph of a label needs it.
    static constexpr int kMaxGlyphSide = 4096;

    enum class Hinting {
        NATIVE, // the font's own hinting, never the auto-hinter
        NONE,
    };

    // The first face of a font file's bytes, which are not copied and must outlive the face. Null
    // (logged) when the rasteriser cannot read them, or when a table of the file runs past its end (a
    // truncated file).
    static std::unique_ptr<FontFace> openMemory(const unsigned char* bytes, size_t size);
    // Lets the process's library go; the next openMemory starts a new one.
    static void shutdownLibrary();
    static bool isLibraryStarted();

    virtual ~FontFace() = default;

    virtual bool selectCharmap(FontEncoding encoding) = 0;
    // The encodings of the face's character maps, in the font's order.
    virtual std::vector<FontEncoding> getCharmapEncodings() const = 0;
    // The nominal size in 26.6 points at 72 dots per inch (so in 26.6 pixels); false when refused.
    virtual bool setCharSize(long size) = 0;
    // Of the current size, in pixels.
    virtual int getLineHeight() const = 0;
    virtual int getAscender() const = 0;
    virtual bool hasKerning() const = 0;
    // Horizontal kerning in pixels between the glyphs of two character codes of the selected map; 0 when
    // either has no glyph or the kerning cannot be read.
    virtual int getKerning(uint32_t left, uint32_t right) const = 0;
    // Whether the selected map has a glyph for code.
    virtual bool hasGlyph(uint32_t code) const = 0;
    // Loads and renders the glyph of code into coverage. False when the selected map has no glyph for
    // code, or it cannot be loaded or rendered.
    virtual bool renderGlyph(uint32_t code, Hinting hinting, GlyphMetrics* metrics, GlyphCoverage* coverage) = 0;
    // The stroke renderOutline draws: radius in 26.6 pixels, round caps and joins. False when the
    // stroker cannot be made.
    virtual bool setStroker(long radius) = 0;
    // Renders the outside border of code's outline, stroked as setStroker says. False without a stroker,
    // for a glyph without an outline, or when it cannot be stroked or rendered. An empty outline (a
    // space) gives an empty image.
    virtual bool renderOutline(uint32_t code, GlyphOutline* outline) = 0;
};

} // namespace qf
