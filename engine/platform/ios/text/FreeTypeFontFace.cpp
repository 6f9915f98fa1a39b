/*
 * Opens a font held in memory through FreeType and turns its characters into metrics, kerning,
 * 8-bit coverage and stroked borders. openMemory checks the table directory first, then takes the
 * shared library and wraps the new face in a FreeTypeFontFace. Glyph calls on a face share its one
 * glyph slot, so each load replaces what the last one left there. The size and the character map
 * set beforehand decide what those calls return, and renderOutline also needs setStroker to have
 * succeeded. Sizes and boxes are in 26.6 units, 64 to the pixel, and shifting right by 6 gives
 * whole pixels.
 */
#include "platform/ios/text/FontFace.h"

#include "core/base/Log.h"
#include "core/files/AssetLoad.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cstring>

namespace qf {

namespace {

// FT_LOAD_RENDER makes FT_Load_Char leave a finished bitmap in the slot, so renderGlyph needs no
// separate render call.
constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;

// The library of the process; each face holds it too, so that ending it never pulls it from under one.
struct Library {
    FT_Library handle = nullptr;

    Library() = default;
    // A copy would call FT_Done_FreeType twice on one handle.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        if (handle) {
            FT_Done_FreeType(handle);
        }
    }
};

// Returned by reference, so that acquireLibrary can fill the pointer and shutdownLibrary can empty
// it. Empty means not started.
std::shared_ptr<Library>& processLibrary()
{
    static std::shared_ptr<Library> library;
    return library;
}

std::shared_ptr<Library> acquireLibrary()
{
    std::shared_ptr<Library>& library = processLibrary();
    if (!library) {
        auto made = std::make_shared<Library>();
        if (FT_Init_FreeType(&made->handle) != 0) {
            // With a null handle the destructor skips FT_Done_FreeType. The shared pointer stays
            // empty as well, so the next call tries again.
            made->handle = nullptr;
            log("FontFace: FreeType could not be initialised");
            return nullptr;
        }
        library = made;
    }
    return library;
}

uint32_t readBigEndian32(const unsigned char* bytes)
{
    // Each byte is widened to unsigned before its shift: a byte of 0x80 or more shifted by 24 as
    // an int would reach the sign bit.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

uint16_t readBigEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// True unless the bytes are an sfnt file (TrueType, OpenType, a collection) whose table directory or a
// table of it lies past the end. FreeType opens such a file and fails only on the glyphs it cannot reach.
bool sfntTablesInside(const unsigned char* bytes, size_t size)
{
    if (size < 12) {
        return true; // too short for any font: FreeType refuses it itself
    }
    // Stays 0 for a single font, whose table directory opens the file. A collection gives the
    // offset of its first font instead, the one openMemory opens as face 0.
    uint64_t directory = 0;
    if (std::memcmp(bytes, "ttcf", 4) == 0) {
        // A collection's header needs 16 bytes to reach its first font offset; the count of fonts
        // at byte 8 must not be 0.
        if (size < 16 || readBigEndian32(bytes + 8) == 0) {
            return false;
        }
        directory = readBigEndian32(bytes + 12);
        // Room for the 12-byte directory header is needed before the version and the table count
        // are read from it.
        if (directory + 12 > size) {
            return false;
        }
    }
    const uint32_t version = readBigEndian32(bytes + directory);
    const bool sfnt = version == 0x00010000 || std::memcmp(bytes + directory, "true", 4) == 0
                      || std::memcmp(bytes + directory, "OTTO", 4) == 0 || std::memcmp(bytes + directory, "typ1", 4) == 0;
    if (!sfnt) {
        return true;
    }
    const uint16_t tables = readBigEndian16(bytes + directory + 4);
    const uint64_t records = directory + 12;
    // Each table record takes 16 bytes after the 12-byte header: 10 tables in a single font need
    // 12 + 160 = 172 bytes. The records must all be inside before the loop reads them.
    if (records + uint64_t(tables) * 16 > size) {
        return false;
    }
    for (uint16_t i = 0; i < tables; ++i) {
        const unsigned char* record = bytes + records + uint64_t(i) * 16;
        const uint64_t offset = readBigEndian32(record + 8);
        const uint64_t length = readBigEndian32(record + 12);
        // Both values come from 32-bit fields and are added as 64-bit ones, so a huge offset or
        // length cannot wrap round to a small sum.
        if (offset + length > size) {
            return false;
        }
    }
    return true;
}

// One open face with the stroker and scratch buffer it reuses between glyphs. It owns the FT_Face
// and shares the library.
class FreeTypeFontFace : public FontFace {
public:
    FreeTypeFontFace(std::shared_ptr<Library> library, FT_Face face) : _library(std::move(library)), _face(face) {}

    ~FreeTypeFontFace() override
    {
        // The stroker and the face go first, while _library still holds the library that made
        // them; members are released only after this body has run.
        if (_stroker) {
            FT_Stroker_Done(_stroker);
        }
        FT_Done_Face(_face);
    }

    bool selectCharmap(FontEncoding encoding) override
    {
        // Later lookups by character code go through the map chosen here. When the font has no
        // such map the call fails and the earlier choice stays.
        return FT_Select_Charmap(_face, static_cast<FT_Encoding>(encoding)) == 0;
    }

    std::vector<FontEncoding> getCharmapEncodings() const override
    {
        std::vector<FontEncoding> encodings;
        for (FT_Int i = 0; i < _face->num_charmaps; ++i) {
            encodings.push_back(static_cast<FontEncoding>(_face->charmaps[i]->encoding));
        }
        return encodings;
    }

    // At 72 dots per inch a point is a pixel, so a size of 1536 (24 × 64) gives 24 pixels per em,
    // across and down.
    bool setCharSize(long size) override { return FT_Set_Char_Size(_face, size, size, 72, 72) == 0; }

    int getLineHeight() const override { return static_cast<int>(_face->size->metrics.height >> 6); }

    int getAscender() const override { return static_cast<int>(_face->size->metrics.ascender >> 6); }

    bool hasKerning() const override { return FT_HAS_KERNING(_face); }

    int getKerning(uint32_t left, uint32_t right) const override
    {
        const FT_UInt leftGlyph = FT_Get_Char_Index(_face, left);
        const FT_UInt rightGlyph = FT_Get_Char_Index(_face, right);
        // Glyph index 0 is FreeType's answer for a code missing from the map, so such a pair gets
        // no kerning.
        if (leftGlyph == 0 || rightGlyph == 0) {
            return 0;
        }
        FT_Vector kerning;
        if (FT_Get_Kerning(_face, leftGlyph, rightGlyph, FT_KERNING_DEFAULT, &kerning) != 0) {
            return 0;
        }
        // FT_KERNING_DEFAULT gives scaled, grid-fitted distances, so the shift loses nothing: -128
        // becomes -2, pulling the right glyph two pixels closer.
        return static_cast<int>(kerning.x >> 6);
    }

    bool hasGlyph(uint32_t code) const override { return FT_Get_Char_Index(_face, code) != 0; }

    bool renderGlyph(uint32_t code, Hinting hinting, GlyphMetrics* metrics, GlyphCoverage* coverage) override
    {
        const FT_Int32 flags = hinting == Hinting::NONE ? (kLoadFlags | FT_LOAD_NO_HINTING) : kLoadFlags;
        // A code without a glyph would draw the font's "missing" box.
        if (FT_Get_Char_Index(_face, code) == 0 || FT_Load_Char(_face, code, flags) != 0) {
            return false;
        }
        const FT_GlyphSlot slot = _face->glyph;
        // The shift rounds down, not towards zero: a bearing of 100 becomes 1 and one of -70
        // becomes -2.
        metrics->bearingX = static_cast<int>(slot->metrics.horiBearingX >> 6);
        metrics->bearingY = static_cast<int>(slot->metrics.horiBearingY >> 6);
        metrics->width = static_cast<int>(slot->metrics.width >> 6);
        metrics->height = static_cast<int>(slot->metrics.height >> 6);
        metrics->advance = static_cast<int>(slot->metrics.horiAdvance >> 6);
        // The metrics are already written here, even when packCoverage then refuses the bitmap and
        // the result is false.
        return packCoverage(slot->bitmap, coverage);
    }

    bool setStroker(long radius) override
    {
        // The stroker is made once and kept; later calls only change its radius.
        if (!_stroker && FT_Stroker_New(_library->handle, &_stroker) != 0) {
            _stroker = nullptr;
            return false;
        }
        FT_Stroker_Set(_stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        return true;
    }

    bool renderOutline(uint32_t code, GlyphOutline* outline) override
    {
        // FT_LOAD_NO_BITMAP keeps an embedded bitmap from being loaded in place of the outline
        // that the stroker needs.
        if (!_stroker || FT_Load_Char(_face, code, FT_LOAD_NO_BITMAP) != 0
            || _face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return false;
        }
        // A copy taken out of the slot, so stroking does not alter the face's own glyph. It has to
        // be freed here.
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(_face->glyph, &glyph) != 0) {
            return false;
        }
        bool rendered = false;
        // The false asks for the outside border and the true frees the unstroked glyph once it is
        // replaced. On failure the pointer still holds the old glyph, so the one FT_Done_Glyph
        // below suits both cases.
        if (FT_Glyph_StrokeBorder(&glyph, _stroker, false, true) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            rendered = rasterise(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, glyph, outline);
        }
        FT_Done_Glyph(glyph);
        return rendered;
    }

private:
    bool rasterise(FT_Outline* source, FT_Glyph glyph, GlyphOutline* outline)
    {
        FT_BBox box;
        // Grid fitting widens the box to whole pixels, so the shifts below are exact: x from -70
        // to 130 becomes -128 to 192, 5 pixels wide.
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
        const long width = (box.xMax - box.xMin) >> 6;
        const long rows = (box.yMax - box.yMin) >> 6;
        if (width < 0 || rows < 0 || width > kMaxGlyphSide || rows > kMaxGlyphSide) {
            log("FontFace: a stroked glyph of %ld × %ld pixels is too large", width, rows);
            return false;
        }
        outline->xMin = box.xMin;
        outline->yMin = box.yMin;
        outline->xMax = box.xMax;
        outline->yMax = box.yMax;
        outline->width = static_cast<int>(width);
        outline->rows = static_cast<int>(rows);
        // Starts as all zeros because the renderer writes only the spans the shape covers.
        outline->pixels.assign(static_cast<size_t>(width * rows), 0);
        // An empty box is a success with no pixels, and there is nothing to render.
        if (width == 0 || rows == 0) {
            return true;
        }
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.buffer = outline->pixels.data();
        target.width = static_cast<unsigned int>(width);
        target.rows = static_cast<unsigned int>(rows);
        // A positive pitch puts the top row first, and one equal to the width leaves no padding.
        target.pitch = static_cast<int>(width);
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        target.num_grays = 256;
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof(params));
        params.source = source;
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        // Moves the box's lower left corner to the origin, where the bitmap starts. The box stored
        // in outline keeps the values from before the move, so the caller can still place the
        // image.
        FT_Outline_Translate(source, -box.xMin, -box.yMin);
        return FT_Outline_Render(_library->handle, source, &params) == 0;
    }

    // The slot's bitmap as tightly packed 8-bit coverage: in place when it already is, else converted
    // into the face's scratch buffer (padded rows, bottom-up rows, one bit per pixel).
    bool packCoverage(const FT_Bitmap& bitmap, GlyphCoverage* coverage)
    {
        const int width = static_cast<int>(bitmap.width);
        const int rows = static_cast<int>(bitmap.rows);
        if (width > kMaxGlyphSide || rows > kMaxGlyphSide) {
            log("FontFace: a glyph of %d × %d pixels is too large", width, rows);
            return false;
        }
        coverage->width = width;
        coverage->rows = rows;
        // A glyph without pixels, such as a space, succeeds with a null pointer, so callers must
        // look at the size before reading.
        if (width == 0 || rows == 0 || !bitmap.buffer) {
            coverage->pixels = nullptr;
            return true;
        }
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256;
        if (gray && bitmap.pitch == width) {
            coverage->pixels = bitmap.buffer;
            return true;
        }
        // Gray and one-bit bitmaps are the only ones converted; another pixel mode, or gray with
        // other than 256 levels, is refused.
        if (!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            return false;
        }
        _scratch.resize(static_cast<size_t>(width) * rows);
        const int stride = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        for (int row = 0; row < rows; ++row) {
            // A negative pitch is read as rows stored bottom first: of 10 rows, output row 0 comes
            // from stored row 9.
            const int stored = bitmap.pitch < 0 ? rows - 1 - row : row;
            const unsigned char* source = bitmap.buffer + static_cast<size_t>(stored) * stride;
            unsigned char* target = _scratch.data() + static_cast<size_t>(row) * width;
            if (gray) {
                std::memcpy(target, source, static_cast<size_t>(width));
                continue;
            }
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20. Set
                // bits become full coverage.
                target[x] = (source[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
        coverage->pixels = _scratch.data();
        return true;
    }

    std::shared_ptr<Library> _library;
    FT_Face _face;
    FT_Stroker _stroker = nullptr;
    // Backs the coverage handed out by packCoverage after a conversion; the next conversion
    // overwrites it.
    std::vector<unsigned char> _scratch;
};

} // namespace

std::unique_ptr<FontFace> FontFace::openMemory(const unsigned char* bytes, size_t size)
{
    if (!bytes || size == 0) {
        reportAssetProblem("FontFace", "no font data");
        return nullptr;
    }
    // Has to come before FT_New_Memory_Face, which would accept a file with a table cut short.
    if (!sfntTablesInside(bytes, size)) {
        reportAssetProblem("FontFace", "the font data is truncated (%zu bytes)", size);
        return nullptr;
    }
    std::shared_ptr<Library> library = acquireLibrary();
    if (!library) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library->handle, bytes, static_cast<FT_Long>(size), 0, &face) != 0) {
        reportAssetProblem("FontFace", "the font data (%zu bytes) is not a font FreeType can read", size);
        return nullptr;
    }
    return std::make_unique<FreeTypeFontFace>(std::move(library), face);
}

void FontFace::shutdownLibrary()
{
    // Drops only the process's reference. Faces still open go on using their old library, even
    // after a later openMemory has started a new one.
    processLibrary().reset();
}

bool FontFace::isLibraryStarted()
{
    return processLibrary() != nullptr;
}

} // namespace qf
