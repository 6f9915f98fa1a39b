// The quads a layer draws in a frame: those of the cells the target being drawn into can show, found
// with the layer's whole transform to that target (so that a moved, turned, scaled or tilted map, one
// drawn into a render texture and one under a camera are culled alike), and of the cells' sprites, all
// in cell order. A view that fits one batch is kept in the atlas and made again only when the rows
// shown or the cells change, so that a still or slowly scrolling map draws from its vertex buffer; a
// larger one (a whole big map shown at once) is streamed through the atlas a batch at a time while the
// frame is drawn, so that memory stays the same whatever is shown.

#include "scene/tilemap/TMXLayer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/math/Mat4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/VisibleArea.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Below this many quads the atlas never shrinks; above, it gives memory back once it holds four times
// what a frame needs.
constexpr size_t kQuadsKeptAtLeast = 4096;
// The most quads a view keeps in the atlas; a larger view is streamed through batches of this many
// (one draw call each: 16-bit indices reach 16384 quads).
constexpr size_t kQuadsPerBatch = 16384;

// A polygon of the cell grid, in (fractional) cell coordinates.
using GridPolygon = PlanePolygon;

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

size_t TMXLayer::quadCount(const std::vector<RowSpan>& rows, size_t extra)
{
    for (const RowSpan& row : rows) {
        extra += static_cast<size_t>(std::max(0, row.last - row.first + 1));
    }
    return extra;
}

void TMXLayer::matchProgramToColours()
{
    // Cells drawn white and opaque need no colour: the texture-only program spares the rasteriser a
    // varying and a multiply a pixel. A program the game or the alpha test chose is left alone.
    const bool plain = _opacity == 255 && _descendants.empty();
    if (plain == _drawsPlain) {
        return;
    }
    GLProgramState* from = GLProgramState::getOrCreateWithGLProgramName(
        plain ? GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR : GLProgram::SHADER_NAME_POSITION_TEXTURE);
    GLProgramState* to = GLProgramState::getOrCreateWithGLProgramName(
        plain ? GLProgram::SHADER_NAME_POSITION_TEXTURE : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    if (!from || !to || getGLProgramState() != from) {
        return;
    }
    setGLProgramState(to);
    _drawsPlain = plain;
}

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    matchProgramToColours();
    if (_setUp && _tiles && _tileSet && _textureAtlas) {
        viewRows(transform, &_frameRows);
        if (quadCount(_frameRows, _descendants.size()) > kQuadsPerBatch) {
            _viewRows.swap(_frameRows);
            drawStreamed(renderer, transform, flags);
            return;
        }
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

void TMXLayer::viewRows(const Mat4& transform, std::vector<RowSpan>* rows) const
{
    rows->clear();
    if (_gridWidth <= 0 || _gridHeight <= 0) {
        return;
    }
    if (_director && !_director->isCullingEnabled()) {
        for (int y = 0; y < _gridHeight; ++y) {
            rows->push_back({y, 0, _gridWidth - 1});
        }
        return;
    }
    // Cells take the layer's vertex z: one value, or with automatic vertex z one of the range below
    // (an isometric map's reaches lower).
    const float zHigh = _useAutomaticVertexZ ? 0.0f : static_cast<float>(_vertexZvalue);
    const float zLow = _useAutomaticVertexZ ? -(_layerSize.width + _layerSize.height) : zHigh;
    HalfPlane sides[4];
    if (!sidesShown(Renderer::getVisibleProjection() * transform, zLow, zHigh, sides)) {
        return;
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
    if (!(std::fabs(static_cast<double>(across.x) * down.y - static_cast<double>(down.x) * across.y) > 1e-12)) {
        return;
    }
    // Each side taken to cell coordinates: a cell may show when some point of its tile, wherever the
    // footprint and the stagger put it, lies on the side's inner part.
    const Rect footprint = tileFootprint();
    for (HalfPlane& side : sides) {
        const double reach = std::max(side.a * footprint.getMinX(), side.a * footprint.getMaxX()) +
                             std::max(side.b * footprint.getMinY(), side.b * footprint.getMaxY()) +
                             std::fabs(side.a) * stagger.x + std::fabs(side.b) * stagger.y;
        side = {side.a * across.x + side.b * across.y, side.a * down.x + side.b * down.y,
                side.a * origin.x + side.b * origin.y + side.c + reach};
    }

    // The rows: those the grid's rectangle, cut by the four sides, spans.
    const double right = _gridWidth - 1;
    const double last = _gridHeight - 1;
    GridPolygon shown{{{0, 0}, {right, 0}, {right, last}, {0, last}}, 4};
    for (const HalfPlane& side : sides) {
        clipPolygon(&shown, side);
    }
    if (shown.count == 0) {
        return;
    }
    double top = HUGE_VAL;
    double bottom = -HUGE_VAL;
    for (int i = 0; i < shown.count; ++i) {
        top = std::min(top, shown.points[i].y);
        bottom = std::max(bottom, shown.points[i].y);
    }
    // A row more at either end for rounding; rows with no cell at either end are dropped below.
    const int firstRow = std::max(0, static_cast<int>(std::floor(top)) - 1);
    const int lastRow = std::min(_gridHeight - 1, static_cast<int>(std::ceil(bottom)) + 1);
    for (int y = firstRow; y <= lastRow; ++y) {
        // The cells strictly inside every side (a tile that only touches the target's edge shows
        // nothing): side.a × x + rest > 0 for x in (from, to).
        double from = -1;
        double to = _gridWidth;
        for (const HalfPlane& side : sides) {
            const double rest = side.b * y + side.c;
            if (side.a > 0) {
                from = std::max(from, -rest / side.a);
            } else if (side.a < 0) {
                to = std::min(to, rest / -side.a);
            } else if (!(rest > 0)) {
                to = from;
            }
        }
        RowSpan row{y, 0, -1};
        if (from < to) {
            row.first = static_cast<int>(std::floor(from)) + 1;
            row.last = static_cast<int>(std::ceil(to)) - 1;
        }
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

void TMXLayer::collectCellSprites()
{
    // The children in drawing order (a cell's sprite has the cell's index as local z order and tag).
    const TMXCellWalk walk = cellWalk();
    _cellSprites.clear();
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            _cellSprites.push_back({sprite, cellRank(walk, sprite), sprite->getTag(), 0, 0});
        }
    }
    std::stable_sort(_cellSprites.begin(), _cellSprites.end(),
                     [](const CellSprite& a, const CellSprite& b) { return a.rank < b.rank; });
    _spriteCells.clear();
    for (const CellSprite& sprite : _cellSprites) {
        _spriteCells.push_back(sprite.cell);
    }
    std::sort(_spriteCells.begin(), _spriteCells.end());
}

int TMXLayer::placeCellSprite(size_t index, int atlasIndex)
{
    // A sprite's subtree takes the next places, in drawing order; its quads are written by the batch
    // node's draw.
    CellSprite& cellSprite = _cellSprites[index];
    cellSprite.firstQuad = atlasIndex;
    cellSprite.endQuad = rebuildIndexInOrder(cellSprite.sprite, atlasIndex);
    markSubtreeDirty(cellSprite.sprite);
    return cellSprite.endQuad;
}

template <typename Rows, typename SpriteVisitor, typename CellVisitor>
void TMXLayer::walkView(const Rows& rows, SpriteVisitor visitSprite, CellVisitor visitCell) const
{
    // A cell's sprite (with its subtree) is drawn where its cell is, the other sprites after the
    // cells ranked before them.
    size_t nextSprite = 0;
    const auto visitSpritesBefore = [&](int64_t rank) {
        for (; nextSprite < _cellSprites.size() && _cellSprites[nextSprite].rank < rank; ++nextSprite) {
            visitSprite(nextSprite);
        }
    };
    const TMXCellWalk walk = cellWalk();
    const auto visitCellAt = [&](int x, int y) {
        const Cell cell{x, y, x + y * _gridWidth};
        visitSpritesBefore(walk.rank(x, y, _gridWidth, _gridHeight));
        if (!std::binary_search(_spriteCells.begin(), _spriteCells.end(), cell.z) && isDrawn(_tiles[cell.z])) {
            visitCell(cell, _tiles[cell.z]);
        }
    };
    // The one place that orders the cells a frame draws.
    walk.forEach(rows, visitCellAt);
    for (; nextSprite < _cellSprites.size(); ++nextSprite) {
        visitSprite(nextSprite);
    }
}

void TMXLayer::rebuildAtlas(const std::vector<RowSpan>& rows)
{
    _drawnCells = 0;
    _textureAtlas->removeAllQuads();
    collectCellSprites();
    if (!reserveQuads(quadCount(rows, _descendants.size()))) {
        return;
    }
    V3F_C4B_T2F_Quad* atlasQuads = _textureAtlas->getQuads();
    int index = 0;
    walkView(
        rows, [&](size_t sprite) { index = placeCellSprite(sprite, index); },
        [&](const Cell& cell, uint32_t gid) {
            writeCellQuad(&atlasQuads[index++], cell, gid);
            ++_drawnCells;
        });
    _textureAtlas->increaseTotalQuadsWith(index);
}

void TMXLayer::drawStreamed(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // The cell sprites' quads first: the batch node's draw writes them to the first places, where the
    // frame's stream takes them from. The atlas holds them and a batch of cells.
    _viewDirty = true;
    _drawnCells = 0;
    _textureAtlas->removeAllQuads();
    collectCellSprites();
    if (!reserveQuads(std::max(kQuadsPerBatch, _descendants.size()))) {
        return;
    }
    int placed = 0;
    for (size_t sprite = 0; sprite < _cellSprites.size(); ++sprite) {
        placed = placeCellSprite(sprite, placed);
    }
    _textureAtlas->increaseTotalQuadsWith(placed);
    for (Node* child : _children) {
        child->updateTransform();
    }
    if (!renderer) {
        return;
    }
    BatchCommand& command = renderer->commandForVisit(_batchCommand);
    command.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    command.setOwner(this);
    if (!command.isVisitCopy()) {
        command.setQuadStreamer(
            [this](TextureAtlas* atlas) { streamView(atlas, {_viewRows.data(), _viewRows.size()}); });
        renderer->addCommand(&command);
        return;
    }
    // Drawn later than the game may move the layer on: the rows this visit shows are kept (the cells'
    // tiles are read as the stream draws them).
    VisitStorage& storage = renderer->getVisitStorage();
    const auto* rows = static_cast<const RowSpan*>(storage.keep(_viewRows.data(), sizeof(RowSpan) * _viewRows.size()));
    const RowSpans* kept = rows || _viewRows.empty() ? storage.copyValue(RowSpans{rows, _viewRows.size()}) : nullptr;
    if (kept) {
        command.setQuadStreamer([this, kept](TextureAtlas* atlas) { streamView(atlas, *kept); });
        renderer->addCommand(&command);
    }
}

void TMXLayer::streamView(TextureAtlas* atlas, const RowSpans& rows)
{
    // The sprites' quads move aside while the batches pass through the atlas, and come back after.
    const int spriteQuads = atlas->getTotalQuads();
    _spriteQuads.assign(atlas->getQuads(), atlas->getQuads() + spriteQuads);
    const auto batchSize = static_cast<int>(std::min<size_t>(kQuadsPerBatch, atlas->getCapacity()));
    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    int filled = 0;
    const auto nextQuad = [&]() {
        if (filled == batchSize) {
            atlas->drawNumberOfQuads(filled, 0);
            quads = atlas->getQuads();
            filled = 0;
        }
        return &quads[filled++];
    };
    int drawn = 0;
    walkView(
        rows,
        [&](size_t sprite) {
            for (int quad = _cellSprites[sprite].firstQuad; quad < _cellSprites[sprite].endQuad; ++quad) {
                *nextQuad() = _spriteQuads[static_cast<size_t>(quad)];
            }
        },
        [&](const Cell& cell, uint32_t gid) {
            writeCellQuad(nextQuad(), cell, gid);
            ++drawn;
        });
    if (filled > 0) {
        atlas->drawNumberOfQuads(filled, 0);
    }
    _drawnCells = drawn;
    std::copy(_spriteQuads.begin(), _spriteQuads.end(), atlas->getQuads());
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
