/*
 * Swaps the grid block a layer record holds, with destruction going through the same path, and
 * turns layer dimensions into a bounded cell count.
 */
#include "scene/tilemap/TMXLayerInfo.h"

#include "core/base/NativeMemory.h"

#include <cmath>
#include <cstdlib>

namespace qf {

TMXLayerInfo::TMXLayerInfo() = default;

TMXLayerInfo::~TMXLayerInfo()
{
    adoptTiles(nullptr, 0);
}

void TMXLayerInfo::adoptTiles(uint32_t* block, size_t count)
{
    // Passing the block already held must not free it.
    if (ownTiles && tiles != block) {
        std::free(tiles);
    }
    tiles = block;
    tileCount = block ? count : 0;
    ownTiles = true;
    NativeMemory::didAllocate(tileCount * sizeof(uint32_t));
}

size_t TMXLayerInfo::cellCount(const Size& tiles, size_t limit)
{
    const auto whole = [limit](float side) {
        // NaN fails here too, and a side of at least 1 keeps the later division valid.
        return side >= 1 && side <= static_cast<float>(limit) && std::floor(side) == side;
    };
    if (!whole(tiles.width) || !whole(tiles.height)) {
        return 0;
    }
    const auto width = static_cast<size_t>(tiles.width);
    const auto height = static_cast<size_t>(tiles.height);
    // Dividing avoids overflow: with limit 100 and width 30, height 3 gives 90, height 4 gives 0.
    return height <= limit / width ? width * height : 0;
}

} // namespace qf
