#pragma once

#include "core/math/MathUtil.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/math/Vec4.h"

namespace qf {

// A 4×4 float matrix in column-major order: element (row r, column c) is m[4·c + r], so the
// translation is m[12], m[13], m[14]. Vectors are columns, transformed as M × v.
// Plain value, trivially copyable; the default is the identity.
struct Mat4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    static const Mat4 IDENTITY;

    constexpr Mat4() = default;

    void setIdentity() { *this = IDENTITY; }

    static void createTranslation(float x, float y, float z, Mat4* destination);
    // The rotation of a unit quaternion.
    static void createRotation(const Quaternion& rotation, Mat4* destination);
    // A view matrix looking from eye at target; up need not be unit length.
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* destination);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                             float targetZ, float upX, float upY, float upZ, Mat4* destination);
    // fieldOfView in degrees. A field of view at a multiple of 180 degrees has no tangent: the
    // destination is then left as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float nearPlane,
                                  float farPlane, Mat4* destination);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top,
                                            float nearPlane, float farPlane, Mat4* destination);

    // Inverts in place; false, leaving the matrix unchanged, when it is singular
    // (|determinant| at most kMathTolerance).
    bool inverse();
    // An inverted copy; an unchanged copy when singular.
    Mat4 getInversed() const
    {
        Mat4 result(*this);
        result.inverse();
        return result;
    }

    // destination = m1 × m2; destination may be m1 or m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* destination)
    {
        MathUtil::multiplyMatrix(m1.m, m2.m, destination->m);
    }
    // this = this × other.
    void multiply(const Mat4& other) { MathUtil::multiplyMatrix(m, other.m, m); }
    // this = this × translation(x, y, z): the translation happens before this transform.
    void translate(float x, float y, float z)
    {
        Mat4 translation;
        createTranslation(x, y, z, &translation);
        multiply(translation);
    }
    void transpose() { MathUtil::transposeMatrix(m, m); }

    // destination = the first three components of this × (x, y, z, w); no division by w.
    void transformVector(float x, float y, float z, float w, Vec3* destination) const
    {
        float result[3];
        MathUtil::transformVec4(m, x, y, z, w, result);
        destination->set(result[0], result[1], result[2]);
    }
    // vector = this × vector.
    void transformVector(Vec4* vector) const { transformVector(*vector, vector); }
    // destination = this × vector; destination may be &vector.
    void transformVector(const Vec4& vector, Vec4* destination) const
    {
        const float source[4] = {vector.x, vector.y, vector.z, vector.w};
        float result[4];
        MathUtil::transformVec4(m, source, result);
        destination->set(result[0], result[1], result[2], result[3]);
    }

    Mat4 operator*(const Mat4& other) const
    {
        Mat4 result;
        multiply(*this, other, &result);
        return result;
    }
    Mat4& operator*=(const Mat4& other)
    {
        multiply(other);
        return *this;
    }
    // Exact element-wise comparison.
    bool operator==(const Mat4& other) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != other.m[i])
                return false;
        return true;
    }
    bool operator!=(const Mat4& other) const { return !(*this == other); }
};

} // namespace qf
