#pragma once

// Helpers shared by the image decoders and encoders; not part of the public interface.

#include <sys/types.h>

#include <climits>
#include <cstdint>

namespace qf::image_codec {

// Hard ceiling of a pixel buffer: lengths are stored as 32-bit signed values downstream.
constexpr uint64_t kMaxPixelBytes = INT_MAX;

// The current limit on one decoded buffer (Image::getMaxDecodedSize), at most kMaxPixelBytes.
uint64_t maxDecodedBytes();

// width × height × bytesPerPixel when every factor is positive and the product stays within
// maxDecodedBytes(); 0 otherwise. Factors come straight from file headers.
inline ssize_t pixelBufferSize(uint64_t width, uint64_t height, uint64_t bytesPerPixel)
{
    if (width == 0 || height == 0 || bytesPerPixel == 0 || width > kMaxPixelBytes ||
        height > kMaxPixelBytes || bytesPerPixel > kMaxPixelBytes) {
        return 0;
    }
    const uint64_t bytes = width * height; // both factors < 2^31: no wrap
    if (bytes > maxDecodedBytes() / bytesPerPixel) {
        return 0;
    }
    return static_cast<ssize_t>(bytes * bytesPerPixel);
}

inline uint32_t readLittleEndian32(const unsigned char* bytes)
{
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
           (uint32_t{bytes[3]} << 24);
}

inline uint64_t readLittleEndian64(const unsigned char* bytes)
{
    return uint64_t{readLittleEndian32(bytes)} | (uint64_t{readLittleEndian32(bytes + 4)} << 32);
}

inline uint16_t readBigEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline bool isPowerOfTwo(uint64_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace qf::image_codec
