/*
 * Checks the two-component float vector: normalizing and its guards, tolerant comparison, and the
 * operators. Expected values are small integers or simple fractions, so the results can be checked
 * by hand. Several tests compare two routes to one result, such as an in-place operation against
 * the one that returns a copy.
 */
#include "core/math/Vec2.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using qf::Vec2;

// Adding a virtual function or a hand-written copy constructor to the type breaks the build here.
static_assert(std::is_trivially_copyable<Vec2>::value, "points are copied as raw memory");

struct NormalizeCase {
    Vec2 input;
    Vec2 expected;
};

TEST(Vec2, NormalizeScalesToUnitLengthExceptDegenerateOrUnitVectors)
{
    // The first row has length 5, so 3/5 = 0.6 and 4/5 = 0.8. In the tiny rows the squares fall
    // below the smallest float and become 0, so dividing by the computed length would not give a
    // unit vector.
    const NormalizeCase cases[] = {
        {Vec2(3.0f, 4.0f), Vec2(0.6f, 0.8f)},
        {Vec2(-5.0f, 0.0f), Vec2(-1.0f, 0.0f)},
        {Vec2(1.0f, 0.0f), Vec2(1.0f, 0.0f)},
        {Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f)},
        // Shorter than the tolerance: left alone rather than blown up.
        {Vec2(0.0f, 1e-38f), Vec2(0.0f, 1e-38f)},
        {Vec2(1e-30f, 1e-30f), Vec2(1e-30f, 1e-30f)},
    };
    for (const NormalizeCase& c : cases) {
        Vec2 v = c.input;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.input.x << "," << c.input.y;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.input.x << "," << c.input.y;

        // Calling it on a const input shows that the source is left unchanged.
        const Vec2 copy = c.input.getNormalized();
        EXPECT_EQ(copy, v);
    }
}

TEST(Vec2, EqualsToleratesOnlyTheSinglePrecisionEpsilon)
{
    struct Case {
        Vec2 a;
        Vec2 b;
        bool equal;
    };
    // Float epsilon is about 1.19e-7, so 1e-7 passes and 2e-7 does not. In the first row 1e-8 is
    // lost in rounding, which makes both points identical.
    const Case cases[] = {
        {Vec2(1.0f, 1.0f), Vec2(1.0f + 1e-8f, 1.0f), true},
        {Vec2(1.0f, 1.0f), Vec2(1.001f, 1.0f), false},
        {Vec2(1.0f, 1.0f), Vec2(1.0f, 1.001f), false},
        {Vec2(0.0f, 0.0f), Vec2(1e-7f, -1e-7f), true},
        {Vec2(0.0f, 0.0f), Vec2(2e-7f, 0.0f), false},
        {Vec2(-3.0f, 2.0f), Vec2(-3.0f, 2.0f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equals(c.b), c.equal) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.b.equals(c.a), c.equal) << c.b.x << "," << c.b.y;
    }
}

TEST(Vec2, ArithmeticIsPlainVectorAlgebra)
{
    const Vec2 a(1.0f, 2.0f);
    const Vec2 b(4.0f, -6.0f);

    EXPECT_EQ(a + b, Vec2(5.0f, -4.0f));
    EXPECT_EQ(a - b, Vec2(-3.0f, 8.0f));
    EXPECT_EQ(-a, Vec2(-1.0f, -2.0f));
    EXPECT_EQ(a * 3.0f, Vec2(3.0f, 6.0f));
    EXPECT_EQ(3.0f * a, Vec2(3.0f, 6.0f));
    EXPECT_EQ(b / 2.0f, Vec2(2.0f, -3.0f));
    // 1*4 + 2*(-6) = -8 for the dot product, and 1*(-6) - 2*4 = -14 for the cross product.
    EXPECT_FLOAT_EQ(a.dot(b), -8.0f);
    EXPECT_FLOAT_EQ(a.cross(b), -14.0f);
    EXPECT_EQ(a.getMidpoint(b), Vec2(2.5f, -2.0f));
    // A quarter turn counterclockwise maps (x, y) to (-y, x); the call below turns the other way.
    EXPECT_EQ(a.getPerp(), Vec2(-2.0f, 1.0f));
    EXPECT_EQ(a.getRPerp(), Vec2(2.0f, -1.0f));
    EXPECT_FLOAT_EQ(Vec2(3.0f, 4.0f).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec2(3.0f, 4.0f).lengthSquared(), 25.0f);
    // The points differ by (3, 4), hence a distance of 5.
    EXPECT_FLOAT_EQ(a.distance(Vec2(4.0f, 6.0f)), 5.0f);
    EXPECT_FLOAT_EQ(a.distanceSquared(Vec2(4.0f, 6.0f)), 25.0f);

    Vec2 c = a;
    c += b;
    EXPECT_EQ(c, a + b);
    c -= b;
    EXPECT_EQ(c, a);
    c *= 2.0f;
    EXPECT_EQ(c, Vec2(2.0f, 4.0f));
    c /= 4.0f;
    EXPECT_EQ(c, Vec2(0.5f, 1.0f));
}

TEST(Vec2, ZeroAndDefaultAreTheOrigin)
{
    EXPECT_EQ(Vec2::ZERO, Vec2(0.0f, 0.0f));
    EXPECT_EQ(Vec2(), Vec2::ZERO);
    EXPECT_TRUE(Vec2::ZERO.isZero());
    EXPECT_FALSE(Vec2(0.0f, -1.0f).isZero());
}

} // namespace
