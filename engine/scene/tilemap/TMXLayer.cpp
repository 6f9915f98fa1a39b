#include "scene/tilemap/TMXLayer.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "core/files/AssetLoad.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Texture2D.h"
#include "scene/ScriptHooks.h"
#include "scene/sprites/Sprite.h"
#include "scene/tilemap/TMXGeometry.h"
#include "scene/tilemap/TMXLayerInfo.h"
#include "scene/tilemap/TMXMapInfo.h"
#include "scene/tilemap/TMXTilesetTexture.h"
#include "scene/tilemap/TMXValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace qf {

namespace {

constexpr float kAtlasCapacityPerCell = 0.35f;
// The atlas holds a frame's quads: it starts no larger than a screenful of small tiles needs, and
// grows with what is on screen.
constexpr int kMaxInitialQuads = 4096;
constexpr const char* kVertexZProperty = "qf_vertexz";
constexpr const char* kAlphaFuncProperty = "qf_alpha_func";

// The turn and mirror of a tile whose diagonal flag is set, by its other two flags.
struct DiagonalTurn {
    TMXTileFlags flags;
    float rotation;
    bool flippedX;
};
constexpr DiagonalTurn kDiagonalTurns[] = {
    {kTMXTileHorizontalFlag, 90, false},
    {kTMXTileVerticalFlag, 270, false},
    {kTMXTileHorizontalFlag | kTMXTileVerticalFlag, 90, true},
    {0, 270, true},
};

// The signed remainder of the truncated coordinate is 1.
bool isOdd(float coordinate)
{
    return tmxParity(coordinate) == 1.0f;
}

} // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    return createAutoreleased<TMXLayer>(
        [=](TMXLayer* layer) { return layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo); });
}

TMXLayer::TMXLayer() = default;

TMXLayer::~TMXLayer()
{
    std::free(_tiles);
}

std::string TMXLayer::getDescription() const
{
    return StringUtils::format("<TMXLayer | tag = %d, size = %d,%d>", _tag, truncateToInt(_mapTileSize.width),
                               truncateToInt(_mapTileSize.height));
}

void TMXLayer::setTileSet(TMXTilesetInfo* tileset)
{
    // Script reaches it through getTileSet: its script object lives while the layer keeps it.
    replaceTied(this, &_tileSet, tileset, TieReason::Record);
    invalidateView();
}

void TMXLayer::setLayerOrientation(int orientation)
{
    _layerOrientation = orientation;
    invalidateView();
}

void TMXLayer::setLayerSize(const Size& size)
{
    _layerSize = size;
    invalidateView();
}

void TMXLayer::setMapTileSize(const Size& size)
{
    _mapTileSize = size;
    invalidateView();
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    if (!tilesetInfo || !layerInfo || !mapInfo) {
        log("TMXLayer: a layer needs a tileset, a layer record and a map");
        return false;
    }
    if (tilesetInfo->imageCollection) {
        log("TMXLayer: layer \"%s\": the tileset \"%s\" is an image collection, which layers cannot draw",
            layerInfo->name.c_str(), tilesetInfo->name.c_str());
        return false;
    }
    const size_t cells = layerInfo->cellCount(TMXMapInfo::getMaxLayerCells());
    if (!layerInfo->tiles || cells == 0 || layerInfo->tileCount != cells) {
        log("TMXLayer: layer \"%s\" has no grid of its size", layerInfo->name.c_str());
        return false;
    }
    _layerSize = layerInfo->layerSize;
    AssetLoad load("Image", tilesetInfo->imagePath);
    Texture2D* texture = _director ? tilesetTexture(tilesetInfo) : nullptr;
    if (!texture) {
        load.failDecoding("");
        log("TMXLayer: layer \"%s\": cannot load the tileset image \"%s\": %s", layerInfo->name.c_str(),
            tilesetInfo->imagePath.c_str(), load.takeReason().c_str());
        return false;
    }
    const auto capacity = static_cast<int>(
        std::min(1.0f + static_cast<float>(cells) * kAtlasCapacityPerCell, static_cast<float>(kMaxInitialQuads)));
    if (!SpriteBatchNode::initWithTexture(texture, capacity)) {
        return false;
    }

    _layerName = layerInfo->name;
    _opacity = layerInfo->opacity;
    _properties = layerInfo->properties;
    _contentScaleFactor = contentScaleFactor();
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();
    _renderOrder = mapInfo->getRenderOrder();

    // The layer's own pixel offset (and its groups'), y down as the file counts it.
    const Vec2 pixelOffset(layerInfo->pixelOffset.x, -layerInfo->pixelOffset.y);
    setPosition((layerOffsetFor(layerInfo->offset) + pixelOffset) / _contentScaleFactor);
    setContentSize(layerPixelSize() / _contentScaleFactor);
    _useAutomaticVertexZ = false;
    _vertexZvalue = 0;

    // The grid has one owner: the record lets go of it, so that no second layer can free it again.
    // A layer initialised again lets go of its earlier grid.
    std::free(_tiles);
    _tiles = layerInfo->tiles;
    _released = false;
    _setUp = false;
    _gridWidth = static_cast<int>(layerInfo->layerSize.width);
    _gridHeight = static_cast<int>(layerInfo->layerSize.height);
    layerInfo->tiles = nullptr;
    layerInfo->tileCount = 0;
    layerInfo->ownTiles = false;
    invalidateView();
    return true;
}

void TMXLayer::releaseMap()
{
    // The grid is what the layer draws from (four bytes a cell): it stays for drawing, and only
    // reading and editing end.
    _released = true;
}

Value TMXLayer::getProperty(const std::string& propertyName) const
{
    return propertyOf(_properties, propertyName);
}

// Geometry

Size TMXLayer::layerPixelSize() const
{
    return tmxGridPixelSize(_layerOrientation, _layerSize, _mapTileSize, _staggerAxis, _hexSideLength);
}

Vec2 TMXLayer::layerOffsetFor(const Vec2& offset) const
{
    const float width = _mapTileSize.width;
    const float height = _mapTileSize.height;
    const auto side = static_cast<float>(_hexSideLength);
    switch (_layerOrientation) {
    case TMXOrientation::ORTHOGONAL:
        return Vec2(offset.x * width, -offset.y * height);
    case TMXOrientation::ISOMETRIC:
        return Vec2(width / 2 * (offset.x - offset.y), height / 2 * (-offset.x - offset.y));
    case TMXOrientation::STAGGERED: {
        const float shift = isOdd(std::fabs(offset.y)) ? width / 2 : 0;
        return Vec2(offset.x * width + shift, -offset.y * height / 2);
    }
    case TMXOrientation::HEXAGONAL:
        if (_staggerAxis == TMXStaggerAxis::Y) {
            const float shift = _staggerIndex == TMXStaggerIndex::EVEN ? static_cast<float>(truncateToInt(width / 2)) : 0;
            return Vec2(offset.x * width + shift, -offset.y * (height - (height - side) / 2));
        }
        if (_staggerAxis == TMXStaggerAxis::X) {
            const float shift = _staggerIndex == TMXStaggerIndex::ODD ? static_cast<float>(truncateToInt(height / 2)) : 0;
            return Vec2(offset.x * (width - (width - side) / 2), -offset.y * height + shift);
        }
        return Vec2::ZERO;
    default:
        return Vec2::ZERO;
    }
}

Vec2 TMXLayer::getPositionAt(const Vec2& tileCoordinate)
{
    return positionAt(tileCoordinate);
}

Vec2 TMXLayer::positionAt(const Vec2& tileCoordinate) const
{
    using PositionRule = Vec2 (TMXLayer::*)(const Vec2&) const;
    // By orientation code.
    static const PositionRule kPositionRules[] = {
        &TMXLayer::positionForOrthoAt,
        &TMXLayer::positionForHexAt,
        &TMXLayer::positionForIsoAt,
        &TMXLayer::positionForStaggeredAt,
    };
    if (_layerOrientation < 0 || _layerOrientation >= static_cast<int>(std::size(kPositionRules))) {
        return Vec2::ZERO;
    }
    // A cell has no position at NaN or an infinity, nor a row or column to shift by.
    if (!std::isfinite(tileCoordinate.x) || !std::isfinite(tileCoordinate.y)) {
        log("TMXLayer: getPositionAt: the cell (%g, %g) of the layer \"%s\" is not a finite coordinate; (0, 0) is "
            "answered",
            static_cast<double>(tileCoordinate.x), static_cast<double>(tileCoordinate.y), _layerName.c_str());
        return Vec2::ZERO;
    }
    return (this->*kPositionRules[_layerOrientation])(tileCoordinate) / contentScaleFactor();
}

Vec2 TMXLayer::positionForOrthoAt(const Vec2& cell) const
{
    return Vec2(cell.x * _mapTileSize.width, (_layerSize.height - cell.y - 1) * _mapTileSize.height);
}

Vec2 TMXLayer::positionForIsoAt(const Vec2& cell) const
{
    // The diamond of cell (0, 0) is the top one, its left corner as many half tiles in as the layer
    // has rows; the layer is as high as width + height half tiles.
    return Vec2(_mapTileSize.width / 2 * (_layerSize.height + cell.x - cell.y - 1),
                _mapTileSize.height / 2 * (_layerSize.width + _layerSize.height - cell.x - cell.y - 2));
}

Vec2 TMXLayer::positionForStaggeredAt(const Vec2& cell) const
{
    return tmxStaggeredCellPosition(cell, _layerSize.height, _mapTileSize, _staggerAxis, _staggerIndex);
}

Vec2 TMXLayer::positionForHexAt(const Vec2& cell) const
{
    const float width = _mapTileSize.width;
    const float height = _mapTileSize.height;
    const auto side = static_cast<float>(_hexSideLength);
    const float sign = _staggerIndex == TMXStaggerIndex::ODD ? 1.0f : -1.0f;
    // Only hexagonal tiles are placed by the tileset's tile offset.
    const Vec2 tileOffset = _tileSet ? _tileSet->tileOffset : Vec2::ZERO;
    if (_staggerAxis == TMXStaggerAxis::Y) {
        const float shift = isOdd(cell.y) ? width / 2 * sign : 0;
        return Vec2(cell.x * width + shift + tileOffset.x,
                    (_layerSize.height - cell.y - 1) * (height - (height - side) / 2) - tileOffset.y);
    }
    if (_staggerAxis == TMXStaggerAxis::X) {
        const float shift = isOdd(cell.x) ? height / 2 * -sign : 0;
        return Vec2(cell.x * (width - (width - side) / 2) + tileOffset.x,
                    (_layerSize.height - cell.y - 1) * height + shift - tileOffset.y);
    }
    return Vec2::ZERO;
}

Vec2 TMXLayer::tilePositionAt(const Vec2& tileCoordinate) const
{
    // Hexagonal positions hold the tile offset already.
    if (!_tileSet || _layerOrientation == TMXOrientation::HEXAGONAL) {
        return positionAt(tileCoordinate);
    }
    const Vec2& offset = _tileSet->tileOffset;
    return positionAt(tileCoordinate) + Vec2(offset.x, -offset.y) / contentScaleFactor();
}

TMXCellWalk TMXLayer::cellWalk() const
{
    return tmxCellWalk(_layerOrientation, _renderOrder, _staggerAxis, _staggerIndex);
}

int64_t TMXLayer::cellRank(const TMXCellWalk& walk, const Node* sprite) const
{
    if (_gridWidth <= 0 || _gridHeight <= 0) {
        return sprite->getLocalZOrder();
    }
    // A sprite the game moved out of the grid's order keeps its place before or after every cell.
    const int64_t cells = int64_t{_gridWidth} * _gridHeight;
    const int64_t z = sprite->getLocalZOrder();
    if (z < 0) {
        return INT64_MIN;
    }
    if (z >= cells) {
        return INT64_MAX;
    }
    const int x = static_cast<int>(z % _gridWidth);
    const int y = static_cast<int>(z / _gridWidth);
    return walk.rank(x, y, _gridWidth, _gridHeight);
}

TMXLayer::TileTurn TMXLayer::tileTurn(uint32_t gid, const Size& tileSize) const
{
    const Vec2 centre(tileSize.width / 2, tileSize.height / 2);
    const bool horizontal = (gid & kTMXTileHorizontalFlag) != 0;
    const bool vertical = (gid & kTMXTileVerticalFlag) != 0;
    const bool diagonal = (gid & kTMXTileDiagonalFlag) != 0;
    if (_layerOrientation == TMXOrientation::HEXAGONAL) {
        // Mirrored, then turned about its centre by 60° (diagonal flag) and 120°, as the editor does.
        const float rotation = (diagonal ? 60.0f : 0.0f) + ((gid & kTMXTileRotatedHexagonal120Flag) ? 120.0f : 0.0f);
        return {centre, rotation, horizontal, vertical, rotation != 0};
    }
    if (!diagonal) {
        return {centre, 0, horizontal, vertical, false};
    }
    // Turned about its centre, which lies where the centre of the tile standing on the cell with
    // its sides swapped would.
    const TMXTileFlags flips = gid & (kTMXTileHorizontalFlag | kTMXTileVerticalFlag);
    for (const DiagonalTurn& turn : kDiagonalTurns) {
        if (turn.flags == flips) {
            return {Vec2(centre.y, centre.x), turn.rotation, turn.flippedX, false, true};
        }
    }
    return {centre, 0, false, false, false};
}

int TMXLayer::vertexZForTile(const Vec2& cell) const
{
    if (!_useAutomaticVertexZ) {
        return _vertexZvalue;
    }
    if (_layerOrientation == TMXOrientation::ISOMETRIC) {
        return truncateToInt(-(truncateToInt(_layerSize.width + _layerSize.height) - (cell.x + cell.y)));
    }
    return truncateToInt(-(_layerSize.height - cell.y));
}

// Readying the grid

void TMXLayer::setupTiles()
{
    Texture2D* texture = getTexture();
    if (!texture || !_tileSet || !_tiles) {
        return;
    }
    _tileSet->imageSize = texture->getContentSizeInPixels();
    texture->setAliasTexParameters();
    parseInternalProperties();

    // A number past the tileset's last tile has no picture: drawing it would stretch the texture's
    // edge. Numbers below the first GID belong to another tileset and stay.
    size_t outside = 0;
    const size_t cells = gridCellCount();
    const auto first = static_cast<uint32_t>(_tileSet->firstGid);
    // The tileset's count is known once its image is: every number from the first GID up is one of
    // its tiles while it is not.
    const uint32_t count = _tileSet->getTileCount();
    const uint64_t last = count > 0 ? uint64_t{first} + (count - 1) : UINT64_MAX;
    const TMXTileFlags flags = flagBits();
    for (size_t z = 0; z < cells; ++z) {
        const uint32_t number = _tiles[z] & ~flags;
        if (number > last) {
            _tiles[z] = 0;
            ++outside;
        }
    }
    if (outside > 0) {
        log("TMXLayer: layer \"%s\": %zu cells hold tile numbers past the last tile of the tileset \"%s\" "
            "(GIDs %d to %llu); they are left empty",
            _layerName.c_str(), outside, _tileSet->name.c_str(), _tileSet->firstGid,
            static_cast<unsigned long long>(last));
    }
    _setUp = true;
    invalidateView();
}

bool TMXLayer::isDrawn(uint32_t gid) const
{
    const uint32_t number = tileNumber(gid);
    return number != 0 && number >= static_cast<uint32_t>(_tileSet->firstGid);
}

void TMXLayer::parseInternalProperties()
{
    const Value vertexZ = getProperty(kVertexZProperty);
    if (vertexZ.isNull()) {
        return;
    }
    if (vertexZ.asString() != "automatic") {
        _vertexZvalue = vertexZ.asInt();
        return;
    }
    _useAutomaticVertexZ = true;
    const float alphaThreshold = getProperty(kAlphaFuncProperty).asFloat();
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST);
    if (!state) {
        return;
    }
    setGLProgramState(state);
    GLProgram* program = state->getGLProgram();
    program->use();
    program->setUniformLocationWith1f(program->getUniformLocationForName(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                                      alphaThreshold);
}

float TMXLayer::contentScaleFactor()
{
    const Director* director = Director::getInstance();
    return director ? director->getContentScaleFactor() : 1.0f;
}

Rect TMXLayer::tileRectInPoints(uint32_t gid, float scale) const
{
    const Rect pixels = _tileSet->getRectForGID(tileNumber(gid));
    return Rect(pixels.origin.x / scale, pixels.origin.y / scale, pixels.size.width / scale, pixels.size.height / scale);
}

Vec2 TMXLayer::cellCoordinate(const Cell& cell) const
{
    return Vec2(static_cast<float>(cell.x), static_cast<float>(cell.y));
}

void TMXLayer::prepareTileSprite(Sprite* sprite, const Cell& cell, uint32_t gid)
{
    const Vec2 coordinate = cellCoordinate(cell);
    const Vec2 position = tilePositionAt(coordinate);
    const TileTurn turn = tileTurn(gid, sprite->getContentSize());
    sprite->setPositionZ(static_cast<float>(vertexZForTile(coordinate)));
    sprite->setOpacity(_opacity);
    sprite->setFlippedX(turn.flippedX);
    sprite->setFlippedY(turn.flippedY);
    sprite->setRotation(turn.rotation);
    if (turn.turned) {
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        sprite->setPosition(position + turn.centreOffset);
    } else {
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(position);
    }
}

} // namespace qf
