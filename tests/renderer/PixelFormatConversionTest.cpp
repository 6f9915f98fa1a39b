/*
 * Checks the conversion of raw pixel bytes between texture formats, without creating a texture. A
 * helper runs one conversion, copies the outcome and releases the buffer, and the tests compare it
 * with expected bytes. Pairs that can be converted yield a new buffer in the target format; other
 * pairs hand back the input pointer and the source format. The helper depends on that difference
 * to decide what it must free.
 */
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qf {
namespace {

using PixelFormat = Texture2D::PixelFormat;
using Bytes = std::vector<unsigned char>;

// 16-bit pixels as they sit in memory: native unsigned shorts.
Bytes shorts(std::initializer_list<uint16_t> values)
{
    // Copying whole shorts keeps the machine's byte order, so the expected values can be written
    // as numbers such as 0xB5B6 whichever byte comes first in memory.
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct Converted {
    PixelFormat format;
    Bytes bytes;
    // True when the conversion returned the input pointer itself, meaning nothing was allocated.
    bool sameBuffer;
};

Converted convert(const Bytes& input, PixelFormat source, PixelFormat target)
{
    unsigned char* out = nullptr;
    ssize_t outLength = -1;
    Converted result;
    result.format = Texture2D::convertDataToFormat(input.data(), static_cast<ssize_t>(input.size()), source, target,
                                                   &out, &outLength);
    result.sameBuffer = out == input.data();
    // The bytes are copied out before the buffer is freed below.
    result.bytes.assign(out, out + outLength);
    // An unconverted result points into the input vector, which owns that memory; freeing it here
    // would corrupt the heap.
    if (!result.sameBuffer) {
        std::free(out);
    }
    return result;
}

// Two source pixels each; the expected bytes were worked out by hand from the channel layouts.
const Bytes kI8 = {0xB7, 0x00};
// Intensity comes first, then alpha. The alphas 0x9C and 0x7F lie on either side of 0x80, so the
// one-bit alpha of RGB5A1 comes out as 1 and then 0.
const Bytes kAI88 = {0xB7, 0x9C, 0xB7, 0x7F};
const Bytes kRGB888 = {10, 200, 30, 255, 128, 0};
const Bytes kRGBA8888 = {10, 200, 30, 0x9C, 255, 128, 0, 128};

struct ConversionCase {
    PixelFormat source;
    // Points at one of the constants above, which outlive the table.
    const Bytes* input;
    PixelFormat target;
    Bytes expected;
};

std::vector<ConversionCase> conversionCases()
{
    using F = PixelFormat;
    // Packed formats keep the top bits of each channel: 10, 200, 30 in RGB565 is 1, 50, 3, or
    // 0x0E43. Grey is a weighted sum: 0.299 * 10 + 0.587 * 200 + 0.114 * 30 = 123.81, expected as
    // 124. A8 takes the alpha where the source has one, but the grey value when it comes from
    // RGB888.
    return {
        {F::I8, &kI8, F::RGBA8888, {0xB7, 0xB7, 0xB7, 0xFF, 0, 0, 0, 0xFF}},
        {F::I8, &kI8, F::RGB888, {0xB7, 0xB7, 0xB7, 0, 0, 0}},
        {F::I8, &kI8, F::RGB565, shorts({0xB5B6, 0x0000})},
        {F::I8, &kI8, F::AI88, {0xB7, 0xFF, 0x00, 0xFF}},
        {F::I8, &kI8, F::RGBA4444, shorts({0xBBBF, 0x000F})},
        {F::I8, &kI8, F::RGB5A1, shorts({0xB5AD, 0x0001})},

        {F::AI88, &kAI88, F::RGBA8888, {0xB7, 0xB7, 0xB7, 0x9C, 0xB7, 0xB7, 0xB7, 0x7F}},
        {F::AI88, &kAI88, F::RGB888, {0xB7, 0xB7, 0xB7, 0xB7, 0xB7, 0xB7}},
        {F::AI88, &kAI88, F::RGB565, shorts({0xB5B6, 0xB5B6})},
        {F::AI88, &kAI88, F::A8, {0x9C, 0x7F}},
        {F::AI88, &kAI88, F::I8, {0xB7, 0xB7}},
        {F::AI88, &kAI88, F::RGBA4444, shorts({0xBBB9, 0xBBB7})},
        {F::AI88, &kAI88, F::RGB5A1, shorts({0xB5AD, 0xB5AC})},

        {F::RGB888, &kRGB888, F::RGBA8888, {10, 200, 30, 255, 255, 128, 0, 255}},
        {F::RGB888, &kRGB888, F::RGB565, shorts({0x0E43, 0xFC00})},
        {F::RGB888, &kRGB888, F::A8, {124, 151}},
        {F::RGB888, &kRGB888, F::I8, {124, 151}},
        {F::RGB888, &kRGB888, F::AI88, {124, 255, 151, 255}},
        {F::RGB888, &kRGB888, F::RGBA4444, shorts({0x0C1F, 0xF80F})},
        {F::RGB888, &kRGB888, F::RGB5A1, shorts({0x0E47, 0xFC01})},

        {F::RGBA8888, &kRGBA8888, F::RGB888, {10, 200, 30, 255, 128, 0}},
        {F::RGBA8888, &kRGBA8888, F::RGB565, shorts({0x0E43, 0xFC00})},
        {F::RGBA8888, &kRGBA8888, F::A8, {0x9C, 128}},
        {F::RGBA8888, &kRGBA8888, F::I8, {124, 151}},
        {F::RGBA8888, &kRGBA8888, F::AI88, {124, 0x9C, 151, 128}},
        {F::RGBA8888, &kRGBA8888, F::RGBA4444, shorts({0x0C19, 0xF808})},
        {F::RGBA8888, &kRGBA8888, F::RGB5A1, shorts({0x0E47, 0xFC01})},
    };
}

TEST(PixelFormatConversionTest, EveryConvertiblePairGivesItsTargetPixels)
{
    for (const ConversionCase& test : conversionCases()) {
        const Converted result = convert(*test.input, test.source, test.target);
        // Names the pair in failure messages, since one loop runs the whole table.
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.source) << " -> " << static_cast<int>(test.target));
        EXPECT_EQ(result.format, test.target);
        EXPECT_FALSE(result.sameBuffer);
        EXPECT_EQ(result.bytes, test.expected);
    }
}

TEST(PixelFormatConversionTest, OtherPairsLeaveThePixelsAlone)
{
    using F = PixelFormat;
    // Covers equal formats, the AUTO and NONE targets, compressed targets, and sources for which
    // there is no conversion.
    const struct {
        F source;
        F target;
    } pairs[] = {
        {F::I8, F::A8},          {F::RGBA8888, F::BGRA8888}, {F::RGB888, F::PVRTC4},   {F::RGB565, F::RGBA8888},
        {F::BGRA8888, F::RGBA8888}, {F::A8, F::RGBA8888},    {F::RGBA4444, F::RGB888}, {F::RGBA8888, F::RGBA8888},
        {F::RGB888, F::AUTO},    {F::RGBA8888, F::NONE},     {F::RGBA8888, F::ETC},
    };
    for (const auto& pair : pairs) {
        // The same eight bytes serve for every source format, because nothing here should
        // interpret them.
        const Converted result = convert(kRGBA8888, pair.source, pair.target);
        EXPECT_EQ(result.format, pair.source) << static_cast<int>(pair.source) << " -> " << static_cast<int>(pair.target);
        EXPECT_TRUE(result.sameBuffer);
        EXPECT_EQ(result.bytes, kRGBA8888);
    }
}

TEST(PixelFormatConversionTest, OnlyWholeSourcePixelsAreConverted)
{
    // Seven bytes hold two RGB888 pixels and one spare byte. The spare byte is dropped, giving
    // eight output bytes rather than a partial third pixel.
    const Bytes sevenBytes = {1, 2, 3, 4, 5, 6, 7};
    const Converted result = convert(sevenBytes, PixelFormat::RGB888, PixelFormat::RGBA8888);
    EXPECT_EQ(result.format, PixelFormat::RGBA8888);
    EXPECT_EQ(result.bytes, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

} // namespace
} // namespace qf
