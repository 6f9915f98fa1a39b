/*
 * Draws a run of quads from a texture atlas whose texture is cut into tiles of one size.
 * Initialising loads or takes the texture, builds the atlas, derives blending and tile counts from
 * it and picks the shader; draw then submits one quad command. The colour methods share
 * _isOpacityModifyRGB and _colorUnmodified: while the flag is set, Node holds the colour scaled by
 * opacity and _colorUnmodified keeps the one that was asked for. Changing the texture derives
 * blending and the flag anew.
 */
#include "scene/atlas/AtlasNode.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

#include <algorithm>
#include <new>

namespace qf {

AtlasNode* AtlasNode::create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    return createAutoreleased<AtlasNode>([&](AtlasNode* node) {
        return node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender);
    });
}

AtlasNode::AtlasNode() = default;

AtlasNode::~AtlasNode() = default;

bool AtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    Texture2D* texture = _director ? _director->getTextureCache()->addImage(tile) : nullptr;
    if (!texture) {
        log("AtlasNode: the tile image \"%s\" could not be loaded", tile.c_str());
        return false;
    }
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    if (!texture) {
        log("AtlasNode: no texture");
        return false;
    }
    // Keeps the divisions in calculateMaxItems away from a zero or negative size.
    if (tileWidth <= 0 || tileHeight <= 0) {
        log("AtlasNode: an item size of %d × %d cannot cut a texture", tileWidth, tileHeight);
        return false;
    }
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    // The colour and flag are set before updateBlendFunc, which reads the current colour through
    // getColor.
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    setTextureAtlas(TextureAtlas::createWithTexture(texture, itemsToRender));
    if (!_textureAtlas) {
        return false;
    }
    updateBlendFunc();
    // The texture's own flag has the last word over the value updateBlendFunc took from the blend
    // function.
    _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    // Kept as requested; draw limits it to the quads the atlas has in use.
    _quadsToDraw = itemsToRender;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

void AtlasNode::updateAtlasValues()
{
}

void AtlasNode::calculateMaxItems()
{
    // The atlas, its texture and the item size must be in place before this runs.
    const Texture2D* texture = getTexture();
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // The cast drops a partial tile: a height of 100 with items of 32 gives 3.125, so 3 per
    // column.
    _itemsPerColumn = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    _itemsPerRow = static_cast<int>(size.width / static_cast<float>(_itemWidth));
}

float AtlasNode::itemWidthInPixels() const
{
    const auto width = static_cast<float>(_itemWidth);
    // An item 32 wide at a content scale factor of 2 is 64 pixels wide.
    return _ignoreContentScaleFactor ? width : width * Director::getInstance()->getContentScaleFactor();
}

float AtlasNode::itemHeightInPixels() const
{
    const auto height = static_cast<float>(_itemHeight);
    return _ignoreContentScaleFactor ? height : height * Director::getInstance()->getContentScaleFactor();
}

void AtlasNode::setIgnoreContentScaleFactor(bool ignoreContentScaleFactor)
{
    // Changes only the flag; the tile counts follow when calculateMaxItems next runs.
    _ignoreContentScaleFactor = ignoreContentScaleFactor;
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    // Must precede the assignment, since getTexture reads the old texture through _textureAtlas.
    retieScriptObjects(this, getTexture(), textureAtlas ? textureAtlas->getTexture() : nullptr, TieReason::Texture,
                       keepScriptObjects);
    _textureAtlas = textureAtlas;
}

// Texture and blending

Texture2D* AtlasNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas) {
        return;
    }
    // The old texture has to be read before the atlas takes the new one, or both arguments would
    // name the same texture.
    retieScriptObjects(this, getTexture(), texture, TieReason::Texture, keepScriptObjects);
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::updateBlendFunc()
{
    _blendFunc = blendFuncForTexture(getTexture());
    setOpacityModifyRGB(_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED);
}

// Colour

const Color3B& AtlasNode::getColor() const
{
    return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B shown = color;
    if (_isOpacityModifyRGB) {
        // The product is computed as int and the division truncates: 200 at opacity 128 gives
        // 25600 / 255, so 100.
        shown.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(shown);
}

void AtlasNode::setOpacity(uint8_t opacity)
{
    // Goes first because setColor scales by _displayedOpacity.
    Node::setOpacity(opacity);
    if (_isOpacityModifyRGB) {
        // Scaling starts again from the unmodified colour, so fading to 0 and back does not lose
        // it.
        setColor(_colorUnmodified);
    }
}

void AtlasNode::setOpacityModifyRGB(bool value)
{
    // Read before the flag changes, because getColor chooses its source by the flag. Clearing the
    // flag first would return the scaled colour and store it as the unmodified one.
    const Color3B previous = getColor();
    _isOpacityModifyRGB = value;
    setColor(previous);
}

bool AtlasNode::isOpacityModifyRGB() const
{
    return _isOpacityModifyRGB;
}

// Drawing

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Quads beyond those in use would be read from outside the atlas.
    const int quads = _textureAtlas ? std::min(_quadsToDraw, _textureAtlas->getTotalQuads()) : 0;
    Texture2D* texture = getTexture();
    // Also guards the use of _textureAtlas below, as quads is 0 without an atlas.
    if (quads <= 0 || !texture || !renderer) {
        return;
    }
    QuadCommand& command = renderer->commandForVisit(_quadCommand);
    command.init(_globalZOrder, texture, _glProgramState, _blendFunc, _textureAtlas->getQuads(), quads, transform,
                 flags);
    command.setOwner(this);
    renderer->addCommand(&command);
}

} // namespace qf
