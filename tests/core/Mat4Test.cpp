/*
 * Checks the 4x4 matrix against a slow reference product, hand-worked values and geometric
 * properties such as orthonormal axes. Elements are column-major: row r of column c is m[4 * c +
 * r], so a translation sits in m[12] to m[14]. The constant kGeneral is the shared input, copied
 * by tests that modify it. Some tests also use it as a pre-filled destination, so that an element
 * a factory forgets to write shows up as a leftover value.
 */
#include "core/math/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

using qf::Mat4;
using qf::Vec3;
using qf::Vec4;

static_assert(std::is_trivially_copyable<Mat4>::value && sizeof(Mat4) == 64,
              "matrices are sent to GL as 16 packed floats");

// Each group of four values is one column, although it reads like a row on the page. At most 16
// values may be passed; a shorter list leaves the remaining elements as in the identity, because
// that is how a new matrix starts.
Mat4 fromColumnMajor(std::initializer_list<float> values)
{
    Mat4 result;
    int i = 0;
    for (float value : values)
        result.m[i++] = value;
    return result;
}

// Row r, column c of a reference product computed the slow, obvious way.
Mat4 referenceProduct(const Mat4& a, const Mat4& b)
{
    Mat4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Summing in double keeps the rounding of the reference far below the 1e-5 tolerance
            // used in the comparisons.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m[4 * k + r]) * b.m[4 * c + k];
            result.m[4 * c + r] = static_cast<float>(sum);
        }
    return result;
}

void expectNear(const Mat4& actual, const Mat4& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// The diagonal lies at indices 0, 5 and 10; m[15] keeps the 1 of the default identity.
Mat4 scaling(float x, float y, float z)
{
    Mat4 result;
    result.m[0] = x;
    result.m[5] = y;
    result.m[10] = z;
    return result;
}

// An arbitrary well-conditioned matrix with no zero elements.
const Mat4 kGeneral = fromColumnMajor({2, 1, 0.5f, 0.25f, -1, 3, 1, 0.5f, 0.5f, -2, 4, 1, 7, -3, 2, 1});

TEST(Mat4, DefaultIsIdentity)
{
    const Mat4 m;
    // The diagonal indices 0, 5, 10 and 15 are the multiples of 5 below 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(m, Mat4::IDENTITY);

    Mat4 changed = kGeneral;
    changed.setIdentity();
    EXPECT_EQ(changed, Mat4::IDENTITY);
}

TEST(Mat4, TranslationSitsInTheLastColumn)
{
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    Mat4 expected;
    expected.m[12] = 1;
    expected.m[13] = 2;
    expected.m[14] = 3;
    EXPECT_EQ(m, expected);
}

// Matrix products depend on operand order, so both orders are tried. The member form must put the
// existing matrix on the left: product becomes kGeneral * other, and the operators and the static
// form have to agree with that.
TEST(Mat4, MultiplyComposesColumnMajorProducts)
{
    const Mat4 other = fromColumnMajor({1, -2, 3, 0, 0.5f, 1, -1, 0, 2, 0, 1, 0, -4, 5, 6, 1});

    Mat4 product = kGeneral;
    product.multiply(other);
    expectNear(product, referenceProduct(kGeneral, other), 1e-5f);

    expectNear(kGeneral * other, referenceProduct(kGeneral, other), 1e-5f);
    expectNear(other * kGeneral, referenceProduct(other, kGeneral), 1e-5f);

    Mat4 into;
    Mat4::multiply(other, kGeneral, &into);
    expectNear(into, referenceProduct(other, kGeneral), 1e-5f);

    Mat4 assigned = kGeneral;
    assigned *= other;
    EXPECT_EQ(assigned, product);
}

TEST(Mat4, TranslateAppliesBeforeTheExistingTransform)
{
    // The origin is first moved to x = 1 and then doubled to 2; scaling first would leave it at 1.
    // Likewise x = 3 gives (3 + 1) * 2 = 8, where the opposite order would give 3 * 2 + 1 = 7.
    Mat4 m = scaling(2, 1, 1);
    m.translate(1, 0, 0);

    Vec3 origin;
    m.transformVector(0, 0, 0, 1, &origin);
    EXPECT_EQ(origin, Vec3(2, 0, 0));

    Vec3 point;
    m.transformVector(3, 4, 5, 1, &point);
    EXPECT_EQ(point, Vec3(8, 4, 5));
}

TEST(Mat4, TransformVectorIgnoresTheFourthComponent)
{
    Mat4 translation;
    Mat4::createTranslation(10, 0, 0, &translation);

    Vec3 point;
    translation.transformVector(1, 2, 3, 1, &point);
    EXPECT_EQ(point, Vec3(11, 2, 3));

    // A direction (w = 0) is not moved.
    Vec3 direction;
    translation.transformVector(1, 2, 3, 0, &direction);
    EXPECT_EQ(direction, Vec3(1, 2, 3));

    // No division by w, even where the matrix produces one other than 1.
    Mat4 projective;
    // These two elements make the resulting w equal to z, here 8. Dividing by it would turn the
    // point into (0.25, 0.5, 1).
    projective.m[11] = 1.0f;
    projective.m[15] = 0.0f;
    Vec3 undivided;
    projective.transformVector(2, 4, 8, 1, &undivided);
    EXPECT_EQ(undivided, Vec3(2, 4, 8));
}

TEST(Mat4, TransformVec4ComputesAllFourComponents)
{
    const Vec4 source(1, -1, 2, 1);
    Vec4 expected;
    for (int r = 0; r < 4; ++r) {
        // The inputs are small binary fractions, so the sums are exact and can be compared without
        // a tolerance. Row 0 is 2 + 1 + 1 + 7 = 11, and the whole result is (11, -9, 9.5, 2.75).
        const float value = kGeneral.m[r] * source.x + kGeneral.m[4 + r] * source.y +
                            kGeneral.m[8 + r] * source.z + kGeneral.m[12 + r] * source.w;
        (r == 0 ? expected.x : r == 1 ? expected.y : r == 2 ? expected.z : expected.w) = value;
    }

    Vec4 destination;
    kGeneral.transformVector(source, &destination);
    EXPECT_EQ(destination, expected);

    // Here source and destination are the same vector: storing the new x before the other rows
    // have read the old one would spoil them.
    Vec4 inPlace = source;
    kGeneral.transformVector(&inPlace);
    EXPECT_EQ(inPlace, expected);
}

TEST(Mat4, TransposeSwapsRowsAndColumns)
{
    Mat4 m = kGeneral;
    m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[4 * c + r], kGeneral.m[4 * r + c]);
    m.transpose();
    EXPECT_EQ(m, kGeneral);
}

TEST(Mat4, InverseOfTranslationNegatesIt)
{
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    ASSERT_TRUE(m.inverse());
    Mat4 expected;
    Mat4::createTranslation(-1, -2, -3, &expected);
    EXPECT_EQ(m, expected);
}

TEST(Mat4, InverseTimesMatrixIsIdentity)
{
    // The inputs cover different shapes. The quarter turn has zeros on its diagonal, which breaks
    // elimination without row exchanges, and kGeneral and the last two have a bottom row other
    // than (0, 0, 0, 1), which breaks an inverse that assumes a plain rotation and translation.
    const Mat4 matrices[] = {
        kGeneral,
        scaling(2, 4, 0.5f),
        fromColumnMajor({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}),
        fromColumnMajor({1, 2, 3, 4, 0, 1, 5, 6, 0, 0, 1, 7, 0, 0, 0, 1}),
        fromColumnMajor({4, 0, 0, 1, 0, 3, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1}),
    };
    for (const Mat4& matrix : matrices) {
        Mat4 inverse = matrix;
        ASSERT_TRUE(inverse.inverse());
        expectNear(matrix * inverse, Mat4::IDENTITY, 1e-5f);
        expectNear(inverse * matrix, Mat4::IDENTITY, 1e-5f);
        EXPECT_EQ(matrix.getInversed(), inverse);
    }
}

TEST(Mat4, SingularMatrixIsLeftUnchanged)
{
    Mat4 zeroColumn = kGeneral;
    for (int r = 0; r < 4; ++r)
        zeroColumn.m[8 + r] = 0.0f;
    // Two equal rows.
    Mat4 equalRows = kGeneral;
    for (int c = 0; c < 4; ++c)
        equalRows.m[4 * c + 1] = equalRows.m[4 * c + 0];
    // A determinant of 1e-39: below the tolerance although no element is zero on the diagonal.
    const Mat4 tiny = scaling(1e-13f, 1e-13f, 1e-13f);

    // A failed inverse() reports false and must not leave half-computed elements behind.
    // getInversed() has no such report: it returns the original values, so a caller who needs to
    // know must use inverse().
    for (const Mat4& singular : {zeroColumn, equalRows, tiny}) {
        Mat4 m = singular;
        EXPECT_FALSE(m.inverse());
        EXPECT_EQ(m, singular);
        EXPECT_EQ(singular.getInversed(), singular);
    }

    // A determinant of 1e-36 is still inverted.
    Mat4 small = scaling(1e-12f, 1e-12f, 1e-12f);
    ASSERT_TRUE(small.inverse());
    EXPECT_FLOAT_EQ(small.m[0], 1e12f);
}

TEST(Mat4, OrthographicMapsTheBoxOntoClipSpace)
{
    Mat4 m = kGeneral;
    Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1024, 1024, &m);

    // The scales are 2 / width, 2 / height and 2 / (-1024 - 1024). The offsets of -1 move x = 0
    // and y = 0 to the lower edge of clip space, and the z offset is 0 because the depth range is
    // symmetric. Larger z therefore maps to smaller depth: 1024 goes to -1.
    Mat4 expected = fromColumnMajor({2.0f / 480, 0, 0, 0, 0, 2.0f / 320, 0, 0, 0, 0, 2.0f / -2048, 0,
                                     -1, -1, 0, 1});
    EXPECT_EQ(m, expected);

    struct Case {
        Vec3 point;
        Vec3 clip;
    };
    const Case cases[] = {
        {Vec3(0, 0, 0), Vec3(-1, -1, 0)},
        {Vec3(480, 320, 0), Vec3(1, 1, 0)},
        {Vec3(240, 160, 1024), Vec3(0, 0, -1)},
        {Vec3(240, 160, -1024), Vec3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        Vec3 clip;
        m.transformVector(c.point.x, c.point.y, c.point.z, 1, &clip);
        EXPECT_NEAR(clip.x, c.clip.x, 1e-6f);
        EXPECT_NEAR(clip.y, c.clip.y, 1e-6f);
        EXPECT_NEAR(clip.z, c.clip.z, 1e-6f);
    }
}

TEST(Mat4, PerspectiveAtDegenerateFieldsOfViewLeavesDestination)
{
    // Half of these angles is 0, 90 or 180 degrees, where the tangent is zero or unbounded and no
    // projection exists. In float arithmetic the tangents at 90 and 180 degrees come out as a
    // large finite number and a tiny one, so comparing with exactly zero would not catch them.
    for (float fieldOfView : {0.0f, 180.0f, 360.0f}) {
        Mat4 m = kGeneral;
        Mat4::createPerspective(fieldOfView, 1.5f, 1, 100, &m);
        EXPECT_EQ(m, kGeneral) << fieldOfView;
    }
}

TEST(Mat4, PerspectiveMapsNearAndFarPlanes)
{
    Mat4 m = kGeneral;
    const float aspect = 480.0f / 320.0f;
    Mat4::createPerspective(90, aspect, 10, 1000, &m);

    // Half of 90 degrees has a tangent of 1, so the y scale is 1 and the x scale is that divided
    // by the aspect of 1.5. The -1 in m[11] makes w the distance in front of the eye.
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f / aspect);
    EXPECT_EQ(m.m[11], -1.0f);
    // m[10] and m[14] are left out because they carry the depth mapping, which the plane checks
    // below cover.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
        EXPECT_EQ(m.m[i], 0.0f) << i;

    // After the division by w, the near plane lands on -1 and the far plane on +1.
    for (const auto& [distance, depth] : {std::pair<float, float>{10, -1}, {1000, 1}}) {
        Vec4 clip(0, 0, -distance, 1);
        m.transformVector(&clip);
        EXPECT_NEAR(clip.z / clip.w, depth, 1e-5f) << distance;
    }

    // The edge of a 90-degree field of view sits at 45 degrees.
    Vec4 edge(0, 50, -50, 1);
    m.transformVector(&edge);
    EXPECT_NEAR(edge.y / edge.w, 1.0f, 1e-6f);
}

TEST(Mat4, LookAtMovesTheEyeToTheOriginFacingDownNegativeZ)
{
    const Vec3 eye(240, 160, 277);
    const Vec3 target(240, 160, 0);
    Mat4 m;
    // The up vector need not be of unit length.
    Mat4::createLookAt(eye, target, Vec3(0, 5, 0), &m);

    Vec3 transformedEye;
    m.transformVector(eye.x, eye.y, eye.z, 1, &transformedEye);
    EXPECT_NEAR(transformedEye.x, 0, 1e-4f);
    EXPECT_NEAR(transformedEye.y, 0, 1e-4f);
    EXPECT_NEAR(transformedEye.z, 0, 1e-4f);

    Vec3 transformedTarget;
    m.transformVector(target.x, target.y, target.z, 1, &transformedTarget);
    EXPECT_NEAR(transformedTarget.x, 0, 1e-4f);
    EXPECT_NEAR(transformedTarget.y, 0, 1e-4f);
    EXPECT_NEAR(transformedTarget.z, -277, 1e-3f);

    // A point above the target stays above it in view space.
    Vec3 above;
    m.transformVector(240, 170, 0, 1, &above);
    EXPECT_NEAR(above.y, 10, 1e-4f);

    Mat4 fromFloats;
    Mat4::createLookAt(240, 160, 277, 240, 160, 0, 0, 5, 0, &fromFloats);
    EXPECT_EQ(fromFloats, m);
}

TEST(Mat4, LookAtAxesAreOrthonormalRows)
{
    Mat4 m;
    // The up vector is not perpendicular to the viewing direction, so the axes come out
    // orthonormal only if the up axis is recomputed from the other two.
    Mat4::createLookAt(Vec3(3, -2, 7), Vec3(-1, 4, 0.5f), Vec3(0.2f, 1, 0.1f), &m);
    // The upper-left block is a rotation: its inverse is its transpose.
    Mat4 rotation = m;
    // The translation has to go first, since it would spoil the product with the transpose.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    Mat4 transposed = rotation;
    transposed.transpose();
    expectNear(rotation * transposed, Mat4::IDENTITY, 1e-6f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

} // namespace
