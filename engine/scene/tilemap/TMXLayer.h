#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Value.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"
#include "renderer/VertexTypes.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXGeometry.h"
#include "scene/tilemap/TMXTilesetInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;

// One tile layer of a TMX map, drawn as a sprite batch node over its tileset's texture with one draw
// command. What a frame costs follows what it shows, not the map: the layer keeps only its grid of GIDs
// (4 bytes a cell), and draws the quads of the cells the target being drawn into can show (every cell
// while the director's culling is off), in cell order. A view of up to 16384 quads stays in the atlas,
// remade when the rows shown change (the map scrolled, turned or scaled) or a cell did; a larger one
// is streamed through the atlas in batches of that size, so that the atlas never holds more.
// A cell gets a child sprite only when asked for (getTileAt); from then on the sprite stands for the
// cell and is drawn wherever the game moves it. Cells are (x, y) in tiles, y downward from the top
// row; cell operations refuse (logged) cells outside the layer and any use after releaseMap, and take
// the cell holding a fractional coordinate. Main thread only.
class TMXLayer : public SpriteBatchNode {
public:
    // Autoreleased; null when initWithTilesetInfo fails.
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    TMXLayer();
    ~TMXLayer() override;

    // "<TMXLayer | tag = %d, size = %d,%d>" with the map's tile size.
    std::string getDescription() const override;

    // False (logged) without a tileset, a texture for its image, or a full grid in the record. The
    // layer takes the record's grid over (the record's tiles become null).
    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Readies the grid for drawing; once, after creation. The layer draws nothing before.
    void setupTiles();
    // Ends reading and editing the cells: the layer goes on drawing them.
    void releaseMap();

    // The cell's child sprite, made on first request (showing the tile as the layer draws it); null
    // for an empty cell. Owned by the layer.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    // The cell's GID without flags; its flag bits go to *flags when given.
    uint32_t getTileGIDAt(const Vec2& tileCoordinate, TMXTileFlags* flags = nullptr);
    // The cell's flag bits alone.
    TMXTileFlags getTileFlagsAt(const Vec2& tileCoordinate);
    // gid without flag bits; 0 empties the cell. A gid that is not a tile of the layer's tileset is
    // refused.
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, TMXTileFlags flags);
    void removeTileAt(const Vec2& tileCoordinate);
    // The cell's position in the layer, points.
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    // A copy of the layer property, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    // Every cell, and every cell sprite, drawn at that opacity.
    void setTileOpacity(unsigned char opacity);

    // The layer's children are only the cell sprites it makes: this form adds nothing.
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    // Removing a cell sprite empties its cell.
    void removeChild(Node* node, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;
    // Makes the frame's quads when the cells shown changed, then draws them as a batch node does; a
    // view larger than a batch is streamed while the frame is drawn.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& name) { _layerName = name; }
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation);
    // In tiles.
    const Size& getLayerSize() const { return _layerSize; }
    void setLayerSize(const Size& size);
    // In pixels.
    const Size& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Size& size);
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // Retained.
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* tileset);
    // The grid (width × height GIDs of the layer size it was made with), or null after releaseMap;
    // owned by the layer.
    uint32_t* getTiles() const { return _released ? nullptr : _tiles; }
    // The number of GIDs in the grid; 0 without one. setLayerSize changes the layer size, not the
    // grid: cells are addressed and bounded by the grid.
    size_t getTileCount() const { return getTiles() ? gridCellCount() : 0; }
    // How many cells the last frame drew (the quads that stand for cells).
    int getDrawnCellCount() const { return _drawnCells; }

protected:
    // A cell of the layer, by its coordinates and its index in the grid.
    struct Cell {
        int x;
        int y;
        int z;
    };
    // How a cell's tile is turned and mirrored about its centre, which lies centreOffset from the
    // cell's position; rotation in degrees, clockwise.
    struct TileTurn {
        Vec2 centreOffset;
        float rotation;
        bool flippedX;
        bool flippedY;
        bool turned;
    };
    // The columns first to last of one row that can be on screen.
    struct RowSpan {
        int y;
        int first;
        int last;
        bool operator==(const RowSpan& other) const
        {
            return y == other.y && first == other.first && last == other.last;
        }
    };

    size_t gridCellCount() const
    {
        return _tiles ? static_cast<size_t>(_gridWidth) * static_cast<size_t>(_gridHeight) : 0;
    }
    // The cell holding the coordinate; false (logged under operation) outside the layer or without a
    // grid.
    bool cellAt(const Vec2& tileCoordinate, const char* operation, Cell* cell) const;
    Vec2 cellCoordinate(const Cell& cell) const;

    // The cell's position in the layer, points.
    Vec2 positionAt(const Vec2& tileCoordinate) const;
    // Layer geometry, pixels.
    Vec2 layerOffsetFor(const Vec2& offset) const;
    Size layerPixelSize() const;
    Vec2 positionForOrthoAt(const Vec2& tileCoordinate) const;
    Vec2 positionForIsoAt(const Vec2& tileCoordinate) const;
    Vec2 positionForStaggeredAt(const Vec2& tileCoordinate) const;
    Vec2 positionForHexAt(const Vec2& tileCoordinate) const;
    int vertexZForTile(const Vec2& tileCoordinate) const;
    // Where the cell's tile is drawn, points: its position, moved by the tileset's tile offset.
    Vec2 tilePositionAt(const Vec2& tileCoordinate) const;
    TileTurn tileTurn(uint32_t gid, const Size& tileSize) const;

    void parseInternalProperties();
    // The director's, read at every conversion.
    static float contentScaleFactor();
    // The bits of a GID that turn or mirror its tile on this layer's map.
    TMXTileFlags flagBits() const { return tmxTileFlagBits(_layerOrientation); }
    uint32_t tileNumber(uint32_t gid) const { return gid & ~flagBits(); }
    // A tile of the layer's tileset, which the layer draws.
    bool isDrawn(uint32_t gid) const;
    // The tileset's rectangle of gid, in points.
    Rect tileRectInPoints(uint32_t gid, float contentScaleFactor) const;
    // Places, flips and turns sprite as the cell's gid says.
    void prepareTileSprite(Sprite* sprite, const Cell& cell, uint32_t gid);
    // The frame's quads must be made again before the next draw.
    void invalidateView() { _viewDirty = true; }
    // The order the layer's cells are drawn in, and where a cell sprite (by its local z order, a
    // cell index) comes in it.
    TMXCellWalk cellWalk() const;
    int64_t cellRank(const TMXCellWalk& walk, const Node* sprite) const;
    // Whether the cell's quad is among the frame's.
    bool isInView(const Cell& cell) const;

    // A cell sprite of the frame, in drawing order: its rank in the cell walk (cellRank), its cell,
    // and the atlas places of its subtree's quads. The sprite is only valid in the
    // draw that collected it.
    struct CellSprite {
        Sprite* sprite;
        int64_t rank;
        int cell;
        int firstQuad;
        int endQuad;
    };

    // The frame's quads (TMXLayerView.cpp).
    // The cells of each row the target being drawn into can show under the transform, in row order,
    // into rows; every cell while the director's culling is off.
    void viewRows(const Mat4& transform, std::vector<RowSpan>* rows) const;
    // The quads of the cells of rows, and extra more.
    static size_t quadCount(const std::vector<RowSpan>& rows, size_t extra);
    // Rows kept elsewhere (a visit's copy in the renderer's storage), read as a vector is.
    struct RowSpans {
        const RowSpan* rows;
        size_t count;
        bool empty() const { return count == 0; }
        size_t size() const { return count; }
        const RowSpan& operator[](size_t index) const { return rows[index]; }
        const RowSpan* begin() const { return rows; }
        const RowSpan* end() const { return rows + count; }
    };
    // Calls visitSprite(index in _cellSprites) and visitCell(cell, gid) for the cells of rows (a vector
    // of RowSpan or RowSpans) in drawing order.
    template <typename Rows, typename SpriteVisitor, typename CellVisitor>
    void walkView(const Rows& rows, SpriteVisitor visitSprite, CellVisitor visitCell) const;
    void collectCellSprites();
    // Places the subtree of _cellSprites[index] in the atlas from atlasIndex on; the next free place.
    int placeCellSprite(size_t index, int atlasIndex);
    // Fills the atlas with the quads of the cells in rows and of the cell sprites, in cell order.
    void rebuildAtlas(const std::vector<RowSpan>& rows);
    // Queues the frame's view of _viewRows (or, for a visit's copy, of a copy of them), streamed at
    // render time by streamView.
    void drawStreamed(Renderer* renderer, const Mat4& transform, uint32_t flags);
    void streamView(TextureAtlas* atlas, const RowSpans& rows);
    bool reserveQuads(size_t quads);
    // Draws with the texture-only program while every quad is white and opaque, else with the
    // coloured one.
    void matchProgramToColours();
    void writeCellQuad(V3F_C4B_T2F_Quad* quad, const Cell& cell, uint32_t gid);
    // How far a cell's quad reaches from its position, pixels: the box of every turn of its tile.
    Rect tileFootprint() const;

    std::string _layerName;
    unsigned char _opacity = 0;
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    float _contentScaleFactor = 1.0f;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    int _gridWidth = 0;
    int _gridHeight = 0;
    // After releaseMap: the grid is only drawn.
    bool _released = false;
    // setupTiles has run on the grid.
    bool _setUp = false;
    RefPtr<TMXTilesetInfo> _tileSet;
    int _layerOrientation = TMXOrientation::ORTHOGONAL;
    int _staggerAxis = TMXStaggerAxis::Y;
    int _staggerIndex = TMXStaggerIndex::EVEN;
    int _hexSideLength = 0;
    int _renderOrder = TMXRenderOrder::RIGHT_DOWN;
    ValueMap _properties;

    // The rows whose cells the atlas holds, and whether it must be made again regardless; the rows of
    // the frame being drawn (kept for their storage).
    std::vector<RowSpan> _viewRows;
    std::vector<RowSpan> _frameRows;
    bool _viewDirty = true;
    int _drawnCells = 0;
    // Whether matchProgramToColours chose the texture-only program.
    bool _drawsPlain = false;
    // The frame's cell sprites, and their cells in order; a streamed frame's sprite quads, kept aside
    // while batches pass through the atlas (kept for their storage).
    std::vector<CellSprite> _cellSprites;
    std::vector<int> _spriteCells;
    std::vector<V3F_C4B_T2F_Quad> _spriteQuads;
};

} // namespace qf
