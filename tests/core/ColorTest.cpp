/*
 * Pins down the values and conversion rules of the byte and float colour records and of the blend
 * factor pairs. The colour tests go from the named constants and defaults to conversions between
 * records, then to comparisons, where a mixed comparison first goes through one of those
 * conversions. The tests share no state and make no GL calls, so they can run in any order without
 * a context.
 */
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qf::BlendFunc;
using qf::Color3B;
using qf::Color4B;
using qf::Color4F;

static_assert(sizeof(Color4B) == 4, "colours are uploaded to GL as four bytes");

TEST(Color, NamedConstantsAgreeAcrossTheThreeRecords)
{
    struct Row {
        const char* name;
        Color3B bytes;
        Color4B bytesWithAlpha;
        Color4F floats;
        Color3B expected;
        float expectedFloat[3];
    };
    // Byte and float constants are checked against separate expectations because one cannot be
    // derived from the other in each row. ORANGE agrees with truncation (0.5 × 255 = 127.5, stored
    // as 127), but GRAY does not: 0.65 × 255 = 165.75 would truncate to 165, while the byte
    // constant is 166.
    const Row rows[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, {255, 255, 255}, {1, 1, 1}},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, {255, 255, 0}, {1, 1, 0}},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, {0, 255, 0}, {0, 1, 0}},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, {0, 0, 255}, {0, 0, 1}},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, {255, 0, 0}, {1, 0, 0}},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, {255, 0, 255}, {1, 0, 1}},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, {0, 0, 0}, {0, 0, 0}},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, {255, 127, 0}, {1, 0.5f, 0}},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, {166, 166, 166}, {0.65f, 0.65f, 0.65f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bytes, row.expected);
        EXPECT_EQ(row.bytesWithAlpha, Color4B(row.expected, 255));
        EXPECT_EQ(row.floats, Color4F(row.expectedFloat[0], row.expectedFloat[1], row.expectedFloat[2], 1));
    }
}

TEST(Color, DefaultsAreTransparentOrBlack)
{
    EXPECT_EQ(Color3B(), Color3B(0, 0, 0));
    EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
}

TEST(Color, ConversionsTruncateFloatsTimes255)
{
    // The fraction is dropped, not rounded: 127.5 gives 127, 63.75 gives 63 and, for the alpha
    // below, 25.5 gives 25. Rounding would change all three.
    EXPECT_EQ(Color3B(Color4F(1, 0.5f, 0.25f, 1)), Color3B(255, 127, 63));
    EXPECT_EQ(Color4B(Color4F(1, 0.5f, 0.25f, 0.1f)), Color4B(255, 127, 63, 25));
    EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
    EXPECT_EQ(Color4B(Color3B(1, 2, 3), 9), Color4B(1, 2, 3, 9));
}

TEST(Color, ConversionsClampComponentsOutsideZeroToOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Clamping has to come before the cast, since converting an out-of-range float or a NaN to an
    // integer type is undefined in C++. Here 1.5 becomes 1 and then 255, -0.5 becomes 0, NaN
    // counts as 0, and 1000 ends as 255.
    EXPECT_EQ(Color4B(Color4F(1.5f, -0.5f, nan, 1000)), Color4B(255, 0, 0, 255));
    EXPECT_EQ(Color3B(Color4F(infinity, -infinity, 2, 1)), Color3B(255, 0, 255));
}

TEST(Color, MixedComparisonsConvertTowardTheLeftOperand)
{
    const Color4B bytes(127, 0, 0, 255);
    const Color4F floats(0.5f, 0, 0, 1);
    // Bytes against floats: the floats become bytes (0.5 → 127).
    EXPECT_TRUE(bytes == floats);
    EXPECT_FALSE(bytes != floats);
    // Floats against bytes: 127 / 255 is not 0.5.
    EXPECT_FALSE(floats == bytes);
    EXPECT_TRUE(floats != bytes);

    // Full and zero components survive both directions exactly (1 × 255 = 255 and 255 / 255 = 1),
    // so operand order does not matter for them.
    EXPECT_TRUE(Color4F(1, 0, 0, 1) == Color4B(255, 0, 0, 255));
    EXPECT_TRUE(Color4B(255, 0, 0, 255) == Color4F(1, 0, 0, 1));
    EXPECT_TRUE(Color4B(255, 0, 0, 254) != Color4F(1, 0, 0, 1));
}

TEST(Color, ExactComparisons)
{
    EXPECT_NE(Color3B(1, 2, 3), Color3B(1, 2, 4));
    EXPECT_NE(Color4B(1, 2, 3, 4), Color4B(1, 2, 3, 5));
    EXPECT_EQ(Color4F(0.1f, 0.2f, 0.3f, 0.4f), Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    // Float equality has no tolerance: a difference of about 0.00001 in alpha alone makes the
    // colours unequal.
    EXPECT_NE(Color4F(0.1f, 0.2f, 0.3f, 0.4f), Color4F(0.1f, 0.2f, 0.3f, 0.40001f));
}

TEST(BlendFunc, ConstantsHoldTheirGLFactors)
{
    struct Row {
        BlendFunc constant;
        GLenum src;
        GLenum dst;
    };
    const Row rows[] = {
        {BlendFunc::DISABLE, GL_ONE, GL_ZERO},
        {BlendFunc::ALPHA_PREMULTIPLIED, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {BlendFunc::ALPHA_NON_PREMULTIPLIED, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BlendFunc::ADDITIVE, GL_SRC_ALPHA, GL_ONE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.constant.src, row.src);
        EXPECT_EQ(row.constant.dst, row.dst);
    }
    EXPECT_EQ(BlendFunc(), BlendFunc::DISABLE);
    EXPECT_NE(BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

} // namespace
