#pragma once

#include "core/math/Geometry.h"
#include "scene/tilemap/TMXCodes.h"
#include "scene/tilemap/TMXValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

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

// The signed remainder of the truncated coordinate by 2 (-1, 0 or 1), exact for any finite float and
// never converted to an integer, which one beyond an int's range would overflow; NaN for a coordinate
// that is not finite.
inline float tmxParity(float coordinate)
{
    return std::fmod(std::trunc(coordinate), 2.0f);
}

// Whether the stagger index shifts the row (stagger axis y) or column (axis x) at a finite coordinate:
// odd ones for the index odd, even ones (the first among them) for even.
inline bool tmxIsShifted(float coordinate, int staggerIndex)
{
    const bool odd = tmxParity(coordinate) != 0.0f;
    return odd == (staggerIndex == TMXStaggerIndex::ODD);
}

// The position of a cell of a staggered grid of layerHeight rows (its bottom-left corner, y up from
// the layer's bottom edge), pixels, as the map editor places it: the shifted rows move half a tile
// right, the shifted columns half a tile down, and each interlocks with its neighbours over half a
// tile.
inline Vec2 tmxStaggeredCellPosition(const Vec2& cell, float layerHeight, const Size& tileSize, int staggerAxis,
                                     int staggerIndex)
{
    const bool shifted = tmxIsShifted(staggerAxis == TMXStaggerAxis::X ? cell.x : cell.y, staggerIndex);
    if (staggerAxis == TMXStaggerAxis::X) {
        return Vec2(cell.x * tileSize.width / 2,
                    (layerHeight - cell.y - 1) * tileSize.height + (shifted ? 0 : tileSize.height / 2));
    }
    return Vec2(cell.x * tileSize.width + (shifted ? tileSize.width / 2 : 0),
                (layerHeight - cell.y - 1) * tileSize.height / 2);
}

// The order in which a layer's cells are drawn, so that where tiles larger than their cells overlap,
// the one on top is the map editor's: an orthogonal map walks its rows and columns in the directions
// its render order gives; staggered and hexagonal maps go row by row from the top, left to right,
// and where columns are staggered, a row's raised columns come before its lowered ones; an isometric
// map goes by the rows of its diamonds on screen (cells of one x + y), from the top, left to right.
// The other orientations ignore the render order, as the editor does.
struct TMXCellWalk {
    bool rowsUp = false;
    bool columnsLeft = false;
    // The stagger index of the lowered columns, drawn after the others; -1 when columns are not
    // staggered.
    int loweredColumns = -1;
    bool diagonals = false;

    // A key that grows in drawing order, for the cell (x, y) of a grid of width × height.
    int64_t rank(int x, int y, int width, int height) const
    {
        if (diagonals) {
            return (int64_t{x} + y) * width + x;
        }
        const int64_t row = rowsUp ? height - 1 - y : y;
        const int pass = loweredColumns >= 0 && tmxIsShifted(static_cast<float>(x), loweredColumns) ? 1 : 0;
        const int64_t column = columnsLeft ? width - 1 - x : x;
        return (row * 2 + pass) * width + column;
    }

    // Calls visit(x, y) for the cells of spans (ascending rows, each with members y, first and last:
    // its columns first to last, empty when first > last; in a vector or anything indexed like one)
    // in drawing order.
    template <class Spans, class Visit>
    void forEach(const Spans& spans, Visit&& visit) const
    {
        if (spans.empty()) {
            return;
        }
        if (diagonals) {
            forEachDiagonal(spans, visit);
            return;
        }
        const size_t count = spans.size();
        for (size_t i = 0; i < count; ++i) {
            const auto& span = spans[rowsUp ? count - 1 - i : i];
            for (int pass = 0; pass < (loweredColumns >= 0 ? 2 : 1); ++pass) {
                for (int step = 0; step <= span.last - span.first; ++step) {
                    const int x = columnsLeft ? span.last - step : span.first + step;
                    if (loweredColumns < 0 || (tmxIsShifted(static_cast<float>(x), loweredColumns) ? 1 : 0) == pass) {
                        visit(x, span.y);
                    }
                }
            }
        }
    }

private:
    template <class Spans, class Visit>
    static void forEachDiagonal(const Spans& spans, Visit&& visit)
    {
        using Span = std::decay_t<decltype(spans[0])>;
        // A diagonal runs left to right, from its lowest row up.
        int firstRow = INT32_MAX;
        int lastRow = INT32_MIN;
        int firstColumn = INT32_MAX;
        int lastColumn = INT32_MIN;
        for (const Span& span : spans) {
            if (span.first <= span.last) {
                firstRow = std::min(firstRow, span.y);
                lastRow = std::max(lastRow, span.y);
                firstColumn = std::min(firstColumn, span.first);
                lastColumn = std::max(lastColumn, span.last);
            }
        }
        if (firstRow > lastRow) {
            return;
        }
        std::vector<const Span*> rows(static_cast<size_t>(lastRow - firstRow) + 1, nullptr);
        for (const Span& span : spans) {
            if (span.first <= span.last) {
                rows[static_cast<size_t>(span.y - firstRow)] = &span;
            }
        }
        for (int sum = firstRow + firstColumn; sum <= lastRow + lastColumn; ++sum) {
            for (int y = std::min(lastRow, sum - firstColumn); y >= std::max(firstRow, sum - lastColumn); --y) {
                const Span* span = rows[static_cast<size_t>(y - firstRow)];
                const int x = sum - y;
                if (span && x >= span->first && x <= span->last) {
                    visit(x, y);
                }
            }
        }
    }
};

inline TMXCellWalk tmxCellWalk(int orientation, int renderOrder, int staggerAxis, int staggerIndex)
{
    TMXCellWalk walk;
    switch (orientation) {
    case TMXOrientation::ORTHOGONAL:
        walk.rowsUp = renderOrder == TMXRenderOrder::RIGHT_UP || renderOrder == TMXRenderOrder::LEFT_UP;
        walk.columnsLeft = renderOrder == TMXRenderOrder::LEFT_DOWN || renderOrder == TMXRenderOrder::LEFT_UP;
        break;
    case TMXOrientation::ISOMETRIC:
        walk.diagonals = true;
        break;
    case TMXOrientation::STAGGERED:
    case TMXOrientation::HEXAGONAL:
        walk.loweredColumns = staggerAxis == TMXStaggerAxis::X ? staggerIndex : -1;
        break;
    default:
        break;
    }
    return walk;
}

} // namespace qf
