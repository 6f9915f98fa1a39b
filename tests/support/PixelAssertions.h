/*
 * Turns pixel and rectangle checks into GoogleTest assertion results, whose failure message
 * carries the actual and expected values. A screenshot's pixel is read as one packed number, while
 * pixelNear compares four separate channels. The functions keep no state.
 */
#pragma once

#include "core/math/Geometry.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace qf::test {

// The pixel of a decoded image (a screenshot) at (x, y) from its upper-left corner, as 0xRRGGBB.
inline uint32_t rgbAt(const Image& image, int x, int y)
{
    // Bytes per pixel follow from the data's length: a 10 x 10 image of 400 bytes has 4. The image
    // must not be empty, and its pixels must start with red, green and blue bytes.
    const int channels = static_cast<int>(image.getDataLen() / (image.getWidth() * image.getHeight()));
    // In a 10 pixel wide image of 4 channels, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const unsigned char* pixel = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * channels;
    return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

// Channels equal within tolerance (GL rounds colours differently per precision).
inline ::testing::AssertionResult pixelNear(const std::array<uint8_t, 4>& actual,
                                            const std::array<uint8_t, 4>& expected, int tolerance = 3)
{
    for (size_t i = 0; i < 4; ++i) {
        // The bound is inclusive: with tolerance 3, 250 against 253 passes and 249 fails.
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << "), expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Rectangles equal within the single-precision epsilon.
inline ::testing::AssertionResult rectIs(const Rect& actual, const Rect& expected)
{
    if (actual.equals(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "rect (" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << "), expected ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

} // namespace qf::test
