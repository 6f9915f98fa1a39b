/*
 * Builds one textured quad for each non-empty pixel of a map image and keeps the image so that
 * tiles can be read and replaced later. Initialisation runs in a fixed order: load the map, count
 * its tiles, create the atlas for that count, then write the quads. updateAtlasValues numbers the
 * quads as it scans and records each number under the cell's position in _posToAtlasIndex, where
 * setTile looks it up. Both write through updateAtlasValueAt. Reading and replacing tiles need the
 * map image, while the finished quads live in the atlas without it.
 */
#include "scene/atlas/TileMapAtlas.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "renderer/ImageTga.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <string>

namespace qf {

namespace {

// Matches the 24-bit depth that loadTGAfile insists on; the offsets into the pixels depend on the
// two agreeing.
constexpr int kMapPixelBytes = 3;

// The comma keeps cells apart: without it (1, 11) and (11, 1) would both be "111".
std::string positionKey(int x, int y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

} // namespace

TileMapAtlas* TileMapAtlas::create(const std::string& tile, const std::string& mapFile, int tileWidth,
                                   int tileHeight)
{
    return createAutoreleased<TileMapAtlas>(
        [&](TileMapAtlas* atlas) { return atlas->initWithTileFile(tile, mapFile, tileWidth, tileHeight); });
}

TileMapAtlas::TileMapAtlas() = default;

TileMapAtlas::~TileMapAtlas()
{
    releaseMap();
}

bool TileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth,
                                    int tileHeight)
{
    // The map comes before the texture because the atlas is sized by its tile count. If the tile
    // image then fails, the map stays loaded until the next load or the destructor frees it.
    if (!loadTGAfile(mapFile)) {
        return false;
    }
    calculateItemsToRender();
    if (!AtlasNode::initWithTileFile(tile, tileWidth, tileHeight, _itemsToRender)) {
        return false;
    }
    updateAtlasValues();
    // Covers the whole grid, empty cells included: a 10 × 5 map of 32 × 32 items measures 320 ×
    // 160.
    setContentSize(Size(static_cast<float>(_tgaInfo->width * _itemWidth),
                        static_cast<float>(_tgaInfo->height * _itemHeight)));
    return true;
}

bool TileMapAtlas::loadTGAfile(const std::string& file)
{
    // The old map goes before the new one is read, so a failed load leaves no map at all.
    releaseMap();
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files ? files->fullPathForFilename(file) : std::string();
    TgaImage* image = fullPath.empty() ? nullptr : tgaLoad(fullPath.c_str());
    // These checks let the other methods index the pixels after testing _tgaInfo alone; a new use
    // of the image should not have to repeat them.
    if (!image || image->status != kTgaOk || image->pixelDepth != 24 || !image->pixels || image->width <= 0 ||
        image->height <= 0) {
        log("TileMapAtlas: the map \"%s\" is not a readable 24-bit TGA image", file.c_str());
        tgaDestroy(image);
        return false;
    }
    _tgaInfo = image;
    return true;
}

void TileMapAtlas::releaseMap()
{
    // The pointer is null on a first load or a repeated release, so tgaDestroy has to accept null.
    // Clearing it afterwards prevents a second free and tells the other methods that the map is
    // gone.
    tgaDestroy(_tgaInfo);
    _tgaInfo = nullptr;
}

// Needs a loaded map. The test on the red byte has to stay the same as in updateAtlasValues, or
// the atlas would be sized for a different number of quads than are written.
void TileMapAtlas::calculateItemsToRender()
{
    _itemsToRender = 0;
    const long cells = static_cast<long>(_tgaInfo->width) * _tgaInfo->height;
    for (long cell = 0; cell < cells; ++cell) {
        if (_tgaInfo->pixels[cell * kMapPixelBytes] != 0) {
            ++_itemsToRender;
        }
    }
}

long TileMapAtlas::cellOffset(const Vec2& position, const char* operation) const
{
    if (!_tgaInfo) {
        log("TileMapAtlas: %s after the map was released", operation);
        return -1;
    }
    const auto width = static_cast<float>(_tgaInfo->width);
    const auto height = static_cast<float>(_tgaInfo->height);
    const float index = position.x + position.y * width;
    // Written as a negated "inside" test so that NaN is rejected too. The index is tested as well
    // because of fractional rows: on a 10 × 2 map (9, 1.5) passes both axis tests but gives 9 + 15
    // = 24, past the 20 cells.
    if (!(position.x >= 0.0f && position.x < width && position.y >= 0.0f && position.y < height &&
          index < width * height)) {
        log("TileMapAtlas: %s at (%g, %g), outside the %d × %d map", operation, position.x, position.y,
            _tgaInfo->width, _tgaInfo->height);
        return -1;
    }
    // On a map 10 cells wide, (3, 2) is index 23 and byte offset 69.
    return static_cast<long>(index) * kMapPixelBytes;
}

Color3B TileMapAtlas::getTileAt(const Vec2& position) const
{
    const long offset = cellOffset(position, "getTileAt");
    if (offset < 0) {
        return Color3B::BLACK;
    }
    const unsigned char* cell = _tgaInfo->pixels + offset;
    return Color3B(cell[0], cell[1], cell[2]);
}

void TileMapAtlas::setTile(const Color3B& tile, const Vec2& position)
{
    const long offset = cellOffset(position, "setTile");
    if (offset < 0) {
        return;
    }
    unsigned char* cell = _tgaInfo->pixels + offset;
    // Only tiles are replaced: an empty cell has no quad.
    if (cell[0] == 0) {
        return;
    }
    // The image is changed along with the quad, so that getTileAt and a later updateAtlasValues
    // see the new tile.
    cell[0] = tile.r;
    cell[1] = tile.g;
    cell[2] = tile.b;
    const auto found = _posToAtlasIndex.find(positionKey(static_cast<int>(position.x), static_cast<int>(position.y)));
    const int index = found == _posToAtlasIndex.end() ? 0 : found->second.asInt();
    updateAtlasValueAt(position, tile, index);
}

void TileMapAtlas::updateAtlasValues()
{
    if (!_tgaInfo) {
        return;
    }
    int total = 0;
    // Quads are numbered up each column in turn: a full 2 × 2 map gives (0,0) 0, (0,1) 1, (1,0) 2
    // and (1,1) 3.
    for (int x = 0; x < _tgaInfo->width; ++x) {
        for (int y = 0; y < _tgaInfo->height; ++y) {
            // Ends the scan once the counted tiles are written; whatever cells remain are empty.
            if (total >= _itemsToRender) {
                return;
            }
            const unsigned char* cell =
                _tgaInfo->pixels + (static_cast<long>(x) + static_cast<long>(y) * _tgaInfo->width) * kMapPixelBytes;
            if (cell[0] != 0) {
                updateAtlasValueAt(Vec2(static_cast<float>(x), static_cast<float>(y)),
                                   Color3B(cell[0], cell[1], cell[2]), total);
                // Empty cells take no number, so a quad's index cannot be worked out from its
                // position and has to be remembered.
                _posToAtlasIndex[positionKey(x, y)] = Value(total);
                ++total;
            }
        }
    }
}

// Writes one quad in place. The index is checked against the atlas's capacity, not its quads in
// use, because the first fill writes just past those.
void TileMapAtlas::updateAtlasValueAt(const Vec2& position, const Color3B& value, int index)
{
    const Texture2D* texture = getTexture();
    // No cell fits across a texture narrower than one item.
    if (!texture || _itemsPerRow == 0 || index < 0 || index >= _textureAtlas->getCapacity()) {
        return;
    }
    const int x = static_cast<int>(position.x);
    const int y = static_cast<int>(position.y);
    // The red component is the cell number itself: with 4 items per row, red 6 is column 2, row 1.
    const int column = value.r % _itemsPerRow;
    const int row = value.r / _itemsPerRow;

    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    const float factor = Director::getInstance()->getContentScaleFactor();
    const float itemWide = static_cast<float>(_itemWidth) * factor;
    const float itemHigh = static_cast<float>(_itemHeight) * factor;
    // Half a texel inside the cell on every side, so that filtering never reaches a neighbour.
    const float left = (2.0f * column * itemWide + 1.0f) / (2.0f * textureWide);
    // For column 1 of 32-pixel items in a 128-pixel texture, left is 65/256 and right 127/256,
    // that is texels 32.5 to 63.5 of the cell's 32 to 64.
    const float right = left + (2.0f * itemWide - 2.0f) / (2.0f * textureWide);
    const float top = (2.0f * row * itemHigh + 1.0f) / (2.0f * textureHigh);
    const float bottom = top + (2.0f * itemHigh - 2.0f) / (2.0f * textureHigh);

    const auto x1 = static_cast<float>(x * _itemWidth);
    const auto x2 = static_cast<float>((x + 1) * _itemWidth);
    const auto y1 = static_cast<float>(y * _itemHeight);
    const auto y2 = static_cast<float>((y + 1) * _itemHeight);
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

    V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[index];
    quad.tl = {Vec3(x1, y2, 0.0f), color, Tex2F(left, top)};
    quad.tr = {Vec3(x2, y2, 0.0f), color, Tex2F(right, top)};
    quad.bl = {Vec3(x1, y1, 0.0f), color, Tex2F(left, bottom)};
    quad.br = {Vec3(x2, y1, 0.0f), color, Tex2F(right, bottom)};
    // Raises the count only for a quad beyond those in use; replacing an existing tile leaves it
    // alone.
    if (index + 1 > _textureAtlas->getTotalQuads()) {
        _textureAtlas->increaseTotalQuadsWith(index + 1 - _textureAtlas->getTotalQuads());
    }
}

} // namespace qf
