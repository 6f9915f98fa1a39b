#pragma once

#include "core/base/Ref.h"
#include "core/math/Geometry.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qf {

class SpriteFrame;

// One glyph of a bitmap font: its rectangle in the picture (pixels) and its placement (pixels).
struct BitmapGlyph {
    uint32_t charID = 0;
    Rect rect;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

// A bitmap font's description, parsed from the JSON text a script hands over:
//   {"fontSize": design size, "commonHeight": line height, "atlasName": image file,
//    "fontDefDictionary": {"<code>": {"rect": {x, y, width, height}, "xOffset": n, "yOffset": n,
//                                     "xAdvance": n}, ...},
//    "kerningDict": {"<first × 65536 + second>": amount, ...}}
// A glyph's members and its rectangle's are taken by position, whatever their names (arrays do as
// well); every number must be an integer, offsets and advances within 16 bits, sizes and heights
// positive. A description that breaks any of this is refused with a log line; glyph codes of 65536
// and above are dropped. Main thread only.
class BMFontConfiguration : public Ref {
public:
    // Autoreleased; null (logged) for a description that is not valid. The frame is not retained.
    static BMFontConfiguration* create(const std::string& description, SpriteFrame* spriteFrame);

    const std::unordered_map<uint32_t, BitmapGlyph>& getGlyphs() const { return _glyphs; }
    // Every character code of the glyph table.
    const std::unordered_set<uint32_t>& getCharacterSet() const { return _characterSet; }
    bool hasKernings() const { return !_kernings.empty(); }
    // The amount stored for the pair, 0 when there is none.
    int getKerning(uint32_t first, uint32_t second) const;
    // Pixels.
    int getCommonHeight() const { return _commonHeight; }
    // The design size, pixels.
    int getFontSize() const { return _fontSize; }
    const std::string& getAtlasName() const { return _atlasName; }
    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }

    BMFontConfiguration() = default;

private:
    bool parseDescription(const std::string& text);

    std::unordered_map<uint32_t, BitmapGlyph> _glyphs;
    int _commonHeight = 0;
    std::string _atlasName;
    SpriteFrame* _spriteFrame = nullptr;
    std::unordered_map<uint32_t, int> _kernings;
    std::unordered_set<uint32_t> _characterSet;
    int _fontSize = 0;
};

} // namespace qf
