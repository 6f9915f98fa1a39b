/*
 * Makes a font from a bitmap-font description and hands its glyph table to an atlas. Creation
 * reads the description and makes sure there is a picture; the atlas is then filled in one go,
 * with rectangles converted from pixels to points and the texture of the configuration's sprite
 * frame as page 0. Kerning does not go through the atlas: it is looked up in the configuration at
 * each call.
 */
#include "scene/label/FontFNT.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/label/FontAtlas.h"
#include "scene/sprites/SpriteFrame.h"

namespace qf {

FontFNT* FontFNT::create(const std::string& description, SpriteFrame* spriteFrame, const Vec2& imageOffset)
{
    BMFontConfiguration* configuration = BMFontConfiguration::create(description, spriteFrame);
    if (!configuration) {
        return nullptr;
    }
    Director* director = Director::getInstance();
    Texture2D* texture = spriteFrame ? spriteFrame->getTexture()
                                     : director->getTextureCache()->addImage(configuration->getAtlasName());
    if (!texture) {
        log("FontFNT: the bitmap font has no picture");
        return nullptr;
    }
    return createAutoreleased<FontFNT>([&](FontFNT* font) {
        font->_configuration = configuration;
        // Kept in points because it is added to U and V: at scale 2 an offset of 10 pixels becomes
        // 5, and a glyph at x = 100 pixels gets U = 50 + 5 = 55.
        font->_imageOffset = imageOffset / director->getContentScaleFactor();
        return true;
    });
}

int FontFNT::getDesignFontSize() const
{
    return _configuration ? _configuration->getFontSize() : 0;
}

FontAtlas* FontFNT::createFontAtlas()
{
    if (!_configuration || _configuration->getGlyphs().empty() || _configuration->getCharacterSet().empty()
        || _configuration->getCommonHeight() == 0) {
        return nullptr;
    }
    SpriteFrame* frame = _configuration->getSpriteFrame();
    Texture2D* texture = frame ? frame->getTexture() : nullptr;
    if (!texture) {
        return nullptr;
    }
    FontAtlas* atlas = FontAtlas::create(this);
    if (!atlas) {
        return nullptr;
    }
    atlas->setLineHeight(static_cast<float>(_configuration->getCommonHeight()));
    const float scale = Director::getInstance()->getContentScaleFactor();
    for (const auto& entry : _configuration->getGlyphs()) {
        const BitmapGlyph& glyph = entry.second;
        // The key is cast to 16 bits below: without this check 0x10041 would replace the
        // definition of 0x41.
        if (glyph.charID > 0xFFFF) {
            continue;
        }
        LetterDefinition definition;
        definition.U = glyph.rect.origin.x / scale + _imageOffset.x;
        definition.V = glyph.rect.origin.y / scale + _imageOffset.y;
        definition.width = glyph.rect.size.width / scale;
        definition.height = glyph.rect.size.height / scale;
        // Offsets and advance stay in pixels, unlike the rectangle above.
        definition.offsetX = glyph.xOffset;
        definition.offsetY = glyph.yOffset;
        definition.textureID = 0;
        definition.validDefinition = true;
        definition.xAdvance = glyph.xAdvance;
        atlas->addLetterDefinition(static_cast<char16_t>(glyph.charID), definition);
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

void FontFNT::fillKernings(const std::u16string& text, std::vector<int>* kernings) const
{
    kernings->clear();
    if (!_configuration || !_configuration->hasKernings() || text.empty()) {
        return;
    }
    // Entry i is the kerning between characters i - 1 and i, so entry 0 stays 0: "AVA" gives 0,
    // then the pair A V, then V A.
    kernings->assign(text.size(), 0);
    for (size_t i = 1; i < text.size(); ++i) {
        (*kernings)[i] = getPairKerning(text[i - 1], text[i]);
    }
}

int FontFNT::getPairKerning(char16_t first, char16_t second) const
{
    return _configuration ? _configuration->getKerning(first, second) : 0;
}

} // namespace qf
