/*
 * Turns PVRTC blocks into RGBA pixels one at a time. Each pixel draws on a 2 × 2 group of blocks,
 * which pvrtcDecompress locates through twiddledIndex and loads into a Neighbourhood. There, two
 * colours are blended from the four blocks and then mixed by the pixel's modulation weight. The
 * loaded group is kept until a pixel needs another one, and blocks past an edge wrap round to the
 * opposite side.
 */
#include "renderer/PvrtcDecoder.h"

#include "renderer/ImageCodecUtils.h"

#include <algorithm>

namespace qf {

namespace {

constexpr uint32_t kBlockHeight = 4;
constexpr uint32_t kBlockBytes = 8;

// Weights count eighths of colour B: 0 is pure A, 8 is pure B.
constexpr int kWeights[4] = {0, 3, 5, 8};
// 4 bits per pixel, modulation mode 1: the value 2 also marks a transparent (punch-through) pixel.
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};
constexpr int kPunchThroughValue = 2;
// Pixels of a 2-bit, mode-1 block that carry no value of their own.
constexpr int kInterpolated = -1;

// Five bits of red, green and blue, four of alpha.
struct Color {
    int red;
    int green;
    int blue;
    int alpha;
};

// Repeating the top bit at the bottom keeps the full range: 15 becomes 31, 8 becomes 17 and 0
// stays 0.
int extend4To5(uint32_t value)
{
    return static_cast<int>((value << 1) | (value >> 3));
}

// Bit 15 marks an opaque colour, which stores no alpha. Otherwise three bits hold alpha and the
// colour channels have fewer. Colour A has one blue bit less than B, as the lowest bit of its half
// holds the block's mode.
Color unpackColor(uint32_t value, bool isColorA)
{
    Color color;
    if (value & 0x8000) {
        color.red = static_cast<int>((value >> 10) & 0x1F);
        color.green = static_cast<int>((value >> 5) & 0x1F);
        color.blue = isColorA ? extend4To5((value >> 1) & 0xF) : static_cast<int>(value & 0x1F);
        color.alpha = 15;
    } else {
        // Doubling gives at most 14, so a colour with stored alpha never reaches the opaque 15.
        color.alpha = static_cast<int>(((value >> 12) & 7) << 1);
        color.red = extend4To5((value >> 8) & 0xF);
        color.green = extend4To5((value >> 4) & 0xF);
        if (isColorA) {
            const uint32_t blue = (value >> 1) & 7;
            color.blue = static_cast<int>((blue << 2) | (blue >> 1));
        } else {
            color.blue = extend4To5(value & 0xF);
        }
    }
    return color;
}

uint32_t log2OfPowerOfTwo(uint32_t value)
{
    uint32_t bits = 0;
    while ((1u << bits) < value) {
        ++bits;
    }
    return bits;
}

// Blocks are stored in Morton order over the square part of the grid; the larger dimension's
// remaining coordinate bits sit above the interleaved ones.
uint32_t twiddledIndex(uint32_t blockX, uint32_t blockY, uint32_t blocksAcross, uint32_t blocksDown)
{
    // Bits of blockY go to the even positions and bits of blockX to the odd ones. In a grid 4
    // blocks across and 2 down, one bit is shared, and block (3, 1) gets 1 | 2 | 4 = 7.
    const uint32_t sharedBits = log2OfPowerOfTwo(std::min(blocksAcross, blocksDown));
    uint32_t index = 0;
    for (uint32_t bit = 0; bit < sharedBits; ++bit) {
        index |= ((blockY >> bit) & 1) << (2 * bit);
        index |= ((blockX >> bit) & 1) << (2 * bit + 1);
    }
    const uint32_t remaining = blocksAcross > blocksDown ? blockX : blockY;
    return index | ((remaining >> sharedBits) << (2 * sharedBits));
}

// The 2 × 2 blocks around the pixels being decoded: their colours and modulation values laid out
// as one grid of 2 block widths × 8 rows.
class Neighbourhood {
public:
    explicit Neighbourhood(bool twoBitsPerPixel)
        : _twoBitsPerPixel(twoBitsPerPixel), _blockWidth(twoBitsPerPixel ? 8 : 4)
    {
    }

    // (column, row) 0 is the top-left block, 1 the next to the right or below.
    void load(const unsigned char* blockBytes, int column, int row)
    {
        // Four bytes of modulation come first, then the colours: A in the low half of the word
        // with the mode in bit 0, B in the high half.
        const uint32_t modulation = image_codec::readLittleEndian32(blockBytes);
        const uint32_t colorWord = image_codec::readLittleEndian32(blockBytes + 4);
        const bool mode1 = (colorWord & 1) != 0;
        _colorA[row][column] = unpackColor(colorWord & 0xFFFE, true);
        _colorB[row][column] = unpackColor(colorWord >> 16, false);
        _mode1[row][column] = mode1;

        uint32_t nextValue = 0;
        for (uint32_t y = 0; y < kBlockHeight; ++y) {
            for (uint32_t x = 0; x < _blockWidth; ++x) {
                int value;
                if (!_twoBitsPerPixel) {
                    // Two bits per pixel, row by row from the lowest: pixel (1, 2) uses bits 18
                    // and 19.
                    value = static_cast<int>((modulation >> (2 * (4 * y + x))) & 3);
                } else if (!mode1) {
                    value = ((modulation >> (8 * y + x)) & 1) ? 3 : 0;
                } else if (((x + y) & 1) == 0) {
                    // Half of the 32 pixels, in a checkerboard, take two bits each and so use up
                    // the 32-bit word.
                    value = static_cast<int>((modulation >> (2 * nextValue++)) & 3);
                } else {
                    value = kInterpolated;
                }
                _values[row * kBlockHeight + y][column * _blockWidth + x] = value;
            }
        }
    }

    // Writes one RGBA pixel at grid position (u, v).
    void decodePixel(uint32_t u, uint32_t v, unsigned char* out) const
    {
        bool punchThrough = false;
        const int weight = weightAt(u, v, &punchThrough);
        // Offsets from the centre of the top-left block. The positions pvrtcDecompress passes give
        // 0 to the block width less 1 across, and 0 to 3 down.
        const int offsetU = static_cast<int>(u) - static_cast<int>(_blockWidth / 2);
        const int offsetV = static_cast<int>(v) - 2;
        const Color a = blend(_colorA, offsetU, offsetV);
        const Color b = blend(_colorB, offsetU, offsetV);
        out[0] = static_cast<unsigned char>((a.red * 8 + weight * (b.red - a.red)) >> 3);
        out[1] = static_cast<unsigned char>((a.green * 8 + weight * (b.green - a.green)) >> 3);
        out[2] = static_cast<unsigned char>((a.blue * 8 + weight * (b.blue - a.blue)) >> 3);
        out[3] = punchThrough ? 0 : static_cast<unsigned char>((a.alpha * 8 + weight * (b.alpha - a.alpha)) >> 3);
    }

private:
    int weightAt(uint32_t u, uint32_t v, bool* punchThrough) const
    {
        const int value = _values[v][u];
        if (value != kInterpolated) {
            if (!_twoBitsPerPixel && _mode1[v / kBlockHeight][u / _blockWidth]) {
                *punchThrough = value == kPunchThroughValue;
                // Both middle values mean an even mix here; 2 differs from 1 only in clearing the
                // alpha.
                return kPunchThroughWeights[value];
            }
            return kWeights[value];
        }
        // Only 2-bit blocks interpolate, and only pixels whose four neighbours hold values; the
        // decoded positions keep those neighbours inside the grid.
        const int sum = kWeights[_values[v][u - 1]] + kWeights[_values[v][u + 1]] +
                        kWeights[_values[v - 1][u]] + kWeights[_values[v + 1][u]];
        // Adding 2 rounds the average: weights 8, 8, 5 and 5 give 28 / 4 = 7 where plain division
        // would give 6.
        return (sum + 2) / 4;
    }

    // Bilinear blend of the four blocks' colours, widened to 8 bits per channel.
    Color blend(const Color (&colors)[2][2], int u, int v) const
    {
        const int blockWidth = static_cast<int>(_blockWidth);
        auto channel = [&](int Color::*member) {
            const int p = colors[0][0].*member;
            const int q = colors[0][1].*member;
            const int r = colors[1][0].*member;
            const int s = colors[1][1].*member;
            const int top = p * blockWidth + u * (q - p);
            const int bottom = r * blockWidth + u * (s - r);
            // The result is the colour times 4 × the block width, so 16 or 32 times, which the
            // shifts below allow for.
            return 4 * top + v * (bottom - top);
        };
        Color result{channel(&Color::red), channel(&Color::green), channel(&Color::blue), channel(&Color::alpha)};
        if (_twoBitsPerPixel) {
            result.red >>= 2;
            result.green >>= 2;
            result.blue >>= 2;
            result.alpha >>= 1;
        } else {
            result.red >>= 1;
            result.green >>= 1;
            result.blue >>= 1;
        }
        // Colours now stand at 8 times their five bits, alpha at 16 times its four. Adding the top
        // bits again fills the range: 31 gives 248 + 7 = 255 and alpha 15 gives 240 + 15 = 255.
        result.red += result.red >> 5;
        result.green += result.green >> 5;
        result.blue += result.blue >> 5;
        result.alpha += result.alpha >> 4;
        return result;
    }

    bool _twoBitsPerPixel;
    uint32_t _blockWidth;
    Color _colorA[2][2] = {};
    Color _colorB[2][2] = {};
    bool _mode1[2][2] = {};
    int _values[2 * kBlockHeight][2 * 8] = {};
};

} // namespace

// The minimum matters for small levels: 4 × 4 pixels at 4 bits still take 2 × 2 × 8 = 32 bytes.
uint64_t pvrtcCompressedDataSize(uint32_t width, uint32_t height, bool twoBitsPerPixel)
{
    const uint32_t blockWidth = twoBitsPerPixel ? 8 : 4;
    const uint64_t across = std::max<uint32_t>(2, width / blockWidth);
    const uint64_t down = std::max<uint32_t>(2, height / kBlockHeight);
    return across * down * kBlockBytes;
}

void pvrtcDecompress(const unsigned char* in, uint32_t width, uint32_t height, unsigned char* out,
                     bool twoBitsPerPixel)
{
    const uint32_t blockWidth = twoBitsPerPixel ? 8 : 4;
    const uint32_t blocksAcross = std::max<uint32_t>(2, width / blockWidth);
    const uint32_t blocksDown = std::max<uint32_t>(2, height / kBlockHeight);
    Neighbourhood neighbourhood(twoBitsPerPixel);
    bool loaded = false;
    uint32_t loadedX = 0;
    uint32_t loadedY = 0;

    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The unsigned subtraction wraps below zero and the mask brings it back to the far
            // edge, which needs a power of two: with width 16 and blocks 4 wide, x = 0 gives 14
            // and so block 3.
            const uint32_t blockX = ((x - blockWidth / 2) & (width - 1)) / blockWidth;
            const uint32_t blockY = ((y - 2) & (height - 1)) / kBlockHeight;
            // Neighbouring pixels of a row often share their four blocks, which are unpacked again
            // only when the top-left one changes.
            if (!loaded || blockX != loadedX || blockY != loadedY) {
                const uint32_t nextX = (blockX + 1) & (blocksAcross - 1);
                const uint32_t nextY = (blockY + 1) & (blocksDown - 1);
                const uint32_t columns[2] = {blockX, nextX};
                const uint32_t rows[2] = {blockY, nextY};
                for (int row = 0; row < 2; ++row) {
                    for (int column = 0; column < 2; ++column) {
                        const uint32_t index = twiddledIndex(columns[column], rows[row], blocksAcross, blocksDown);
                        neighbourhood.load(in + size_t{index} * kBlockBytes, column, row);
                    }
                }
                loaded = true;
                loadedX = blockX;
                loadedY = blockY;
            }
            // Grid positions stay around the middle of the four blocks: with blocks 4 wide, x = 0,
            // 1, 2, 3 map to 4, 5, 2, 3. That leaves room on each side for the neighbours weightAt
            // reads.
            const uint32_t u = (x & (blockWidth - 1)) | ((~x & (blockWidth / 2)) << 1);
            const uint32_t v = (y & 3) | ((~y & 2) << 1);
            neighbourhood.decodePixel(u, v, out + (size_t{y} * width + x) * 4);
        }
    }
}

} // namespace qf
