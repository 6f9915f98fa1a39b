/*
 * Pins down the arithmetic of the 2D affine functions: applying a transform to points and rects,
 * concatenating, inverting, and reading one out of a 4x4 matrix. Expected values are mostly worked
 * out by hand, while concatenation and inversion are also checked against the other functions.
 * Throughout, a point maps to x' = a*x + c*y + tx and y' = b*x + d*y + ty, so b and c must not be
 * swapped. The tests share only the two comparison helpers and one constant.
 */
#include "core/math/AffineTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qf::AffineTransform;
using qf::Mat4;
using qf::Rect;
using qf::Vec2;

// A tolerance of 0 demands equal coefficients, though 0 and -0 still match. A NaN coefficient
// fails at any tolerance.
void expectNear(const AffineTransform& actual, const AffineTransform& expected, float tolerance)
{
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.c, expected.c, tolerance);
    EXPECT_NEAR(actual.d, expected.d, tolerance);
    EXPECT_NEAR(actual.tx, expected.tx, tolerance);
    EXPECT_NEAR(actual.ty, expected.ty, tolerance);
}

void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-5f);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-5f);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-5f);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-5f);
}

// Maps (x, y) to (-y, x).
const AffineTransform kQuarterTurn(0, 1, -1, 0, 0, 0);

TEST(AffineTransform, DefaultIsIdentity)
{
    const AffineTransform t;
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(3, -4), t), Vec2(3, -4));
}

TEST(AffineTransform, PointApplyMapsWithAllSixCoefficients)
{
    // The coefficients all differ, so using one in another's place shows up: (-1, 2) gives x = -2
    // + 10 + 11 = 19 and y = -3 + 14 + 13 = 24.
    const AffineTransform t(2, 3, 5, 7, 11, 13);
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(1, 0), t), Vec2(13, 16));
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(0, 1), t), Vec2(16, 20));
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(-1, 2), t), Vec2(19, 24));
}

TEST(AffineTransform, PointApplySumsInDoublePrecision)
{
    // 2^24 + 1 + 1 in single precision would round twice back to 2^24.
    const AffineTransform t(1, 0, 1, 0, 1, 0);
    const Vec2 result = qf::PointApplyAffineTransform(Vec2(16777216.0f, 1.0f), t);
    EXPECT_EQ(result.x, 16777218.0f);
}

TEST(AffineTransform, RectApplyTakesTheBoundingBoxOfTheCorners)
{
    // Corners span x 1..4 and y 2..6. The turn makes x' = -y run -6..-2 and y' = x run 1..4, so
    // width and height trade places.
    expectRect(qf::RectApplyAffineTransform(Rect(1, 2, 3, 4), kQuarterTurn), Rect(-6, 1, 4, 3));
    // The negative y scale turns 2..6 into -2..-6, so the origin has to come from the smallest
    // mapped corner, not from the mapped origin.
    expectRect(qf::RectApplyAffineTransform(Rect(1, 2, 3, 4), AffineTransform(2, 0, 0, -1, 10, 0)),
               Rect(12, -6, 6, 4));

    // A 45-degree turn of a unit square centred on the origin gives a box √2 wide.
    const float half = std::sqrt(0.5f);
    const AffineTransform eighthTurn(half, half, -half, half, 0, 0);
    expectRect(qf::RectApplyAffineTransform(Rect(-0.5f, -0.5f, 1, 1), eighthTurn),
               Rect(-half, -half, 2 * half, 2 * half));
}

TEST(AffineTransform, RectApplyMatrixUsesXYWithoutPerspectiveDivision)
{
    Mat4 m;
    m.m[0] = 0;
    m.m[1] = 1;
    m.m[4] = -1;
    m.m[5] = 0;
    m.m[12] = 100;
    m.m[13] = 50;
    // Elements 12 and 13 hold the translation: x' = 100 - y spans 94..98 and y' = 50 + x spans
    // 51..54.
    expectRect(qf::RectApplyTransform(Rect(1, 2, 3, 4), m), Rect(94, 51, 4, 3));

    // A w row that would halve everything after a division changes nothing here.
    Mat4 projective;
    projective.m[15] = 2;
    expectRect(qf::RectApplyTransform(Rect(1, 2, 3, 4), projective), Rect(1, 2, 3, 4));
}

TEST(AffineTransform, ConcatAppliesTheFirstTransformFirst)
{
    const AffineTransform translate(1, 0, 0, 1, 5, 0);
    const AffineTransform scale(2, 0, 0, 3, 0, 0);

    // (1, 1) moves to (6, 1) and then scales to (12, 3); the other order gives (2, 3) and then (7,
    // 3).
    const AffineTransform translateThenScale = qf::AffineTransformConcat(translate, scale);
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(1, 1), translateThenScale), Vec2(12, 3));

    const AffineTransform scaleThenTranslate = qf::AffineTransformConcat(scale, translate);
    EXPECT_EQ(qf::PointApplyAffineTransform(Vec2(1, 1), scaleThenTranslate), Vec2(7, 3));

    // A general pair agrees with applying one after the other.
    const AffineTransform t1(1, 2, -1, 3, 4, -5);
    const AffineTransform t2(0.5f, -1, 2, 1, -3, 7);
    const Vec2 point(2, -3);
    // By hand, t1 takes (2, -3) to (9, -10), and t2 takes that to (-18.5, -12).
    const Vec2 stepwise = qf::PointApplyAffineTransform(qf::PointApplyAffineTransform(point, t1), t2);
    const Vec2 combined = qf::PointApplyAffineTransform(point, qf::AffineTransformConcat(t1, t2));
    EXPECT_FLOAT_EQ(combined.x, stepwise.x);
    EXPECT_FLOAT_EQ(combined.y, stepwise.y);
}

TEST(AffineTransform, InvertUndoesTheTransform)
{
    // Powers of two invert without rounding, so the tolerance can be 0.
    expectNear(qf::AffineTransformInvert(AffineTransform(2, 0, 0, 2, 0, 0)),
               AffineTransform(0.5f, 0, 0, 0.5f, 0, 0), 0);

    const AffineTransform transforms[] = {
        AffineTransform(1, 0, 0, 1, 5, -7),
        kQuarterTurn,
        AffineTransform(1, 2, -1, 3, 4, -5),
        AffineTransform(0.3f, -0.7f, 1.1f, 0.2f, 100, 250),
    };
    for (const AffineTransform& t : transforms) {
        const AffineTransform inverse = qf::AffineTransformInvert(t);
        // Single-precision error grows with the translation (up to 250 here).
        expectNear(qf::AffineTransformConcat(t, inverse), AffineTransform(), 1e-4f);
        expectNear(qf::AffineTransformConcat(inverse, t), AffineTransform(), 1e-4f);
    }
}

TEST(AffineTransform, InvertOfSingularTransformGivesNonFiniteValues)
{
    // The determinant is 1*4 - 2*2 = 0, so no inverse exists. The result comes back with
    // infinities or NaN in it instead of a fallback such as identity.
    const AffineTransform inverse = qf::AffineTransformInvert(AffineTransform(1, 2, 2, 4, 0, 0));
    EXPECT_FALSE(std::isfinite(inverse.a));
    EXPECT_FALSE(std::isfinite(inverse.d));
}

TEST(AffineTransform, FromGLMatrixReadsTheTwoDimensionalPart)
{
    float matrix[16];
    // Each element holds its index plus one, so the expected 1, 2, 5, 6, 13, 14 mean elements 0,
    // 1, 4, 5, 12 and 13.
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i + 1);
    AffineTransform t;
    qf::AffineTransformFromGLMatrix(matrix, t);
    expectNear(t, AffineTransform(1, 2, 5, 6, 13, 14), 0);
}

} // namespace
