#pragma once

#include <cstdint>

namespace qf {

// Software decoding of PVRTC compressed images, for devices that cannot sample them. Pure
// functions: callable from any thread.

// Bytes of the 8-byte blocks of a width × height level: at least 2 blocks each way.
uint64_t pvrtcCompressedDataSize(uint32_t width, uint32_t height, bool twoBitsPerPixel);

// Decodes pvrtcCompressedDataSize(width, height, twoBitsPerPixel) bytes into width × height RGBA8888
// pixels. width and height must be powers of two.
void pvrtcDecompress(const unsigned char* in, uint32_t width, uint32_t height, unsigned char* out,
                     bool twoBitsPerPixel);

} // namespace qf
