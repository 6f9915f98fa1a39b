#pragma once

#include <cstddef>
#include <cstdint>

namespace qf {

// Software decoding of ETC1 compressed images, for devices that cannot sample them. Pure
// functions: callable from any thread.

constexpr size_t kPkmHeaderSize = 16;

// Whether the kPkmHeaderSize bytes at header are a PKM header of an ETC1 image: "PKM 10", format 0
// and encoded sizes at most 3 pixels above the image's sizes.
bool isPkmHeader(const unsigned char* header);
uint16_t pkmImageWidth(const unsigned char* header);
uint16_t pkmImageHeight(const unsigned char* header);

// The bytes of the 8-byte blocks that cover width × height pixels (partial blocks count whole).
uint64_t etc1EncodedDataSize(uint32_t width, uint32_t height);

// Decodes etc1EncodedDataSize(width, height) bytes of blocks into rows of stride bytes: pixelSize 3
// writes R, G, B; pixelSize 2 writes RGB565, low byte first. 0 on success, -1 for another pixel size.
int etc1DecodeImage(const unsigned char* in, unsigned char* out, uint32_t width, uint32_t height,
                    uint32_t pixelSize, uint32_t stride);

} // namespace qf
