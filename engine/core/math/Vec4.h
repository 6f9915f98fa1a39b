/*
 * Groups four floats into one value with a setter and comparison; it has no arithmetic and gives w
 * no special treatment.
 */
#pragma once

namespace qf {

// A homogeneous 4-component vector: plain value, trivially copyable, four consecutive floats.
struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Starts at 0, unlike Quaternion's w of 1.
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }

    void set(float xValue, float yValue, float zValue, float wValue)
    {
        x = xValue;
        y = yValue;
        z = zValue;
        w = wValue;
    }

    // Exact per component, so a vector holding a NaN differs even from itself.
    bool operator==(const Vec4& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }
    bool operator!=(const Vec4& other) const { return !(*this == other); }
};

} // namespace qf
