#pragma once

// The tile-map benchmarks' maps: side × side orthogonal maps of 32-pixel tiles with four layers (the
// ground full, then every 2nd, 5th and 10th cell), each layer's GIDs little-endian, zlib-compressed
// and base64-encoded as the map editor writes them, over a 256 × 256 tileset image of 64 tiles. Some
// tiles are flipped. The same file is drawn by the engine, the bare GL program and LÖVE.

#include "core/base/Base64.h"
#include "renderer/Image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tilemap_bench {

constexpr int kTile = 32;
constexpr int kTilesetSide = 256;
constexpr int kTilesetColumns = kTilesetSide / kTile;
constexpr uint32_t kHorizontalFlag = 0x80000000u;

struct LayerSpec {
    const char* name;
    int every;
};
inline constexpr LayerSpec kLayers[] = {{"ground", 1}, {"detail", 2}, {"items", 5}, {"top", 10}};
constexpr int kLayerCount = 4;

// The GID of a cell of a layer (0 for an empty one), spread by a hash.
inline uint32_t gidAt(size_t cell, int layer)
{
    if (cell % static_cast<size_t>(kLayers[layer].every) != 0) {
        return 0;
    }
    const uint32_t mixed = static_cast<uint32_t>(cell) * 2654435761u + static_cast<uint32_t>(layer) * 40503u;
    const uint32_t tile = 1 + (mixed >> 7) % (kTilesetColumns * kTilesetColumns);
    return tile | ((mixed >> 3) % 7 == 0 ? kHorizontalFlag : 0);
}

// The base64 text of a layer's zlib-compressed GIDs.
inline std::string layerText(int side, int layer)
{
    const size_t cells = static_cast<size_t>(side) * static_cast<size_t>(side);
    std::vector<unsigned char> raw(cells * 4);
    for (size_t cell = 0; cell < cells; ++cell) {
        const uint32_t gid = gidAt(cell, layer);
        for (int byte = 0; byte < 4; ++byte) {
            raw[cell * 4 + static_cast<size_t>(byte)] = static_cast<unsigned char>(gid >> (8 * byte));
        }
    }
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(length);
    compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
    return qf::base64Encode(packed.data(), length);
}

// The whole map file, naming the tileset image "tiles.png" beside it.
inline std::string mapXml(int side)
{
    const std::string size = "width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
                      "orientation=\"orthogonal\" renderorder=\"right-down\" " +
                      size + " tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
                             " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"32\" tileheight=\"32\" "
                             "tilecount=\"64\" columns=\"8\">\n  <image source=\"tiles.png\" width=\"256\" "
                             "height=\"256\"/>\n </tileset>\n";
    for (int layer = 0; layer < kLayerCount; ++layer) {
        xml += " <layer id=\"" + std::to_string(layer + 1) + "\" name=\"" + kLayers[layer].name + "\" " + size +
               ">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " + layerText(side, layer) +
               "\n  </data>\n </layer>\n";
    }
    return xml + "</map>\n";
}

// The tileset: each tile a colour of its own with a lighter top-left quarter and a transparent corner.
inline std::vector<unsigned char> tilesetPixels()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kTilesetSide) * kTilesetSide * 4);
    for (int y = 0; y < kTilesetSide; ++y) {
        for (int x = 0; x < kTilesetSide; ++x) {
            const int tile = (y / kTile) * kTilesetColumns + x / kTile;
            const int u = x % kTile;
            const int v = y % kTile;
            unsigned char* pixel = &pixels[(static_cast<size_t>(y) * kTilesetSide + x) * 4];
            const bool light = u < kTile / 2 && v < kTile / 2;
            const bool cut = u + v < 4;
            pixel[0] = static_cast<unsigned char>(light ? 230 : 40 + tile * 3);
            pixel[1] = static_cast<unsigned char>(light ? 230 : 200 - tile * 2);
            pixel[2] = static_cast<unsigned char>(light ? 230 : (tile * 37) % 256);
            pixel[3] = cut ? 0 : 255;
        }
    }
    return pixels;
}

// The view of the benchmarks: 960 × 640 pixels, scrolled 3 pixels right and 2 up a frame over the
// map, wrapping before it leaves the map. x and y are the view's bottom-left corner in map pixels,
// y up from the map's bottom edge.
constexpr int kViewPixelsWide = 960;
constexpr int kViewPixelsHigh = 640;

struct View {
    float x = 0;
    float y = 0;

    void step(int side)
    {
        const float rangeX = static_cast<float>(side * kTile - kViewPixelsWide);
        const float rangeY = static_cast<float>(side * kTile - kViewPixelsHigh);
        x = rangeX > 0 ? std::fmod(x + 3, rangeX) : 0;
        y = rangeY > 0 ? std::fmod(y + 2, rangeY) : 0;
    }
    // The first column and row (rows counted down from the map's top) the view shows.
    int column() const { return static_cast<int>(x) / kTile; }
    int row(int side) const { return std::max(0, side - static_cast<int>((y + kViewPixelsHigh) / kTile) - 1); }
};

// For each filled cell of the grid the view at (column, row) shows, in cell order: cell(x, y, left,
// right, top, bottom) with (x, y) the cell's bottom-left corner in map pixels (y up) and its tile's
// texture rectangle, left and right swapped for a flipped tile.
template <class Cell>
void forEachCellInView(const uint32_t* grid, int side, int column, int row, Cell&& cell)
{
    const float unit = 1.0f / kTilesetColumns;
    for (int r = row; r <= std::min(side - 1, row + kViewPixelsHigh / kTile); ++r) {
        for (int c = column; c <= std::min(side - 1, column + kViewPixelsWide / kTile); ++c) {
            const uint32_t gid = grid[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)];
            if (gid == 0) {
                continue;
            }
            const uint32_t tile = (gid & 0x1FFFFFFFu) - 1;
            float left = static_cast<float>(tile % kTilesetColumns) * unit;
            float right = left + unit;
            const float top = static_cast<float>(tile / kTilesetColumns) * unit;
            if (gid & kHorizontalFlag) {
                std::swap(left, right);
            }
            cell(static_cast<float>(c * kTile), static_cast<float>((side - 1 - r) * kTile), left, right, top,
                 top + unit);
        }
    }
}

// Writes "tiles.png" into the folder (which ends in "/").
inline bool writeTileset(const std::string& folder)
{
    const std::vector<unsigned char> pixels = tilesetPixels();
    auto* image = new qf::Image();
    const bool saved = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kTilesetSide,
                                              kTilesetSide, 8, false) &&
                       image->saveToFile(folder + "tiles.png", false);
    image->release();
    return saved;
}

} // namespace tilemap_bench
