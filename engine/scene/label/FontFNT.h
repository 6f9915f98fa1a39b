#pragma once

#include "core/base/RefPtr.h"
#include "core/math/Vec2.h"
#include "scene/label/BMFontConfiguration.h"
#include "scene/label/Font.h"

#include <string>

namespace qf {

class SpriteFrame;

// A bitmap font: the glyph rectangles and kerning of a description (BMFontConfiguration), the glyph
// picture of a sprite frame. Main thread only.
class FontFNT : public Font {
public:
    // Autoreleased; null (logged) for an invalid description, or when there is no frame and the
    // description's image cannot be loaded. The image offset is in pixels.
    static FontFNT* create(const std::string& description, SpriteFrame* spriteFrame,
                           const Vec2& imageOffset = Vec2::ZERO);
    FontFNT() = default;

    // Null without a sprite frame (or its texture), without glyphs or without a line height.
    FontAtlas* createFontAtlas() override;
    void fillKernings(const std::u16string& text, std::vector<int>* kernings) const override;
    int getPairKerning(char16_t first, char16_t second) const;
    // Pixels.
    int getDesignFontSize() const;

private:
    RefPtr<BMFontConfiguration> _configuration;
    Vec2 _imageOffset; // points
};

} // namespace qf
