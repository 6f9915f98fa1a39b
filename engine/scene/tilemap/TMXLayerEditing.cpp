// The cells of a layer at run time: reading them, making their sprites, and changing or emptying
// them. The grid is the truth; a change to a cell on screen has the next frame's quads made again.

#include "scene/tilemap/TMXLayer.h"

#include "core/base/Log.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <cstdint>

namespace qf {

bool TMXLayer::cellAt(const Vec2& tileCoordinate, const char* operation, Cell* cell) const
{
    if (!getTiles() || !_tileSet) {
        log("TMXLayer: %s: the layer \"%s\" has no cells (its map was released) or no tileset", operation,
            _layerName.c_str());
        return false;
    }
    // Written so that NaN fails too.
    // The grid bounds the cell too: the layer size may have been changed since the grid was made.
    if (!(tileCoordinate.x >= 0 && tileCoordinate.x < _layerSize.width && tileCoordinate.y >= 0 &&
          tileCoordinate.y < _layerSize.height && tileCoordinate.x < static_cast<float>(_gridWidth) &&
          tileCoordinate.y < static_cast<float>(_gridHeight))) {
        log("TMXLayer: %s: the cell (%g, %g) is outside the layer \"%s\" of %g × %g tiles", operation,
            static_cast<double>(tileCoordinate.x), static_cast<double>(tileCoordinate.y), _layerName.c_str(),
            static_cast<double>(_layerSize.width), static_cast<double>(_layerSize.height));
        return false;
    }
    cell->x = static_cast<int>(tileCoordinate.x);
    cell->y = static_cast<int>(tileCoordinate.y);
    cell->z = cell->x + cell->y * _gridWidth;
    return true;
}

bool TMXLayer::isInView(const Cell& cell) const
{
    if (_viewRows.empty() || cell.y < _viewRows.front().y || cell.y > _viewRows.back().y) {
        return false;
    }
    const RowSpan& row = _viewRows[static_cast<size_t>(cell.y - _viewRows.front().y)];
    return cell.x >= row.first && cell.x <= row.last;
}

// Reading cells

uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, TMXTileFlags* flags)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "getTileGIDAt", &cell)) {
        return 0;
    }
    const uint32_t gid = _tiles[cell.z];
    if (flags) {
        *flags = gid & flagBits();
    }
    return tileNumber(gid);
}

TMXTileFlags TMXLayer::getTileFlagsAt(const Vec2& tileCoordinate)
{
    Cell cell;
    return cellAt(tileCoordinate, "getTileFlagsAt", &cell) ? _tiles[cell.z] & flagBits() : 0;
}

Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "getTileAt", &cell)) {
        return nullptr;
    }
    const uint32_t gid = _tiles[cell.z];
    if (tileNumber(gid) == 0) {
        return nullptr;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell.z))) {
        return sprite;
    }
    // A cell of another tileset is not drawn, and gets no sprite either.
    if (!isDrawn(gid)) {
        return nullptr;
    }
    Sprite* sprite = Sprite::createWithTexture(getTexture(), tileRectInPoints(gid, contentScaleFactor()), false);
    if (!sprite) {
        return nullptr;
    }
    sprite->setBatchNode(this);
    // Turned and mirrored as the layer draws the cell, so that asking for the sprite changes nothing on
    // screen. Its place in the atlas is given when the frame's quads are made; its local z order is
    // the cell's index, which keeps the children in cell order.
    prepareTileSprite(sprite, cell, gid);
    addSpriteWithoutQuad(sprite, cell.z, cell.z);
    invalidateView();
    return sprite;
}

void TMXLayer::setTileOpacity(unsigned char opacity)
{
    if (!getTiles()) {
        log("TMXLayer: setTileOpacity: the layer \"%s\" has no cells (its map was released)", _layerName.c_str());
        return;
    }
    // Every cell's quad takes the layer's opacity; the sprites of cells take it too.
    _opacity = opacity;
    for (Node* child : _children) {
        child->setOpacity(opacity);
    }
    invalidateView();
}

// Changing cells

void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate)
{
    setTileGID(gid, tileCoordinate, 0);
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate, TMXTileFlags flags)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "setTileGID", &cell)) {
        return;
    }
    if (gid != 0 && !_tileSet->hasTile(gid)) {
        log("TMXLayer: setTileGID: the tile %u is not in the tileset \"%s\" of layer \"%s\"", gid,
            _tileSet->name.c_str(), _layerName.c_str());
        return;
    }
    const uint32_t current = _tiles[cell.z];
    flags &= flagBits();
    if (tileNumber(current) == gid && (current & flagBits()) == flags) {
        return;
    }
    if (gid == 0) {
        removeTileAt(tileCoordinate);
        return;
    }
    const uint32_t gidWithFlags = gid | flags;
    _tiles[cell.z] = gidWithFlags;
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell.z))) {
        const Rect rect = tileRectInPoints(gid, contentScaleFactor());
        sprite->setTextureRect(rect, false, rect.size);
        // Set up again even without flags: the tile shown must not keep the turn of the one before.
        prepareTileSprite(sprite, cell, gidWithFlags);
    }
    if (isInView(cell)) {
        invalidateView();
    }
}

void TMXLayer::removeTileAt(const Vec2& tileCoordinate)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "removeTileAt", &cell) || tileNumber(_tiles[cell.z]) == 0) {
        return;
    }
    _tiles[cell.z] = 0;
    if (Node* sprite = getChildByTag(cell.z)) {
        SpriteBatchNode::removeChild(sprite, true);
        invalidateView();
    } else if (isInView(cell)) {
        invalidateView();
    }
}

void TMXLayer::addChild(Node* /*child*/, int /*localZOrder*/, int /*tag*/)
{
}

void TMXLayer::removeChild(Node* node, bool cleanup)
{
    if (!node) {
        return;
    }
    // A cell's sprite takes its cell with it.
    const int z = node->getTag();
    if (node->getParent() == this && getTiles() && z >= 0 && static_cast<size_t>(z) < gridCellCount() &&
        dynamic_cast<Sprite*>(node)) {
        _tiles[z] = 0;
    }
    SpriteBatchNode::removeChild(node, cleanup);
    invalidateView();
}

void TMXLayer::removeAllChildrenWithCleanup(bool cleanup)
{
    // One by one, so that every cell sprite takes its cell with it.
    while (!_children.empty()) {
        removeChild(_children.back(), cleanup);
    }
}

void TMXLayer::sortAllChildren()
{
    // The frame's quads follow the children's order; they are made again in it.
    if (_reorderChildDirty) {
        Node::sortAllChildren();
        invalidateView();
    }
}

} // namespace qf
