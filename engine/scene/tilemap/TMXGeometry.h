#pragma once

#include "core/math/Geometry.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"

namespace qf {

// The pixel size of a hexagonal grid of tiles (a layer, or the whole map), whose rows (stagger axis y)
// or columns (axis x) interlock; tiles.width × tileSize.width by tiles.height × tileSize.height for
// any other axis value.
inline Size hexagonalPixelSize(const Size& tiles, const Size& tileSize, int staggerAxis, int hexSideLength)
{
    const auto side = static_cast<float>(hexSideLength);
    if (staggerAxis == TMXStaggerAxis::Y) {
        return Size((tiles.width + 0.5f) * tileSize.width,
                    tileSize.height * static_cast<float>(truncateToInt(tiles.height) % 2) +
                        (tileSize.height + side) * static_cast<float>(truncateToInt(tiles.height * 0.5f)));
    }
    if (staggerAxis == TMXStaggerAxis::X) {
        return Size(tileSize.width * static_cast<float>(truncateToInt(tiles.width) % 2) +
                        (tileSize.width + side) * static_cast<float>(truncateToInt(tiles.width * 0.5f)),
                    (tiles.height + 0.5f) * tileSize.height);
    }
    return Size(tiles.width * tileSize.width, tiles.height * tileSize.height);
}

} // namespace qf
