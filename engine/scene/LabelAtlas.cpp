/*
 * Holds the text of an atlas node and derives from it the content size and quad count, one item
 * per byte.
 */
#include "scene/LabelAtlas.h"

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

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) {
        return false;
    }
    // Set before setString, so that an updateAtlasValues override can already read it.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

void LabelAtlas::setString(const std::string& text)
{
    // Bytes are counted, not characters: 5 bytes at an item width of 12 make the content 60 wide.
    const int length = static_cast<int>(text.size());
    _string = text;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    _quadsToDraw = length;
}

const std::string& LabelAtlas::getString() const
{
    return _string;
}

std::string LabelAtlas::getDescription() const
{
    return "<LabelAtlas | Tag = " + std::to_string(getTag()) + ", Label = '" + _string + "'>";
}

} // namespace qf
