#pragma once

// A minimal TrueType font written by the tests: glyph 0 is empty, every other glyph a filled box, and
// one character map (platform 3, the given encoding) maps each glyph's code to it. Enough for FreeType
// to load, size, render and outline the glyphs.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

// Box and advance in font units (1000 to the em; ascender 800, descender -200).
struct TestGlyph {
    uint32_t code = 0;
    int16_t left = 100;
    int16_t bottom = 0;
    int16_t right = 900;
    int16_t top = 800;
    uint16_t advance = 1000;
};

// Encoding ids of Microsoft's platform 3.
constexpr uint16_t kEncodingUnicodeBmp = 1;
constexpr uint16_t kEncodingPrc = 3; // GB2312

namespace fontwriter {

inline void u16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

inline void u32(std::string& out, uint32_t value)
{
    u16(out, value >> 16);
    u16(out, value & 0xFFFF);
}

inline void pad4(std::string& out)
{
    while (out.size() % 4 != 0) {
        out.push_back('\0');
    }
}

} // namespace fontwriter

inline std::string makeTrueTypeFont(const std::vector<TestGlyph>& glyphs, uint16_t encoding = kEncodingUnicodeBmp)
{
    using fontwriter::u16;
    using fontwriter::u32;
    const uint16_t glyphCount = static_cast<uint16_t>(glyphs.size() + 1);

    std::string glyf;
    std::string loca;
    u32(loca, 0);
    u32(loca, 0); // glyph 0: no outline
    for (const TestGlyph& glyph : glyphs) {
        u16(glyf, 1); // one contour
        u16(glyf, static_cast<uint16_t>(glyph.left));
        u16(glyf, static_cast<uint16_t>(glyph.bottom));
        u16(glyf, static_cast<uint16_t>(glyph.right));
        u16(glyf, static_cast<uint16_t>(glyph.top));
        u16(glyf, 3);          // last point of the contour
        u16(glyf, 0);          // no instructions
        glyf.append(4, '\1'); // four points on the curve, 16-bit coordinates
        const int xs[] = {glyph.left, 0, glyph.right - glyph.left, 0};
        const int ys[] = {glyph.bottom, glyph.top - glyph.bottom, 0, glyph.bottom - glyph.top};
        for (const int x : xs) {
            u16(glyf, static_cast<uint16_t>(x));
        }
        for (const int y : ys) {
            u16(glyf, static_cast<uint16_t>(y));
        }
        fontwriter::pad4(glyf);
        u32(loca, static_cast<uint32_t>(glyf.size()));
    }

    std::string hmtx;
    u16(hmtx, 0);
    u16(hmtx, 0);
    for (const TestGlyph& glyph : glyphs) {
        u16(hmtx, glyph.advance);
        u16(hmtx, static_cast<uint16_t>(glyph.left));
    }

    // Format 4: one segment per code (sorted), then the closing 0xFFFF segment.
    std::vector<std::pair<uint32_t, uint16_t>> mapped;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        mapped.emplace_back(glyphs[i].code, static_cast<uint16_t>(i + 1));
    }
    std::sort(mapped.begin(), mapped.end());
    const uint16_t segments = static_cast<uint16_t>(mapped.size() + 1);
    std::string subtable;
    u16(subtable, 4);
    u16(subtable, static_cast<uint32_t>(16 + segments * 8)); // length
    u16(subtable, 0);                                     // language
    uint16_t searchRange = 1;
    uint16_t entrySelector = 0;
    while (searchRange * 2 <= segments) {
        searchRange *= 2;
        ++entrySelector;
    }
    u16(subtable, segments * 2);
    u16(subtable, searchRange * 2);
    u16(subtable, entrySelector);
    u16(subtable, segments * 2 - searchRange * 2);
    for (const auto& entry : mapped) {
        u16(subtable, entry.first);
    }
    u16(subtable, 0xFFFF);
    u16(subtable, 0); // reserved
    for (const auto& entry : mapped) {
        u16(subtable, entry.first);
    }
    u16(subtable, 0xFFFF);
    for (const auto& entry : mapped) {
        u16(subtable, (entry.second - entry.first) & 0xFFFF);
    }
    u16(subtable, 1);
    for (uint16_t i = 0; i < segments; ++i) {
        u16(subtable, 0);
    }
    std::string cmap;
    u16(cmap, 0);
    u16(cmap, 1);
    u16(cmap, 3);
    u16(cmap, encoding);
    u32(cmap, 12);
    cmap += subtable;

    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);          // checksum adjustment (not checked)
    u32(head, 0x5F0F3CF5); // magic
    u16(head, 0);
    u16(head, 1000); // units per em
    head.append(16, '\0');
    u16(head, 0);
    u16(head, static_cast<uint16_t>(-200));
    u16(head, 1000);
    u16(head, 800);
    u16(head, 0);
    u16(head, 8);
    u16(head, 2);
    u16(head, 1); // long offsets in loca
    u16(head, 0);

    std::string hhea;
    u32(hhea, 0x00010000);
    u16(hhea, 800);
    u16(hhea, static_cast<uint16_t>(-200));
    u16(hhea, 0);
    u16(hhea, 1000);
    u16(hhea, 0);
    u16(hhea, 0);
    u16(hhea, 1000);
    u16(hhea, 1);
    u16(hhea, 0);
    u16(hhea, 0);
    hhea.append(8, '\0');
    u16(hhea, 0);
    u16(hhea, glyphCount);

    std::string maxp;
    u32(maxp, 0x00010000);
    u16(maxp, glyphCount);
    u16(maxp, 4); // points
    u16(maxp, 1); // contours
    u16(maxp, 0);
    u16(maxp, 0);
    u16(maxp, 2); // zones
    maxp.append(16, '\0');

    const std::vector<std::pair<const char*, const std::string*>> tables = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp},
    };
    std::string font;
    u32(font, 0x00010000);
    u16(font, static_cast<uint32_t>(tables.size()));
    u16(font, 64);
    u16(font, 2);
    u16(font, static_cast<uint32_t>(tables.size() * 16 - 64));
    uint32_t offset = static_cast<uint32_t>(12 + tables.size() * 16);
    std::string data;
    for (const auto& table : tables) {
        font.append(table.first, 4);
        u32(font, 0);
        u32(font, offset + static_cast<uint32_t>(data.size()));
        u32(font, static_cast<uint32_t>(table.second->size()));
        data += *table.second;
        fontwriter::pad4(data);
    }
    return font + data;
}

} // namespace qf::test
