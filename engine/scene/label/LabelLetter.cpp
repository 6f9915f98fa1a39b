/*
 * Keeps a letter's quad in the shared atlas current instead of drawing the letter as a node.
 * Movement reaches the atlas through updateTransform, and colour, opacity or visibility through
 * updateColor. Both edit the same _quad before writeQuadToAtlas, so position and colour changes do
 * not overwrite each other.
 */
#include "scene/label/LabelLetter.h"

#include "renderer/TextureAtlas.h"

namespace qf {

LabelLetter* LabelLetter::create()
{
    return createAutoreleased<LabelLetter>();
}

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    return createAutoreleased<LabelLetter>(
        [&](LabelLetter* letter) { return letter->initWithTexture(texture, rect, rotated); });
}

LabelLetter::LabelLetter() = default;

bool LabelLetter::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    if (!Sprite::initWithTexture(texture, rect, rotated)) {
        return false;
    }
    // The node tree never draws the letter: its quad in the label's batch is what shows.
    Sprite::setVisible(false);
    return true;
}

void LabelLetter::setVisible(bool visible)
{
    // The flag is stored even when there is no atlas yet; the next updateColor that finds one
    // applies it.
    _letterVisible = visible;
    updateColor();
}

void LabelLetter::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/)
{
}

void LabelLetter::updateTransform()
{
    // A clean letter skips the atlas write.
    if (isDirty()) {
        _transformToBatch = getNodeToParentTransform();
        setQuadPositions(_transformToBatch, _positionZ);
        writeQuadToAtlas();
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

void LabelLetter::updateColor()
{
    if (!_textureAtlas) {
        return;
    }
    const uint8_t opacity = _letterVisible ? _displayedOpacity : 0;
    Color4B color(_displayedColor, opacity);
    // Here the colour is premultiplied: red 200 at opacity 128 becomes 200 * 128 / 255 = 100, and
    // a hidden letter becomes all zeros.
    if (_opacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * opacity / 255);
        color.g = static_cast<uint8_t>(color.g * opacity / 255);
        color.b = static_cast<uint8_t>(color.b * opacity / 255);
    }
    _quad.bl.color = color;
    _quad.br.color = color;
    _quad.tl.color = color;
    _quad.tr.color = color;
    writeQuadToAtlas();
}

} // namespace qf
