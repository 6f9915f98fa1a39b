#pragma once

#include "core/base/Value.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "scene/atlas/AtlasNode.h"

#include <string>

namespace qf {

struct TgaImage;

// A grid map laid out by a 24-bit TGA image: each pixel is one cell, its red component the tile shown
// there (cells of the tile image, as for AtlasNode), 0 an empty cell. Row 0 is the bottom row. One quad
// per non-empty cell. Main thread only.
class TileMapAtlas : public AtlasNode {
public:
    // Autoreleased; null when the map or the tile image cannot be loaded.
    static TileMapAtlas* create(const std::string& tile, const std::string& mapFile, int tileWidth,
                                int tileHeight);

    TileMapAtlas();
    ~TileMapAtlas() override;

    // False (logged) for a map that is not a readable 24-bit TGA, a tile image that cannot be loaded or
    // an item size that is not positive.
    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);

    // The cell's value; black (logged) outside the map or after releaseMap.
    Color3B getTileAt(const Vec2& position) const;
    // Replaces the tile of a non-empty cell and its quad; empty cells, positions outside the map and
    // calls after releaseMap change nothing (the last two are logged).
    void setTile(const Color3B& tile, const Vec2& position);
    // Frees the map image; the quads made stay and are still drawn.
    void releaseMap();

    void updateAtlasValues() override;

    // The map image, or null; owned by the node.
    const TgaImage* getTGAInfo() const { return _tgaInfo; }

protected:
    bool loadTGAfile(const std::string& file);
    void calculateItemsToRender();
    void updateAtlasValueAt(const Vec2& position, const Color3B& value, int index);
    // The cell's first byte in the map image; -1 (logged) for a position outside the map or no map.
    long cellOffset(const Vec2& position, const char* operation) const;

    ValueMap _posToAtlasIndex;
    int _itemsToRender = 0;
    TgaImage* _tgaInfo = nullptr;
};

} // namespace qf
