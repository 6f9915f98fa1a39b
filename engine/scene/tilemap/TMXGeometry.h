#pragma once

#include "core/math/Geometry.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"

namespace qf {

// The pixel size of a grid of tiles (a layer, or the whole map) as the map editor draws it: the
// bounding box of every cell. Isometric diamonds span (width + height) half tiles each way; staggered
// and hexagonal rows (stagger axis y) or columns (axis x) interlock, a staggered map being a
// hexagonal one whose sides have no length.
inline Size tmxGridPixelSize(int orientation, const Size& tiles, const Size& tileSize, int staggerAxis,
                             int hexSideLength)
{
    switch (orientation) {
    case TMXOrientation::ISOMETRIC: {
        const float halfTiles = (tiles.width + tiles.height) / 2;
        return Size(halfTiles * tileSize.width, halfTiles * tileSize.height);
    }
    case TMXOrientation::STAGGERED:
    case TMXOrientation::HEXAGONAL: {
        const float side = orientation == TMXOrientation::HEXAGONAL ? static_cast<float>(hexSideLength) : 0.0f;
        if (staggerAxis == TMXStaggerAxis::Y) {
            const float sideOffset = (tileSize.height - side) / 2;
            return Size(tiles.width * tileSize.width + (tiles.height > 1 ? tileSize.width / 2 : 0),
                        tiles.height * (sideOffset + side) + sideOffset);
        }
        if (staggerAxis == TMXStaggerAxis::X) {
            const float sideOffset = (tileSize.width - side) / 2;
            return Size(tiles.width * (sideOffset + side) + sideOffset,
                        tiles.height * tileSize.height + (tiles.width > 1 ? tileSize.height / 2 : 0));
        }
        break;
    }
    default:
        break;
    }
    return Size(tiles.width * tileSize.width, tiles.height * tileSize.height);
}

} // namespace qf
