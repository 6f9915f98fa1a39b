// The quads a layer draws in a frame: those of the cells that can be on screen, found by taking the
// screen's rectangle into the layer's space (so a moved, turned or scaled map is culled alike), and of
// the cells' sprites, all in cell order. They are made again only when the rows on screen or the
// cells change, so that a still or slowly scrolling map draws from its vertex buffer.

#include "scene/tilemap/TMXLayer.h"

#include "core/base/Log.h"
#include "core/math/Mat4.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Below this many quads the atlas never shrinks; above, it gives memory back once it holds four times
// what a frame needs.
constexpr size_t kQuadsKeptAtLeast = 4096;

struct Box {
    double minX;
    double minY;
    double maxX;
    double maxY;
};

// The open interval of t for which start + t × step lies strictly between low and high; empty (low
// above high) when none does.
void narrow(double start, double step, double low, double high, double* from, double* to)
{
    if (std::fabs(step) < 1e-9) {
        if (!(start > low && start < high)) {
            *from = 1;
            *to = 0;
        }
        return;
    }
    double first = (low - start) / step;
    double last = (high - start) / step;
    if (first > last) {
        std::swap(first, last);
    }
    *from = std::max(*from, first);
    *to = std::min(*to, last);
}

// The whole numbers strictly inside (from, to), within [0, count - 1]; false when there are none.
bool wholeNumbersInside(double from, double to, int count, int* first, int* last)
{
    from = std::max(from, -1.0);
    to = std::min(to, static_cast<double>(count));
    if (!(from < to)) {
        return false;
    }
    *first = static_cast<int>(std::floor(from)) + 1;
    *last = static_cast<int>(std::ceil(to)) - 1;
    return *first <= *last;
}

// The sprite and the sprites below it write their quads at the next draw.
void markSubtreeDirty(Sprite* sprite)
{
    sprite->setDirty(true);
    for (Node* child : sprite->getChildren()) {
        if (auto* below = dynamic_cast<Sprite*>(child)) {
            markSubtreeDirty(below);
        }
    }
}

} // namespace

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_setUp && _tiles && _tileSet && _textureAtlas) {
        visibleRows(transform, &_frameRows);
        if (_viewDirty || _frameRows != _viewRows) {
            _viewRows.swap(_frameRows);
            _viewDirty = false;
            rebuildAtlas(_viewRows);
        }
    }
    SpriteBatchNode::draw(renderer, transform, flags);
}

Rect TMXLayer::tileFootprint() const
{
    const float scale = contentScaleFactor();
    const float width = _tileSet->tileSize.width / scale;
    const float height = _tileSet->tileSize.height / scale;
    if (_layerOrientation == TMXOrientation::HEXAGONAL) {
        // Turned by any angle about its centre.
        const float radius = std::hypot(width, height) / 2;
        return Rect(width / 2 - radius, height / 2 - radius, 2 * radius, 2 * radius);
    }
    // Standing, or turned a quarter with its sides swapped.
    const float side = std::max(width, height);
    return Rect(0, 0, side, side);
}

void TMXLayer::visibleRows(const Mat4& transform, std::vector<RowSpan>* rows) const
{
    rows->clear();
    // The screen's rectangle in the layer's space: its corners through the inverse of the 2D part of
    // the transform. A transform that flattens the layer shows nothing.
    const float* m = transform.m;
    const double determinant = static_cast<double>(m[0]) * m[5] - static_cast<double>(m[4]) * m[1];
    if (!(std::fabs(determinant) > 1e-12) || _gridWidth <= 0 || _gridHeight <= 0) {
        return;
    }
    const Rect visible = Renderer::getVisibleRect();
    Box screen{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    const Vec2 corners[] = {visible.origin, Vec2(visible.getMaxX(), visible.getMinY()),
                            Vec2(visible.getMinX(), visible.getMaxY()), Vec2(visible.getMaxX(), visible.getMaxY())};
    for (const Vec2& corner : corners) {
        const double x = corner.x - m[12];
        const double y = corner.y - m[13];
        const double localX = (m[5] * x - m[4] * y) / determinant;
        const double localY = (m[0] * y - m[1] * x) / determinant;
        screen = {std::min(screen.minX, localX), std::min(screen.minY, localY), std::max(screen.maxX, localX),
                  std::max(screen.maxY, localY)};
    }

    // Cell positions are affine in (x, y) but for the half-tile shift of staggered rows or columns:
    // position = origin + x × across + y × down + shift, |shift| at most stagger.
    const Vec2 origin = tilePositionAt(Vec2(0, 0));
    const Vec2 across = (tilePositionAt(Vec2(2, 0)) - origin) / 2;
    const Vec2 down = (tilePositionAt(Vec2(0, 2)) - origin) / 2;
    Vec2 stagger;
    for (const Vec2& cell : {Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)}) {
        const Vec2 shift = tilePositionAt(cell) - (origin + across * cell.x + down * cell.y);
        stagger = Vec2(std::max(stagger.x, std::fabs(shift.x)), std::max(stagger.y, std::fabs(shift.y)));
    }
    // Where a cell's position must lie for some of its tile to be on screen.
    const Rect footprint = tileFootprint();
    const Box positions{screen.minX - footprint.getMaxX() - stagger.x, screen.minY - footprint.getMaxY() - stagger.y,
                        screen.maxX - footprint.getMinX() + stagger.x, screen.maxY - footprint.getMinY() + stagger.y};

    // The rows: those of the box's corners taken back to cell coordinates.
    const double cellDeterminant = static_cast<double>(across.x) * down.y - static_cast<double>(down.x) * across.y;
    if (!(std::fabs(cellDeterminant) > 1e-12)) {
        return;
    }
    double rowFrom = HUGE_VAL;
    double rowTo = -HUGE_VAL;
    for (const double x : {positions.minX, positions.maxX}) {
        for (const double y : {positions.minY, positions.maxY}) {
            const double row = (across.x * (y - origin.y) - across.y * (x - origin.x)) / cellDeterminant;
            rowFrom = std::min(rowFrom, row);
            rowTo = std::max(rowTo, row);
        }
    }
    int firstRow = 0;
    int lastRow = 0;
    if (!wholeNumbersInside(rowFrom, rowTo, _gridHeight, &firstRow, &lastRow)) {
        return;
    }
    for (int y = firstRow; y <= lastRow; ++y) {
        const double startX = origin.x + static_cast<double>(down.x) * y;
        const double startY = origin.y + static_cast<double>(down.y) * y;
        double from = -HUGE_VAL;
        double to = HUGE_VAL;
        narrow(startX, across.x, positions.minX, positions.maxX, &from, &to);
        narrow(startY, across.y, positions.minY, positions.maxY, &from, &to);
        RowSpan row{y, 0, -1};
        wholeNumbersInside(from, to, _gridWidth, &row.first, &row.last);
        rows->push_back(row);
    }
    // Rows with no cell on screen at either end add nothing.
    while (!rows->empty() && rows->back().first > rows->back().last) {
        rows->pop_back();
    }
    const auto firstShown =
        std::find_if(rows->begin(), rows->end(), [](const RowSpan& row) { return row.first <= row.last; });
    rows->erase(rows->begin(), firstShown);
}

bool TMXLayer::reserveQuads(size_t quads)
{
    const auto capacity = static_cast<size_t>(_textureAtlas->getCapacity());
    size_t wanted = capacity;
    if (capacity < quads) {
        wanted = quads + quads / 4;
    } else if (capacity > kQuadsKeptAtLeast && capacity > 4 * quads) {
        wanted = std::max(kQuadsKeptAtLeast, 2 * quads);
    }
    if (wanted == capacity) {
        return true;
    }
    if (wanted > static_cast<size_t>(INT32_MAX / 96) || !_textureAtlas->resizeCapacity(static_cast<int>(wanted))) {
        log("TMXLayer: layer \"%s\": no memory for the %zu quads on screen; it is not drawn", _layerName.c_str(),
            quads);
        return false;
    }
    return true;
}

void TMXLayer::rebuildAtlas(const std::vector<RowSpan>& rows)
{
    _drawnCells = 0;
    _textureAtlas->removeAllQuads();
    // The children in cell order (a cell's sprite has the cell's index as local z order and tag).
    std::vector<Sprite*> sprites;
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            sprites.push_back(sprite);
        }
    }
    const TMXCellWalk walk = cellWalk();
    std::stable_sort(sprites.begin(), sprites.end(),
                     [&](const Sprite* a, const Sprite* b) { return cellRank(walk, a) < cellRank(walk, b); });
    std::vector<int> spriteCells;
    for (const Sprite* sprite : sprites) {
        spriteCells.push_back(sprite->getTag());
    }
    std::sort(spriteCells.begin(), spriteCells.end());

    size_t quads = _descendants.size();
    for (const RowSpan& row : rows) {
        quads += static_cast<size_t>(row.last - row.first + 1);
    }
    if (!reserveQuads(quads)) {
        return;
    }
    V3F_C4B_T2F_Quad* atlasQuads = _textureAtlas->getQuads();
    int index = 0;
    size_t nextSprite = 0;
    // A sprite's subtree takes the next places, in drawing order; its quads are written by the
    // batch node's draw.
    const auto placeSpritesBefore = [&](int64_t rank) {
        for (; nextSprite < sprites.size() && cellRank(walk, sprites[nextSprite]) < rank; ++nextSprite) {
            index = rebuildIndexInOrder(sprites[nextSprite], index);
            markSubtreeDirty(sprites[nextSprite]);
        }
    };
    walk.forEach(rows, [&](int x, int y) {
        const Cell cell{x, y, x + y * _gridWidth};
        placeSpritesBefore(walk.rank(x, y, _gridWidth, _gridHeight));
        const bool hasSprite = std::binary_search(spriteCells.begin(), spriteCells.end(), cell.z);
        if (!hasSprite && isDrawn(_tiles[cell.z])) {
            writeCellQuad(&atlasQuads[index++], cell, _tiles[cell.z]);
            ++_drawnCells;
        }
    });
    for (; nextSprite < sprites.size(); ++nextSprite) {
        index = rebuildIndexInOrder(sprites[nextSprite], index);
        markSubtreeDirty(sprites[nextSprite]);
    }
    _textureAtlas->increaseTotalQuadsWith(index);
}

void TMXLayer::writeCellQuad(V3F_C4B_T2F_Quad* quad, const Cell& cell, uint32_t gid)
{
    const float scale = contentScaleFactor();
    const Rect pixels = _tileSet->getRectForGID(tileNumber(gid));
    const float width = pixels.size.width / scale;
    const float height = pixels.size.height / scale;
    const Vec2 coordinate = cellCoordinate(cell);
    const Vec2 position = tilePositionAt(coordinate);
    const auto z = static_cast<float>(vertexZForTile(coordinate));
    const TileTurn turn = tileTurn(gid, Size(width, height));

    const Texture2D* texture = getTexture();
    const auto textureWidth = static_cast<float>(texture->getPixelsWide());
    const auto textureHeight = static_cast<float>(texture->getPixelsHigh());
    float left = pixels.origin.x / textureWidth;
    float right = (pixels.origin.x + pixels.size.width) / textureWidth;
    float top = pixels.origin.y / textureHeight;
    float bottom = (pixels.origin.y + pixels.size.height) / textureHeight;
    if (turn.flippedX) {
        std::swap(left, right);
    }
    if (turn.flippedY) {
        std::swap(top, bottom);
    }

    // The corners as a sprite of the tile placed by prepareTileSprite would have them.
    const auto corner = [&](float x, float y) {
        if (!turn.turned) {
            return Vec3(position.x + x, position.y + y, z);
        }
        const double radians = turn.rotation * M_PI / 180;
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        const double dx = x - width / 2;
        const double dy = y - height / 2;
        return Vec3(static_cast<float>(position.x + turn.centreOffset.x + dx * cosine + dy * sine),
                    static_cast<float>(position.y + turn.centreOffset.y - dx * sine + dy * cosine), z);
    };
    Color4B color(255, 255, 255, _opacity);
    if (texture->hasPremultipliedAlpha()) {
        const float alpha = _opacity / 255.0f;
        color.r = color.g = color.b = static_cast<uint8_t>(255 * alpha);
    }
    quad->bl = {corner(0, 0), color, Tex2F(left, bottom)};
    quad->br = {corner(width, 0), color, Tex2F(right, bottom)};
    quad->tl = {corner(0, height), color, Tex2F(left, top)};
    quad->tr = {corner(width, height), color, Tex2F(right, top)};
}

} // namespace qf
