#pragma once

#include "core/math/Geometry.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"

namespace qf {

// A 2D affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty). Plain value; the
// default is the identity.
struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float aValue, float bValue, float cValue, float dValue, float txValue,
                              float tyValue)
        : a(aValue), b(bValue), c(cValue), d(dValue), tx(txValue), ty(tyValue)
    {
    }
};

// Computed in double precision, narrowed to float.
Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& transform);
// The bounding box of the four transformed corners.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& transform);
// The bounding box of the four corners (x, y, 0, 1) transformed by matrix; no perspective
// division.
Rect RectApplyTransform(const Rect& rect, const Mat4& matrix);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// A singular transform gives infinities or NaN, as plain float arithmetic does.
AffineTransform AffineTransformInvert(const AffineTransform& t);
// Reads the 2D part of a column-major 4×4 float array (16 floats).
void AffineTransformFromGLMatrix(const float* matrix, AffineTransform& transform);

} // namespace qf
