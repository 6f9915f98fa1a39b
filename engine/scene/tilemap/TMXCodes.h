#pragma once

#include <cstdint>

namespace qf {

// The plain integer codes of TMX maps, as the map records hold them and scripts see them.

// Tile identifiers (GIDs): bits 0 to 28 are the global tile number (0 an empty cell), the top three
// bits flip the tile.
using TMXTileFlags = uint32_t;
constexpr TMXTileFlags kTMXTileHorizontalFlag = 0x80000000u;
constexpr TMXTileFlags kTMXTileVerticalFlag = 0x40000000u;
constexpr TMXTileFlags kTMXTileDiagonalFlag = 0x20000000u;
constexpr TMXTileFlags kTMXFlippedAllFlags = kTMXTileHorizontalFlag | kTMXTileVerticalFlag | kTMXTileDiagonalFlag;
constexpr uint32_t kTMXFlippedMask = ~kTMXFlippedAllFlags;
// On hexagonal maps the map editor turns a tile by 120° with bit 28 (and by 60° with the diagonal
// flag): there the bit is a flag too, not part of the tile number.
constexpr TMXTileFlags kTMXTileRotatedHexagonal120Flag = 0x10000000u;

namespace TMXOrientation {
constexpr int ORTHOGONAL = 0;
constexpr int HEXAGONAL = 1;
constexpr int ISOMETRIC = 2;
constexpr int STAGGERED = 3;
} // namespace TMXOrientation

// The bits of a GID that turn or mirror the tile on a map of the orientation.
constexpr TMXTileFlags tmxTileFlagBits(int orientation)
{
    return orientation == TMXOrientation::HEXAGONAL ? kTMXFlippedAllFlags | kTMXTileRotatedHexagonal120Flag
                                                    : kTMXFlippedAllFlags;
}

namespace TMXStaggerAxis {
constexpr int X = 0;
constexpr int Y = 1;
} // namespace TMXStaggerAxis

namespace TMXStaggerIndex {
constexpr int ODD = 0;
constexpr int EVEN = 1;
} // namespace TMXStaggerIndex

// The order in which the map editor draws the cells of an orthogonal map ("renderorder"): rows from
// the top or the bottom, each from its left or its right end.
namespace TMXRenderOrder {
constexpr int RIGHT_DOWN = 0;
constexpr int RIGHT_UP = 1;
constexpr int LEFT_DOWN = 2;
constexpr int LEFT_UP = 3;
} // namespace TMXRenderOrder

// The element that the parser's "property" and "tile" elements belong to.
namespace TMXParentElement {
constexpr int NONE = 0;
constexpr int MAP = 1;
constexpr int LAYER = 2;
constexpr int OBJECT_GROUP = 3;
constexpr int OBJECT = 4;
constexpr int TILE = 5;
} // namespace TMXParentElement

// Bit flags: the encodings and compressions of layer data.
namespace TMXLayerAttrib {
constexpr int NONE = 1;
constexpr int BASE64 = 2;
constexpr int GZIP = 4;
constexpr int ZLIB = 8;
constexpr int CSV = 16;
} // namespace TMXLayerAttrib

namespace TMXObjectType {
constexpr int RECTANGLE = 0;
constexpr int ELLIPSE = 1;
constexpr int POLYGON = 2;
constexpr int POLYLINE = 3;
constexpr int TILE_IMAGE = 4;
} // namespace TMXObjectType

} // namespace qf
