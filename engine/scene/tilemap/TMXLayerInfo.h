#pragma once

#include "core/base/Ref.h"
#include "core/base/Value.h"
#include "core/math/Geometry.h"
#include "core/math/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

// One tile layer of a TMX map: its settings and its grid of GIDs (flag bits kept), row-major from the
// top row, cell (x, y) at x + y × width. A plain record filled by the map parser; main thread only.
class TMXLayerInfo : public Ref {
public:
    TMXLayerInfo();
    // Frees the tile block while the record owns it.
    ~TMXLayerInfo() override;

    const ValueMap& getProperties() const { return properties; }
    ValueMap& getProperties() { return properties; }
    void setProperties(const ValueMap& values) { properties = values; }

    // Takes over a block of count GIDs from malloc (null for none), freeing the block held before when
    // the record owns it; the record owns the new block.
    void adoptTiles(uint32_t* block, size_t count);
    // The number of cells, width × height, when both are whole, positive and their product within
    // limit; else 0.
    static size_t cellCount(const Size& tiles, size_t limit);
    size_t cellCount(size_t limit) const { return cellCount(layerSize, limit); }

    ValueMap properties;
    std::string name;
    Size layerSize; // tiles
    // The grid, or null; tileCount GIDs. Whoever takes the block over clears ownTiles.
    uint32_t* tiles = nullptr;
    size_t tileCount = 0;
    bool visible = true;
    unsigned char opacity = 255;
    bool ownTiles = true;
    Vec2 offset; // the layer's "x" and "y", in tiles
    // The layer's "offsetx" and "offsety" with those of the groups around it: pixels, y down.
    Vec2 pixelOffset;
};

} // namespace qf
