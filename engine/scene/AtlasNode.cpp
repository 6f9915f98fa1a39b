#include "scene/AtlasNode.h"

namespace qf {

AtlasNode::AtlasNode() = default;

AtlasNode::~AtlasNode() = default;

void AtlasNode::updateAtlasValues()
{
}

void AtlasNode::setIgnoreContentScaleFactor(bool ignoreContentScaleFactor)
{
    _ignoreContentScaleFactor = ignoreContentScaleFactor;
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    if (!texture) {
        return false;
    }
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _quadsToDraw = itemsToRender;
    // The quads live in a texture atlas, which this build cannot make yet.
    return false;
}

} // namespace qf
