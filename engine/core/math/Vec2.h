#pragma once

#include "core/math/MathUtil.h"

#include <cmath>

namespace qf {

// A 2D point or vector: plain value, trivially copyable.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xValue, float yValue) : x(xValue), y(yValue) {}

    static const Vec2 ZERO;

    void set(float xValue, float yValue)
    {
        x = xValue;
        y = yValue;
    }

    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float dot(const Vec2& other) const { return x * other.x + y * other.y; }
    // The z component of the 3D cross product: positive when other lies counter-clockwise.
    float cross(const Vec2& other) const { return x * other.y - y * other.x; }
    float lengthSquared() const { return x * x + y * y; }
    float length() const { return std::sqrt(x * x + y * y); }
    float distanceSquared(const Vec2& other) const
    {
        const float dx = other.x - x;
        const float dy = other.y - y;
        return dx * dx + dy * dy;
    }
    float distance(const Vec2& other) const { return std::sqrt(distanceSquared(other)); }

    Vec2 getMidpoint(const Vec2& other) const { return Vec2((x + other.x) * 0.5f, (y + other.y) * 0.5f); }
    // Turned a quarter counter-clockwise: (-y, x).
    Vec2 getPerp() const { return Vec2(-y, x); }
    // Turned a quarter clockwise: (y, -x).
    Vec2 getRPerp() const { return Vec2(y, -x); }

    // Unit length; a vector already of length squared exactly 1, or shorter than
    // kMathTolerance, is left as it is.
    void normalize()
    {
        float n = x * x + y * y;
        if (n == 1.0f)
            return;
        n = std::sqrt(n);
        if (n < kMathTolerance)
            return;
        n = 1.0f / n;
        x *= n;
        y *= n;
    }
    Vec2 getNormalized() const
    {
        Vec2 result(*this);
        result.normalize();
        return result;
    }

    // Equal within the single-precision epsilon per component.
    bool equals(const Vec2& other) const
    {
        return std::fabs(x - other.x) < kFloatEpsilon && std::fabs(y - other.y) < kFloatEpsilon;
    }

    Vec2 operator+(const Vec2& other) const { return Vec2(x + other.x, y + other.y); }
    Vec2 operator-(const Vec2& other) const { return Vec2(x - other.x, y - other.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float scale) const { return Vec2(x * scale, y * scale); }
    Vec2 operator/(float divisor) const { return Vec2(x / divisor, y / divisor); }
    Vec2& operator+=(const Vec2& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    Vec2& operator*=(float scale)
    {
        x *= scale;
        y *= scale;
        return *this;
    }
    Vec2& operator/=(float divisor)
    {
        x /= divisor;
        y /= divisor;
        return *this;
    }
    // Exact comparison; use equals for a tolerant one.
    bool operator==(const Vec2& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Vec2& other) const { return !(*this == other); }
};

inline Vec2 operator*(float scale, const Vec2& vector) { return vector * scale; }

} // namespace qf
