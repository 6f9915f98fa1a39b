// The cells of a layer at run time: reading them, making their sprites, and changing or emptying them
// while the atlas keeps one quad per filled cell, in cell order.

#include "scene/tilemap/TMXLayer.h"

#include "core/base/Log.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/Sprite.h"

#include <cstdint>

namespace qf {

bool TMXLayer::cellAt(const Vec2& tileCoordinate, const char* operation, Cell* cell) const
{
    if (!_tiles || !_atlasIndexArray || !_tileSet) {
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

// Reading cells

uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, TMXTileFlags* flags)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "getTileGIDAt", &cell)) {
        return 0;
    }
    const uint32_t gid = _tiles[cell.z];
    if (flags) {
        *flags = gid & kTMXFlippedAllFlags;
    }
    return gid & kTMXFlippedMask;
}

Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "getTileAt", &cell)) {
        return nullptr;
    }
    const uint32_t gid = _tiles[cell.z];
    if ((gid & kTMXFlippedMask) == 0) {
        return nullptr;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell.z))) {
        return sprite;
    }
    // A cell of another tileset has no quad, and no sprite either.
    const int atlasIndex = atlasIndexForExistantZ(cell.z);
    if (atlasIndex < 0) {
        return nullptr;
    }
    Sprite* sprite = Sprite::createWithTexture(getTexture(), tileRectInPoints(gid, contentScaleFactor()), false);
    if (!sprite) {
        return nullptr;
    }
    sprite->setBatchNode(this);
    // Turned and mirrored as its quad is, so that asking for the sprite changes nothing on screen.
    prepareTileSprite(sprite, cell, gid);
    addSpriteWithoutQuad(sprite, atlasIndex, cell.z);
    return sprite;
}

void TMXLayer::setTileOpacity(unsigned char opacity)
{
    _opacity = opacity;
    for (int x = 0; x < _gridWidth && _tiles; ++x) {
        for (int y = 0; y < _gridHeight; ++y) {
            if (Sprite* sprite = getTileAt(Vec2(static_cast<float>(x), static_cast<float>(y)))) {
                sprite->setOpacity(opacity);
            }
        }
    }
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
    flags &= kTMXFlippedAllFlags;
    if ((current & kTMXFlippedMask) == gid && (current & kTMXFlippedAllFlags) == flags) {
        return;
    }
    const uint32_t gidWithFlags = gid | flags;
    if (gid == 0) {
        removeTileAt(tileCoordinate);
        return;
    }
    // A cell that has no quad yet (empty, or of another tileset) gets one.
    if (atlasIndexForExistantZ(cell.z) < 0) {
        insertTile(gidWithFlags, cell);
        return;
    }
    auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell.z));
    if (!sprite) {
        replaceTile(gidWithFlags, cell);
        return;
    }
    const Rect rect = tileRectInPoints(gid, contentScaleFactor());
    sprite->setTextureRect(rect, false, rect.size);
    // Set up again even without flags: the tile shown must not keep the turn of the one before.
    prepareTileSprite(sprite, cell, gidWithFlags);
    _tiles[cell.z] = gidWithFlags;
}

void TMXLayer::removeTileAt(const Vec2& tileCoordinate)
{
    Cell cell;
    if (!cellAt(tileCoordinate, "removeTileAt", &cell) || (_tiles[cell.z] & kTMXFlippedMask) == 0) {
        return;
    }
    _tiles[cell.z] = 0;
    const int atlasIndex = atlasIndexForExistantZ(cell.z);
    if (atlasIndex < 0) {
        return;
    }
    qfCArrayRemoveValueAtIndex(_atlasIndexArray, atlasIndex);
    if (Node* sprite = getChildByTag(cell.z)) {
        // The batch node takes the sprite's quad out with it.
        SpriteBatchNode::removeChild(sprite, true);
        return;
    }
    if (atlasIndex < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuadAtIndex(atlasIndex);
    }
    shiftChildAtlasIndexes(atlasIndex, -1);
}

void TMXLayer::addChild(Node* /*child*/, int /*localZOrder*/, int /*tag*/)
{
}

void TMXLayer::removeChild(Node* node, bool cleanup)
{
    if (!node) {
        return;
    }
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (sprite && node->getParent() == this && _tiles && _atlasIndexArray) {
        const int atlasIndex = sprite->getAtlasIndex();
        if (atlasIndex >= 0 && atlasIndex < _atlasIndexArray->num) {
            _tiles[atlasEntry(atlasIndex)] = 0;
            qfCArrayRemoveValueAtIndex(_atlasIndexArray, atlasIndex);
        }
    }
    SpriteBatchNode::removeChild(node, cleanup);
}

void TMXLayer::removeAllChildrenWithCleanup(bool cleanup)
{
    // One by one, so that every cell sprite takes its cell and its quad with it and the remaining
    // quads stay in step with the atlas index array.
    while (!_children.empty()) {
        removeChild(_children.back(), cleanup);
    }
}

// Quads and the atlas index array

Sprite* TMXLayer::newTileSprite(uint32_t gid, const Cell& cell)
{
    if (gid == 0 || (gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->firstGid)) {
        return nullptr;
    }
    Sprite* tile = reusableTileSprite(tileRectInPoints(gid, contentScaleFactor()));
    if (tile) {
        prepareTileSprite(tile, cell, gid);
    }
    return tile;
}

Sprite* TMXLayer::appendTile(uint32_t gid, const Cell& cell)
{
    Sprite* tile = newTileSprite(gid, cell);
    return tile && insertQuadForCell(tile, _atlasIndexArray->num, cell.z) ? tile : nullptr;
}

Sprite* TMXLayer::insertTile(uint32_t gid, const Cell& cell)
{
    Sprite* tile = newTileSprite(gid, cell);
    if (!tile) {
        return nullptr;
    }
    const int atlasIndex = atlasIndexForNewZ(cell.z);
    if (!insertQuadForCell(tile, atlasIndex, cell.z)) {
        return nullptr;
    }
    shiftChildAtlasIndexes(atlasIndex, 1);
    _tiles[cell.z] = gid;
    return tile;
}

Sprite* TMXLayer::replaceTile(uint32_t gid, const Cell& cell)
{
    Sprite* tile = reusableTileSprite(tileRectInPoints(gid, _contentScaleFactor));
    const int atlasIndex = atlasIndexForExistantZ(cell.z);
    if (!tile || atlasIndex < 0) {
        return nullptr;
    }
    prepareTileSprite(tile, cell, gid);
    tile->setAtlasIndex(atlasIndex);
    tile->setDirty(true);
    tile->updateTransform();
    _tiles[cell.z] = gid;
    return tile;
}

bool TMXLayer::insertQuadForCell(Sprite* sprite, int index, int z)
{
    const int quads = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(sprite, index);
    if (_textureAtlas->getTotalQuads() != quads + 1) {
        return false;
    }
    const int entries = _atlasIndexArray->num;
    qfCArrayInsertValueAtIndex(_atlasIndexArray, reinterpret_cast<void*>(static_cast<intptr_t>(z)), index);
    if (_atlasIndexArray->num != entries + 1) {
        _textureAtlas->removeQuadAtIndex(index);
        return false;
    }
    return true;
}

int TMXLayer::atlasEntry(int index) const
{
    return static_cast<int>(reinterpret_cast<intptr_t>(_atlasIndexArray->arr[index]));
}

int TMXLayer::atlasIndexForExistantZ(int z) const
{
    int low = 0;
    int high = _atlasIndexArray->num - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int entry = atlasEntry(middle);
        if (entry == z) {
            return middle;
        }
        if (entry < z) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

int TMXLayer::atlasIndexForNewZ(int z) const
{
    int low = 0;
    int high = _atlasIndexArray->num;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (atlasEntry(middle) <= z) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void TMXLayer::shiftChildAtlasIndexes(int from, int delta)
{
    for (Node* child : _children) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite && sprite->getAtlasIndex() >= from) {
            sprite->setAtlasIndex(sprite->getAtlasIndex() + delta);
        }
    }
}

} // namespace qf
