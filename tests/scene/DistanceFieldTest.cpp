#include "scene/label/DistanceField.h"

#include <gtest/gtest.h>

#include <vector>

namespace qf::test {
namespace {

constexpr int kSpread = 3;

TEST(DistanceFieldTest, FieldHasTheMarginsAndTheGlyphInTheTopRows)
{
    const std::vector<unsigned char> block(10 * 12, 255);
    const std::vector<unsigned char> field = makeDistanceField(block.data(), 10, 12, kSpread);
    ASSERT_EQ(field.size(), 16u * 18u);
    const auto at = [&field](int x, int y) { return int(field[static_cast<size_t>(y) * 16 + x]); };
    // Inside the block from column 3, row 0; outside left of it, right of it and below it.
    EXPECT_GT(at(3, 0), 128);
    EXPECT_GT(at(12, 11), 128);
    EXPECT_LT(at(2, 5), 128);
    EXPECT_LT(at(13, 5), 128);
    EXPECT_LT(at(7, 12), 128);
    EXPECT_GT(at(7, 5), at(3, 5)) << "larger deeper inside";
    EXPECT_LT(at(7, 17), at(7, 12)) << "smaller farther outside";
}

TEST(DistanceFieldTest, EdgeIs128AndEightPixelsSaturate)
{
    // A half plane: the left 20 columns covered, a half-covered column at the edge, then empty; tall
    // enough that the row looked at lies far from the block's other edges.
    constexpr int kWidth = 41;
    constexpr int kHeight = 40;
    std::vector<unsigned char> coverage(kWidth * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < 20; ++x) {
            coverage[y * kWidth + x] = 255;
        }
        coverage[y * kWidth + 20] = 128;
    }
    const std::vector<unsigned char> field = makeDistanceField(coverage.data(), kWidth, kHeight, kSpread);
    const int fieldWidth = kWidth + 2 * kSpread;
    const auto at = [&](int x) { return int(field[static_cast<size_t>(16) * fieldWidth + kSpread + x]); };
    EXPECT_NEAR(at(20), 128, 2) << "the edge runs through the half-covered column's centre";
    EXPECT_NEAR(at(19), 128 + 16, 2);
    EXPECT_NEAR(at(21), 128 - 16, 2);
    EXPECT_EQ(at(11), 255);
    EXPECT_EQ(at(29), 0);
    for (int x = 9; x < kWidth; ++x) {
        EXPECT_LE(at(x), at(x - 1)) << "falls steadily across the edge at column " << x;
    }
}

TEST(DistanceFieldTest, EmptyCoverageIsOutsideEverywhere)
{
    const std::vector<unsigned char> empty(4 * 4, 0);
    for (const unsigned char value : makeDistanceField(empty.data(), 4, 4, kSpread)) {
        EXPECT_EQ(value, 0);
    }
}

} // namespace
} // namespace qf::test
