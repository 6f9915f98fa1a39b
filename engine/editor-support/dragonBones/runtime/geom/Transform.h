#pragma once

// Decomposed transform (x, y, skewX, skewY, scaleX, scaleY), angles in radians. skewY is the
// rotation of the local x axis, skewX that of the local y axis.
#include "dragonBones/runtime/geom/Matrix.h"

namespace dragonBones {

class Transform {
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float PI_D = PI * 2.f;
    static constexpr float DEG_RAD = PI / 180.f;

    // Brings an angle into (−π, π].
    static float normalizeRadian(float value);

    float x = 0.f;
    float y = 0.f;
    float skewX = 0.f;
    float skewY = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;

    void identity() { *this = Transform(); }
    float getRotation() const { return skewY; }
    // Turns both axes by the same amount, keeping the skew between them.
    void setRotation(float value)
    {
        const float delta = value - skewY;
        skewX += delta;
        skewY += delta;
    }
    // Combination ⊕: positions and angles add, scales multiply.
    Transform& add(const Transform& value)
    {
        x += value.x;
        y += value.y;
        skewX += value.skewX;
        skewY += value.skewY;
        scaleX *= value.scaleX;
        scaleY *= value.scaleY;
        return *this;
    }
    void toMatrix(Matrix& matrix) const;
    // Decomposes matrix; (hintX, hintY) are the scales the transform held before, which decide
    // whether a negative scale is kept or turned into a half turn.
    void fromMatrix(const Matrix& matrix, float hintX = 1.f, float hintY = 1.f);
};

} // namespace dragonBones
