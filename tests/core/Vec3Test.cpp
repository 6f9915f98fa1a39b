/*
 * Checks the three-component float vector, plus the layout and default value of the four-component
 * one. The static functions write their result through a pointer, so the tests cover both the
 * arithmetic and the case where that pointer is one of the inputs.
 */
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using qf::Vec3;
using qf::Vec4;

// The size check rules out padding or an extra member, which would shift each following vertex.
static_assert(std::is_trivially_copyable<Vec3>::value && sizeof(Vec3) == 12,
              "vertex positions are uploaded as three packed floats");
static_assert(std::is_trivially_copyable<Vec4>::value && sizeof(Vec4) == 16, "four packed floats");

TEST(Vec3, DefaultIsZero)
{
    EXPECT_EQ(Vec3(), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vec4(), Vec4(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Vec3, CrossFollowsTheRightHandRule)
{
    struct Case {
        Vec3 a;
        Vec3 b;
        Vec3 expected;
    };
    // Swapping the operands flips the sign, and parallel vectors give zero. For (1,2,3) and
    // (4,5,6): 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    const Case cases[] = {
        {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        {Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(-3, 6, -3)},
        {Vec3(2, 2, 2), Vec3(4, 4, 4), Vec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Vec3 result;
        Vec3::cross(c.a, c.b, &result);
        EXPECT_EQ(result, c.expected) << c.a.x << c.a.y << c.a.z << " x " << c.b.x << c.b.y << c.b.z;
    }
}

TEST(Vec3, CrossMayWriteIntoAnOperand)
{
    Vec3 a(1, 2, 3);
    // The result must be computed in full before it is stored. Writing x = -3 first would turn y
    // into 3*4 - (-3)*6 = 30 instead of 6.
    Vec3::cross(a, Vec3(4, 5, 6), &a);
    EXPECT_EQ(a, Vec3(-3, 6, -3));

    Vec3 b(4, 5, 6);
    Vec3::cross(Vec3(1, 2, 3), b, &b);
    EXPECT_EQ(b, Vec3(-3, 6, -3));
}

TEST(Vec3, NormalizeWithTheSameGuardsAsPoints)
{
    Vec3 v(0.0f, 3.0f, 4.0f);
    v.normalize();
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_FLOAT_EQ(v.length(), 1.0f);

    // The square of this length underflows to 0, so the vector must stay as it is.
    Vec3 tiny(1e-38f, 0.0f, 0.0f);
    tiny.normalize();
    EXPECT_EQ(tiny, Vec3(1e-38f, 0.0f, 0.0f));

    Vec3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vec3());
}

TEST(Vec3, DotAndSubtract)
{
    EXPECT_FLOAT_EQ(Vec3(1, 2, 3).dot(Vec3(4, -5, 6)), 12.0f);
    Vec3 difference;
    // First minus second: 1 - 4, 2 + 5, 3 - 6.
    Vec3::subtract(Vec3(1, 2, 3), Vec3(4, -5, 6), &difference);
    EXPECT_EQ(difference, Vec3(-3, 7, -3));
}

} // namespace
