/*
 * Decodes ETC1 blocks to RGB888 or RGB565 and reads the PKM header that precedes them in a file.
 * etc1DecodeImage walks the blocks row by row, has decodeBlock expand each one into a 4 × 4 RGB
 * tile, and copies the part of the tile that lies inside the image. It takes the block data
 * without the header, so a caller with a PKM file checks the header first and passes the bytes
 * after it.
 */
#include "renderer/Etc1Decoder.h"

#include "renderer/ImageCodecUtils.h"

#include <algorithm>
#include <cstring>

namespace qf {

namespace {

constexpr uint32_t kBlockSide = 4;
constexpr uint32_t kBlockBytes = 8;

// Indexed by codeword, then by the pixel's two index bits (most significant bit first).
constexpr int kIntensityModifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

struct BaseColor {
    int red;
    int green;
    int blue;
};

// Repeats the four bits so that the full range is reached: 0xA becomes 0xAA and 0xF becomes 255.
int expand4(uint32_t value)
{
    return static_cast<int>((value << 4) | value);
}

// Fills the low three bits with the top three, so 31 becomes 255 and 16 becomes 132; a plain shift
// would stop at 248.
int expand5(uint32_t value)
{
    return static_cast<int>((value << 3) | (value >> 2));
}

// The second colour of a differential block: a 5-bit base plus a signed 3-bit delta, modulo 32.
uint32_t applyDelta(uint32_t base, uint32_t delta)
{
    // Two's complement in three bits: 0 to 3 stay, 4 to 7 mean -4 to -1. Base 10 with delta 7
    // gives 9.
    const int signedDelta = (delta & 4) ? static_cast<int>(delta) - 8 : static_cast<int>(delta);
    return static_cast<uint32_t>(static_cast<int>(base) + signedDelta) & 0x1F;
}

unsigned char clampChannel(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// Decodes one block into a 4 × 4 RGB tile, row-major.
void decodeBlock(const unsigned char* block, unsigned char tile[kBlockSide * kBlockSide * 3])
{
    const uint32_t high = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
    const uint32_t low = (uint32_t{block[4]} << 24) | (uint32_t{block[5]} << 16) | (uint32_t{block[6]} << 8) | block[7];
    const bool differential = (high & 2) != 0;
    const bool flipped = (high & 1) != 0;

    BaseColor colors[2];
    // Differential blocks hold 5-bit bases with 3-bit deltas, the others two independent 4-bit
    // colours per channel.
    if (differential) {
        const uint32_t red = high >> 27;
        const uint32_t green = (high >> 19) & 0x1F;
        const uint32_t blue = (high >> 11) & 0x1F;
        colors[0] = {expand5(red), expand5(green), expand5(blue)};
        colors[1] = {expand5(applyDelta(red, (high >> 24) & 7)), expand5(applyDelta(green, (high >> 16) & 7)),
                     expand5(applyDelta(blue, (high >> 8) & 7))};
    } else {
        colors[0] = {expand4(high >> 28), expand4((high >> 20) & 0xF), expand4((high >> 12) & 0xF)};
        colors[1] = {expand4((high >> 24) & 0xF), expand4((high >> 16) & 0xF), expand4((high >> 8) & 0xF)};
    }
    const int* modifiers[2] = {kIntensityModifiers[(high >> 5) & 7], kIntensityModifiers[(high >> 2) & 7]};

    for (uint32_t y = 0; y < kBlockSide; ++y) {
        for (uint32_t x = 0; x < kBlockSide; ++x) {
            // A flipped block is split into top and bottom halves, any other into left and right
            // ones.
            const int subBlock = flipped ? (y >= 2) : (x >= 2);
            // Pixels are numbered down the columns, not along the rows. Pixel x = 1, y = 2 is
            // number 6: its high index bit is bit 22 of low, its low one bit 6.
            const uint32_t bit = x * 4 + y;
            const uint32_t index = (((low >> (bit + 16)) & 1) << 1) | ((low >> bit) & 1);
            const int modifier = modifiers[subBlock][index];
            const BaseColor& base = colors[subBlock];
            unsigned char* pixel = tile + (y * kBlockSide + x) * 3;
            pixel[0] = clampChannel(base.red + modifier);
            pixel[1] = clampChannel(base.green + modifier);
            pixel[2] = clampChannel(base.blue + modifier);
        }
    }
}

} // namespace

bool isPkmHeader(const unsigned char* header)
{
    if (std::memcmp(header, "PKM 10", 6) != 0 || image_codec::readBigEndian16(header + 6) != 0) {
        return false;
    }
    const uint32_t encodedWidth = image_codec::readBigEndian16(header + 8);
    const uint32_t encodedHeight = image_codec::readBigEndian16(header + 10);
    const uint32_t width = pkmImageWidth(header);
    const uint32_t height = pkmImageHeight(header);
    // For a width of 5, encoded widths 5 to 8 pass and 9 fails.
    return encodedWidth >= width && encodedWidth < width + 4 && encodedHeight >= height &&
           encodedHeight < height + 4;
}

uint16_t pkmImageWidth(const unsigned char* header)
{
    return image_codec::readBigEndian16(header + 12);
}

uint16_t pkmImageHeight(const unsigned char* header)
{
    return image_codec::readBigEndian16(header + 14);
}

uint64_t etc1EncodedDataSize(uint32_t width, uint32_t height)
{
    // Widened to 64 bits first, so rounding up cannot wrap. An image of 5 × 5 pixels takes 2 × 2
    // blocks, 32 bytes.
    const uint64_t blocksAcross = (uint64_t{width} + kBlockSide - 1) / kBlockSide;
    const uint64_t blocksDown = (uint64_t{height} + kBlockSide - 1) / kBlockSide;
    return blocksAcross * blocksDown * kBlockBytes;
}

int etc1DecodeImage(const unsigned char* in, unsigned char* out, uint32_t width, uint32_t height,
                    uint32_t pixelSize, uint32_t stride)
{
    if (pixelSize != 2 && pixelSize != 3) {
        return -1;
    }
    unsigned char tile[kBlockSide * kBlockSide * 3];
    for (uint32_t y = 0; y < height; y += kBlockSide) {
        // Blocks at the right and bottom edges are decoded whole but copied in part: with height 5
        // the second row of blocks yields one pixel row, and nothing is written past the image.
        const uint32_t rows = std::min(kBlockSide, height - y);
        for (uint32_t x = 0; x < width; x += kBlockSide) {
            const uint32_t columns = std::min(kBlockSide, width - x);
            decodeBlock(in, tile);
            in += kBlockBytes;
            for (uint32_t row = 0; row < rows; ++row) {
                unsigned char* target = out + size_t{y + row} * stride + size_t{x} * pixelSize;
                const unsigned char* source = tile + row * kBlockSide * 3;
                for (uint32_t column = 0; column < columns; ++column, source += 3) {
                    if (pixelSize == 3) {
                        std::memcpy(target, source, 3);
                        target += 3;
                    } else {
                        // Keeps the top 5, 6 and 5 bits: (255, 128, 8) packs to 0xFC01, stored as
                        // 0x01, 0xFC on any host byte order.
                        const uint32_t packed = ((source[0] & 0xF8u) << 8) | ((source[1] & 0xFCu) << 3) | (source[2] >> 3);
                        *target++ = static_cast<unsigned char>(packed);
                        *target++ = static_cast<unsigned char>(packed >> 8);
                    }
                }
            }
        }
    }
    return 0;
}

} // namespace qf
