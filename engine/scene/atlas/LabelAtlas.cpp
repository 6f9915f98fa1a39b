/*
 * Turns a string into textured quads, one per byte, by looking each byte up in a grid of glyph
 * cells. Both initialisers end in AtlasNode::initWithTexture, which has to succeed first because
 * the text is written into the atlas. setString then makes room, stores the text and has
 * updateAtlasValues write positions, texture coordinates and colours from _string. updateColor
 * goes over the same quads but rewrites only their vertex colours.
 */
#include "scene/atlas/LabelAtlas.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

#include <new>

namespace qf {

LabelAtlas::LabelAtlas() = default;

LabelAtlas::~LabelAtlas() = default;

LabelAtlas* LabelAtlas::create()
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label) {
        label->autorelease();
    }
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                               int itemHeight, int startCharMap)
{
    return createAutoreleased<LabelAtlas>([&](LabelAtlas* label) {
        return label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap);
    });
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                int itemHeight, int startCharMap)
{
    // A missing director takes the same failure path as an image that does not load.
    Texture2D* texture = _director ? _director->getTextureCache()->addImage(charMapFile) : nullptr;
    if (!texture) {
        log("LabelAtlas: the character map \"%s\" could not be loaded", charMapFile.c_str());
        return false;
    }
    return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) {
        return false;
    }
    // Stored before setString, which computes the cells from it at once.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

void LabelAtlas::setString(const std::string& text)
{
    // Without an atlas the text is dropped, not kept for later; getString goes on answering the
    // old one.
    if (!_textureAtlas) {
        return;
    }
    const int length = static_cast<int>(text.size());
    // When the resize fails, text, size and draw count are cleared together, so that updateColor,
    // which runs over _string, has no quads to touch.
    if (length > _textureAtlas->getTotalQuads() && !_textureAtlas->resizeCapacity(length)) {
        log("LabelAtlas: no room for %d characters; the label is emptied", length);
        _string.clear();
        setContentSize(Size::ZERO);
        _quadsToDraw = 0;
        return;
    }
    // updateAtlasValues reads _string, so the text has to be stored before the call.
    _string = text;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    // Quads of a longer earlier text stay in the atlas: after "12345", the text "12" sets this
    // count to 2, which keeps the last three from being drawn.
    _quadsToDraw = length;
}

const std::string& LabelAtlas::getString() const
{
    return _string;
}

std::string LabelAtlas::getDescription() const
{
    return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

void LabelAtlas::updateAtlasValues()
{
    const Texture2D* texture = getTexture();
    // _itemsPerRow divides below, so zero has to leave here.
    if (_itemsPerRow == 0 || !texture) {
        return;
    }
    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float itemWide = itemWidthInPixels();
    const float itemHigh = itemHeightInPixels();
    const int length = static_cast<int>(_string.size());
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (int i = 0; i < length; ++i) {
        // With start character 32 and 16 items per row, 'A' (65) gives cell 33: column 1, row 2. A
        // byte below the start wraps: 10 - 32 = -22 becomes cell 234.
        const auto cell = static_cast<uint8_t>(static_cast<unsigned char>(_string[i]) - _mapStartChar);
        const float left = static_cast<float>(cell % _itemsPerRow) * itemWide / textureWide;
        const float right = left + itemWide / textureWide;
        // Texture rows count downwards while the quad's y grows upwards, hence the top corners
        // pair y2 with the smaller coordinate.
        const float top = static_cast<float>(cell / _itemsPerRow) * itemHigh / textureHigh;
        const float bottom = top + itemHigh / textureHigh;
        const auto x1 = static_cast<float>(i * _itemWidth);
        const auto x2 = static_cast<float>((i + 1) * _itemWidth);
        const auto y2 = static_cast<float>(_itemHeight);

        V3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl = {Vec3(x1, y2, 0.0f), color, Tex2F(left, top)};
        quad.tr = {Vec3(x2, y2, 0.0f), color, Tex2F(right, top)};
        quad.bl = {Vec3(x1, 0.0f, 0.0f), color, Tex2F(left, bottom)};
        quad.br = {Vec3(x2, 0.0f, 0.0f), color, Tex2F(right, bottom)};
    }
    if (length > _textureAtlas->getTotalQuads()) {
        _textureAtlas->increaseTotalQuadsWith(length - _textureAtlas->getTotalQuads());
    }
}

void LabelAtlas::updateColor()
{
    if (!_textureAtlas) {
        return;
    }
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_isOpacityModifyRGB) {
        // Premultiplies, dropping the fraction: red 200 at opacity 128 is 200 × 128 / 255 =
        // 100.39, stored as 100.
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    const int length = static_cast<int>(_string.size());
    for (int i = 0; i < length; ++i) {
        quads[i].bl.color = quads[i].br.color = quads[i].tl.color = quads[i].tr.color = color;
        _textureAtlas->updateQuad(&quads[i], i);
    }
}

} // namespace qf
