/*
 * Compares the float-array kernels with plain scalar loops over column-major 4x4 arrays, including
 * calls where the destination is also a source. The inputs are small binary fractions whose
 * products and sums need no rounding, so the order in which a kernel adds its terms does not
 * matter and results can be compared byte for byte.
 */
#include "core/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qf::MathUtil;

const float kA[16] = {2, 1, 0.5f, 0.25f, -1, 3, 1, 0.5f, 0.5f, -2, 4, 1, 7, -3, 2, 1};
const float kB[16] = {1, -2, 3, 0, 0.5f, 1, -1, 0, 2, 0, 1, 0, -4, 5, 6, 1};

// out must not overlap a or b, because elements are stored while the sources are still being read.
// That is why the tests below work out the expected values in a separate array before any aliased
// call.
void referenceProduct(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
}

TEST(MathUtil, MatrixProductMatchesScalarArithmeticExactly)
{
    float expected[16];
    referenceProduct(kA, kB, expected);
    float result[16];
    MathUtil::multiplyMatrix(kA, kB, result);
    EXPECT_EQ(std::memcmp(result, expected, sizeof(result)), 0);
}

// A kernel has to read what it needs before storing over it. For the cross product, the true y is
// 3 * 4 - 1 * 6 = 6; with x already replaced by -3 it would become 3 * 4 + 3 * 6 = 30.
TEST(MathUtil, KernelsAcceptTheDestinationAsASource)
{
    float expected[16];
    referenceProduct(kA, kB, expected);

    float first[16];
    std::memcpy(first, kA, sizeof(first));
    MathUtil::multiplyMatrix(first, kB, first);
    EXPECT_EQ(std::memcmp(first, expected, sizeof(first)), 0);

    float second[16];
    std::memcpy(second, kB, sizeof(second));
    MathUtil::multiplyMatrix(kA, second, second);
    EXPECT_EQ(std::memcmp(second, expected, sizeof(second)), 0);

    float square[16];
    float squareExpected[16];
    referenceProduct(kA, kA, squareExpected);
    std::memcpy(square, kA, sizeof(square));
    MathUtil::multiplyMatrix(square, square, square);
    EXPECT_EQ(std::memcmp(square, squareExpected, sizeof(square)), 0);

    float transposed[16];
    std::memcpy(transposed, kA, sizeof(transposed));
    MathUtil::transposeMatrix(transposed, transposed);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(transposed[4 * c + r], kA[4 * r + c]);

    float vector[4] = {1, 2, 3, 4};
    float vectorExpected[4];
    for (int r = 0; r < 4; ++r)
        vectorExpected[r] = kA[r] * 1 + kA[4 + r] * 2 + kA[8 + r] * 3 + kA[12 + r] * 4;
    MathUtil::transformVec4(kA, vector, vector);
    EXPECT_EQ(std::memcmp(vector, vectorExpected, sizeof(vector)), 0);

    float cross[3] = {1, 2, 3};
    const float other[3] = {4, 5, 6};
    MathUtil::crossVec3(cross, other, cross);
    EXPECT_EQ(cross[0], -3);
    EXPECT_EQ(cross[1], 6);
    EXPECT_EQ(cross[2], -3);
}

TEST(MathUtil, ScalarProductAndThreeComponentTransform)
{
    float scaled[16];
    MathUtil::multiplyMatrix(kA, -0.5f, scaled);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(scaled[i], kA[i] * -0.5f) << i;

    // Only three results are written: the fourth slot keeps what it held.
    float destination[4] = {0, 0, 0, 42};
    // The input (1, 0, 0, 0) picks out the first column. A full four-component result would put
    // kA[3] = 0.25 in the last slot instead of leaving 42 there.
    MathUtil::transformVec4(kA, 1, 0, 0, 0, destination);
    EXPECT_EQ(destination[0], kA[0]);
    EXPECT_EQ(destination[1], kA[1]);
    EXPECT_EQ(destination[2], kA[2]);
    EXPECT_EQ(destination[3], 42);
}

} // namespace
