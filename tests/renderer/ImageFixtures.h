#pragma once

// Image files made on the fly with the same libraries' encoders, and synthetic headers of the
// formats without an encoder at hand (PVR, PKM, TGA).

#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

using Bytes = std::vector<unsigned char>;

struct PngPalette {
    std::vector<unsigned char> rgb;   // 3 bytes per entry
    std::vector<unsigned char> alpha; // tRNS entries; empty for none
};

// rows: packed rows as libpng expects them for the colour type and bit depth (16-bit samples
// big-endian). interlaced writes Adam7.
Bytes encodePng(int width, int height, int colorType, int bitDepth, const Bytes& rows,
                const PngPalette& palette = {}, bool interlaced = false);
// 8-bit RGBA or RGB pixels, by channel count.
Bytes encodePngPixels(int width, int height, int channels, const Bytes& pixels);

// components 1 (gray) or 3 (RGB); quality 100.
Bytes encodeJpeg(int width, int height, int components, const Bytes& pixels);

// 8-bit contiguous samples, 3 or 4 per pixel (the fourth unassociated alpha), in one strip.
Bytes encodeTiff(int width, int height, int samplesPerPixel, const Bytes& pixels, bool bigEndian = false);

// Lossless, so that pixels come back exactly. channels 4 (RGBA) or 3 (RGB).
Bytes encodeWebp(int width, int height, int channels, const Bytes& pixels);

Bytes gzipWrap(const Bytes& bytes);
// A plain ("QFZ!") container of the engine.
Bytes qfzWrap(const Bytes& bytes);

// 52-byte version-2 PVR header followed by pixelData; dataLength is what the header announces.
Bytes pvrV2File(uint32_t width, uint32_t height, uint8_t pixelType, uint32_t dataLength, const Bytes& pixelData);
// 52-byte version-3 PVR header, metadata, then pixelData.
Bytes pvrV3File(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmapCount, uint32_t flags,
                const Bytes& metadata, const Bytes& pixelData);
uint64_t pvrV3ChannelFormat(const char* names, uint8_t bits0, uint8_t bits1 = 0, uint8_t bits2 = 0,
                            uint8_t bits3 = 0);

Bytes pkmFile(uint16_t encodedWidth, uint16_t encodedHeight, uint16_t width, uint16_t height, const Bytes& blocks,
              uint16_t format = 0);
// One ETC1 block in individual mode with both halves of the 4-bit colour (r, g, b), intensity
// table `table` and every pixel index `index` (0..3).
Bytes etc1IndividualBlock(uint8_t red4, uint8_t green4, uint8_t blue4, uint8_t table, uint8_t index);

// 18-byte TGA header followed by body.
Bytes tgaFile(uint8_t type, int16_t width, int16_t height, uint8_t pixelDepth, uint8_t descriptor, const Bytes& body);

// Little-endian helpers for building files.
void appendLittleEndian32(Bytes* bytes, uint32_t value);

} // namespace qf::test
