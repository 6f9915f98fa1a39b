/*
 * Builds the transform, view and projection matrices and inverts a matrix in place. The builders
 * write straight into the destination's column-major array, so consecutive groups of four
 * assignments are columns, not rows. View and projection share one convention: the camera looks
 * along negative z, and the projections map the near plane to -1 and the far plane to 1. The
 * caller must supply non-degenerate ranges, as the plane and edge differences are used as divisors
 * unchecked.
 */
#include "core/math/Mat4.h"

#include <cmath>

namespace qf {

// Constant-initialised (the default constructor is constexpr), so it is ready before any other
// static object is built.
const Mat4 Mat4::IDENTITY;

void Mat4::createTranslation(float x, float y, float z, Mat4* destination)
{
    *destination = IDENTITY;
    destination->m[12] = x;
    destination->m[13] = y;
    destination->m[14] = z;
}

void Mat4::createRotation(const Quaternion& q, Mat4* destination)
{
    // The doubled components supply the factor 2 found in each product of the rotation formula.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;

    float* m = destination->m;
    // The diagonal relies on unit length; other lengths would add scaling or skew. For 90 degrees
    // about z, q is about (0, 0, 0.707, 0.707), so zz2 and wz2 are 1: m[0] is 0 and m[1] is 1,
    // turning x onto y.
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;

    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;

    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;

    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* destination)
{
    Vec3 upAxis = up;
    upAxis.normalize();

    Vec3 zAxis;
    // This axis points from the target back to the eye, which puts the target on negative z in
    // view space.
    Vec3::subtract(eye, target, &zAxis);
    zAxis.normalize();

    Vec3 xAxis;
    // The operand order makes the axes right-handed. An up vector parallel to the viewing
    // direction gives a zero cross product and so no usable x axis.
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();

    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    float* m = destination->m;
    // The axes fill the rows of the upper 3×3 block, not its columns: that is the inverse of the
    // camera's rotation, as a view matrix needs.
    m[0] = xAxis.x;
    m[1] = yAxis.x;
    m[2] = zAxis.x;
    m[3] = 0.0f;

    m[4] = xAxis.y;
    m[5] = yAxis.y;
    m[6] = zAxis.y;
    m[7] = 0.0f;

    m[8] = xAxis.z;
    m[9] = yAxis.z;
    m[10] = zAxis.z;
    m[11] = 0.0f;

    // Projecting the eye on each axis and negating moves it to the origin. With the eye at (0, 0,
    // 10), the target at the origin and up along y, m[14] is -10.
    m[12] = -xAxis.dot(eye);
    m[13] = -yAxis.dot(eye);
    m[14] = -zAxis.dot(eye);
    m[15] = 1.0f;
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                        float targetZ, float upX, float upY, float upZ, Mat4* destination)
{
    createLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ),
                 destination);
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane,
                             Mat4* destination)
{
    const float theta = fieldOfView * kDegreesToRadians * 0.5f;
    // theta is half the field of view, so multiples of 180 degrees are multiples of π/2 here,
    // where the tangent is zero or unbounded. Returning before any write keeps the destination
    // intact.
    if (std::fabs(std::fmod(theta, 1.5707964f)) < kFloatSmall)
        return;

    const float factor = 1.0f / std::tan(theta);
    const float f = 1.0f / (farPlane - nearPlane);

    float* m = destination->m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = (1.0f / aspectRatio) * factor;
    m[5] = factor;
    // With near 1 and far 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets depth -1 and w 1,
    // and one at z = -3 gets depth 3 and w 3, so after division by w they lie at -1 and 1.
    m[10] = -(nearPlane + farPlane) * f;
    m[11] = -1.0f;
    m[14] = -2.0f * farPlane * nearPlane * f;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top,
                                       float nearPlane, float farPlane, Mat4* destination)
{
    float* m = destination->m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    // Scale and offset together map each range to -1 to 1. For left 0 and right 800, m[0] is
    // 0.0025 and m[12] is -1, so x = 800 lands on 1.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = 2.0f / (nearPlane - farPlane);
    m[12] = (left + right) / (left - right);
    m[13] = (top + bottom) / (bottom - top);
    m[14] = (nearPlane + farPlane) / (nearPlane - farPlane);
    m[15] = 1.0f;
}

bool Mat4::inverse()
{
    // 2×2 minors of the upper two rows (a) and of the lower two rows (b); the determinant and
    // every cofactor are sums of their products (Laplace expansion along the row pairs).
    const float a0 = m[0] * m[5] - m[1] * m[4];
    const float a1 = m[0] * m[6] - m[2] * m[4];
    const float a2 = m[0] * m[7] - m[3] * m[4];
    const float a3 = m[1] * m[6] - m[2] * m[5];
    const float a4 = m[1] * m[7] - m[3] * m[5];
    const float a5 = m[2] * m[7] - m[3] * m[6];
    const float b0 = m[8] * m[13] - m[9] * m[12];
    const float b1 = m[8] * m[14] - m[10] * m[12];
    const float b2 = m[8] * m[15] - m[11] * m[12];
    const float b3 = m[9] * m[14] - m[10] * m[13];
    const float b4 = m[9] * m[15] - m[11] * m[13];
    const float b5 = m[10] * m[15] - m[11] * m[14];

    const float det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    if (std::fabs(det) <= kMathTolerance)
        return false;

    // A separate array is needed because every entry below still reads the original m. It holds
    // the transposed cofactors, not yet divided by the determinant.
    float adjugate[16];
    adjugate[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    adjugate[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    adjugate[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    adjugate[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;

    adjugate[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    adjugate[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    adjugate[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    adjugate[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;

    adjugate[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    adjugate[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    adjugate[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    adjugate[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;

    adjugate[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    adjugate[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    adjugate[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    adjugate[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;

    // Only here is m overwritten. For a scale by 2 in x, y and z, det is 8 and adjugate[0] is 4,
    // giving 0.5.
    MathUtil::multiplyMatrix(adjugate, 1.0f / det, m);
    return true;
}

} // namespace qf
