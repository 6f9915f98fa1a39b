#pragma once

#include "core/math/MathUtil.h"

#include <cmath>

namespace qf {

// A 3D point or vector: plain value, trivially copyable. Laid out as three consecutive floats
// (vertex positions are uploaded as they are).
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    void set(float xValue, float yValue, float zValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
    }

    float dot(const Vec3& other) const { return x * other.x + y * other.y + z * other.z; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // destination = a × b; destination may be a or b.
    static void cross(const Vec3& a, const Vec3& b, Vec3* destination)
    {
        const float first[3] = {a.x, a.y, a.z};
        const float second[3] = {b.x, b.y, b.z};
        float result[3];
        MathUtil::crossVec3(first, second, result);
        destination->set(result[0], result[1], result[2]);
    }
    // destination = a − b.
    static void subtract(const Vec3& a, const Vec3& b, Vec3* destination)
    {
        destination->x = a.x - b.x;
        destination->y = a.y - b.y;
        destination->z = a.z - b.z;
    }

    // Unit length, with the same guards as Vec2::normalize.
    void normalize()
    {
        float n = x * x + y * y + z * z;
        if (n == 1.0f)
            return;
        n = std::sqrt(n);
        if (n < kMathTolerance)
            return;
        n = 1.0f / n;
        x *= n;
        y *= n;
        z *= n;
    }

    Vec3 operator+(const Vec3& other) const { return Vec3(x + other.x, y + other.y, z + other.z); }
    Vec3 operator-(const Vec3& other) const { return Vec3(x - other.x, y - other.y, z - other.z); }
    Vec3 operator*(float scale) const { return Vec3(x * scale, y * scale, z * scale); }
    bool operator==(const Vec3& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Vec3& other) const { return !(*this == other); }
};

} // namespace qf
