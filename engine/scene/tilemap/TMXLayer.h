#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Value.h"
#include "core/base/qfArray.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXTilesetInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;

// One tile layer of a TMX map, drawn as a sprite batch node over its tileset's texture: every
// non-empty cell is one quad of the atlas (in cell order), copied from one reusable sprite, so a layer
// costs one draw command and no node per cell. A cell gets a child sprite only when asked for
// (getTileAt). Cells are (x, y) in tiles, y downward from the top row; cell operations refuse (logged)
// cells outside the layer and any use after releaseMap, and take the cell holding a fractional
// coordinate. Main thread only.
class TMXLayer : public SpriteBatchNode {
public:
    // Autoreleased; null when initWithTilesetInfo fails.
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    TMXLayer();
    ~TMXLayer() override;

    // "<TMXLayer | tag = %d, size = %d,%d>" with the map's tile size.
    std::string getDescription() const override;

    // False (logged) without a tileset, a texture for its image, or a full grid in the record. The
    // layer points at the record's grid; the caller hands it over (clears the record's ownTiles).
    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Fills the atlas from the grid; once, after creation.
    void setupTiles();
    // Frees the grid: the quads stay drawn, the cells can no longer be read or edited.
    void releaseMap();

    // The cell's child sprite, made on first request (showing the tile as the quad does); null for an
    // empty cell. Owned by the layer.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    // The cell's GID without flags; its flag bits go to *flags when given.
    uint32_t getTileGIDAt(const Vec2& tileCoordinate, TMXTileFlags* flags = nullptr);
    // gid without flag bits; 0 empties the cell. A gid below the tileset's first GID is refused.
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, TMXTileFlags flags);
    void removeTileAt(const Vec2& tileCoordinate);
    // The cell's position in the layer, points.
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    // A copy of the layer property, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    // Gives every non-empty cell a child sprite of that opacity.
    void setTileOpacity(unsigned char opacity);

    // The layer's children are only the cell sprites it makes: this form adds nothing.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    // Removing a cell sprite empties its cell.
    void removeChild(Node* node, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& name) { _layerName = name; }
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
    // In tiles.
    const Size& getLayerSize() const { return _layerSize; }
    void setLayerSize(const Size& size) { _layerSize = size; }
    // In pixels.
    const Size& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Size& size) { _mapTileSize = size; }
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // Retained.
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* tileset);
    // The grid (width × height GIDs of the layer size it was made with), or null after releaseMap;
    // owned by the layer.
    uint32_t* getTiles() const { return _tiles; }
    // The number of GIDs in the grid; 0 without one. setLayerSize changes the layer size, not the
    // grid: cells are addressed and bounded by the grid.
    size_t getTileCount() const
    {
        return _tiles ? static_cast<size_t>(_gridWidth) * static_cast<size_t>(_gridHeight) : 0;
    }

protected:
    // A cell of the layer, by its coordinates and its index in the grid.
    struct Cell {
        int x;
        int y;
        int z;
    };

    // The cell holding the coordinate; false (logged under operation) outside the layer or without a
    // grid.
    bool cellAt(const Vec2& tileCoordinate, const char* operation, Cell* cell) const;
    Vec2 cellCoordinate(const Cell& cell) const;

    // Layer geometry, pixels.
    Vec2 layerOffsetFor(const Vec2& offset) const;
    Size layerPixelSize() const;
    Vec2 positionForOrthoAt(const Vec2& tileCoordinate) const;
    Vec2 positionForIsoAt(const Vec2& tileCoordinate) const;
    Vec2 positionForStaggeredAt(const Vec2& tileCoordinate) const;
    Vec2 positionForHexAt(const Vec2& tileCoordinate) const;
    int vertexZForTile(const Vec2& tileCoordinate) const;

    void parseInternalProperties();
    // The director's, read at every conversion.
    static float contentScaleFactor();
    // gid is at or above the tileset's first GID but past its last tile.
    bool isPastLastTile(uint32_t gid) const;
    // The tileset's rectangle of gid, in points.
    Rect tileRectInPoints(uint32_t gid, float contentScaleFactor) const;
    // Places, flips and turns sprite as the cell's gid says.
    void prepareTileSprite(Sprite* sprite, const Cell& cell, uint32_t gid);
    Sprite* reusableTileSprite(const Rect& rect);

    // The reusable sprite set up for a new cell of gid; null for 0 or a gid below the tileset's.
    Sprite* newTileSprite(uint32_t gid, const Cell& cell);
    // Quad and grid edits: the atlas holds one quad per entry of the atlas index array, in the same order.
    Sprite* appendTile(uint32_t gid, const Cell& cell);
    Sprite* insertTile(uint32_t gid, const Cell& cell);
    Sprite* replaceTile(uint32_t gid, const Cell& cell);
    // Copies the reusable sprite's quad into the atlas at index, with the cell's entry; false (the
    // atlas unchanged) when the atlas or the array cannot grow.
    bool insertQuadForCell(Sprite* sprite, int index, int z);
    // The position of cell z in the atlas index array (bisection), -1 when absent.
    int atlasIndexForExistantZ(int z) const;
    // The number of entries not greater than z: where a new cell z goes.
    int atlasIndexForNewZ(int z) const;
    int atlasEntry(int index) const;
    // Adds delta to the atlas index of every child sprite whose index is at least from.
    void shiftChildAtlasIndexes(int from, int delta);

    std::string _layerName;
    unsigned char _opacity = 0;
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    RefPtr<Sprite> _reusedTile;
    qfCArray* _atlasIndexArray = nullptr;
    float _contentScaleFactor = 1.0f;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    int _gridWidth = 0;
    int _gridHeight = 0;
    RefPtr<TMXTilesetInfo> _tileSet;
    int _layerOrientation = TMXOrientation::ORTHOGONAL;
    int _staggerAxis = TMXStaggerAxis::Y;
    int _staggerIndex = TMXStaggerIndex::EVEN;
    int _hexSideLength = 0;
    ValueMap _properties;
};

} // namespace qf
