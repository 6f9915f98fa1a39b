#pragma once

#include "core/base/Ref.h"

#include <string>
#include <vector>

namespace qf {

class FontAtlas;

// A font a label draws with: it makes the atlas of its glyphs and tells the kerning of a text. The
// kinds are TrueType (FontFreeType), bitmap fonts (FontFNT) and character maps (FontCharMap).
// Main thread only.
class Font : public Ref {
public:
    // A new atlas holding one reference for the caller (the atlas retains this font), or null.
    virtual FontAtlas* createFontAtlas() = 0;
    // One entry per UTF-16 unit of text: entry k (k ≥ 1) is the kerning in pixels between units k − 1 and
    // k, entry 0 is 0. Empty for a font without kerning and for an empty text.
    std::vector<int> getKernings(const std::u16string& text) const
    {
        std::vector<int> kernings;
        fillKernings(text, &kernings);
        return kernings;
    }
    // The same into kernings, replacing what it held: its storage serves again for a text laid out
    // again.
    virtual void fillKernings(const std::u16string& text, std::vector<int>* kernings) const = 0;
    // Pixels; 0 unless the font knows it.
    virtual int getMaxHeight() const { return 0; }
};

} // namespace qf
