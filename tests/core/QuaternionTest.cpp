/*
 * Builds unit quaternions from an axis and an angle, turns them into matrices with
 * Mat4::createRotation and checks where known vectors land. The destination matrices are partly
 * filled with stray values first, because the conversion must write the whole matrix and not rely
 * on a fresh identity.
 */
#include "core/math/Mat4.h"
#include "core/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qf::Mat4;
using qf::Quaternion;
using qf::Vec3;

// A unit quaternion holds the sine and cosine of half the angle, so 90 degrees about z gives
// roughly (0, 0, 0.707, 0.707). The axis is normalized first, as a longer one such as (1, 1, 1)
// would not give a unit quaternion; it is passed by value, so the caller's vector stays as it was.
Quaternion aroundAxis(Vec3 axis, float degrees)
{
    axis.normalize();
    const float half = degrees * 0.017453292f * 0.5f;
    const float s = std::sin(half);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

Vec3 rotate(const Quaternion& q, const Vec3& v)
{
    Mat4 m;
    Mat4::createRotation(q, &m);
    Vec3 result;
    m.transformVector(v.x, v.y, v.z, 1, &result);
    return result;
}

void expectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(Quaternion, DefaultIsTheIdentityRotation)
{
    const Quaternion q;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    Mat4 m;
    m.m[0] = 7.0f;
    m.m[12] = 3.0f;
    Mat4::createRotation(q, &m);
    EXPECT_EQ(m, Mat4::IDENTITY);
}

TEST(Quaternion, RotationTurnsCounterClockwiseAroundItsAxis)
{
    struct Case {
        Vec3 axis;
        float degrees;
        Vec3 input;
        Vec3 expected;
    };
    const Case cases[] = {
        {Vec3(0, 0, 1), 90, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 0, 1), 90, Vec3(0, 1, 0), Vec3(-1, 0, 0)},
        {Vec3(1, 0, 0), 90, Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), 90, Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, 1), 180, Vec3(2, 3, 4), Vec3(-2, -3, 4)},
        // A third of a turn about the diagonal cycles the axes.
        {Vec3(1, 1, 1), 120, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(1, 1, 1), 120, Vec3(0, 0, 1), Vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        expectNear(rotate(aroundAxis(c.axis, c.degrees), c.input), c.expected);
    }
}

TEST(Quaternion, RotationMatrixIsOrthonormalWithoutTranslation)
{
    Mat4 m;
    m.m[3] = m.m[12] = m.m[14] = 9.0f;
    Mat4::createRotation(aroundAxis(Vec3(0.3f, -0.5f, 0.8f), 37), &m);

    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(m.m[i], 0.0f) << i;
    EXPECT_EQ(m.m[15], 1.0f);

    Mat4 transposed = m;
    transposed.transpose();
    // A matrix times its transpose is the identity when its rows are orthonormal. A mirrored
    // matrix would pass as well, so the direction of turning is left to the test above.
    const Mat4 product = m * transposed;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], Mat4::IDENTITY.m[i], 1e-6f) << i;
}

} // namespace
