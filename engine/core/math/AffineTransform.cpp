/*
 * Applies, combines and inverts 2D affine transforms and finds the upright boxes around
 * transformed rectangles. Both rectangle functions transform four corners and pass them to
 * boundingBox, so a rotated rectangle yields the box around it and not its own shape. The
 * functions keep no state.
 */
#include "core/math/AffineTransform.h"

#include <algorithm>

namespace qf {

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t)
{
    const double x = point.x;
    const double y = point.y;
    return Vec2(static_cast<float>(static_cast<double>(t.a) * x + static_cast<double>(t.c) * y + t.tx),
                static_cast<float>(static_cast<double>(t.b) * x + static_cast<double>(t.d) * y + t.ty));
}

// The bounding box of four points.
static Rect boundingBox(const Vec2 (&corners)[4])
{
    // Starting from a real corner and not from zero keeps the origin out of the box when the
    // corners lie away from it.
    float minX = corners[0].x, maxX = corners[0].x;
    float minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& transform)
{
    const float left = rect.getMinX(), right = rect.getMaxX();
    const float bottom = rect.getMinY(), top = rect.getMaxY();
    const Vec2 corners[4] = {
        PointApplyAffineTransform(Vec2(left, bottom), transform),
        PointApplyAffineTransform(Vec2(right, bottom), transform),
        PointApplyAffineTransform(Vec2(left, top), transform),
        PointApplyAffineTransform(Vec2(right, top), transform),
    };
    return boundingBox(corners);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& matrix)
{
    const float left = rect.getMinX(), right = rect.getMaxX();
    const float bottom = rect.getMinY(), top = rect.getMaxY();
    const Vec2 source[4] = {Vec2(left, bottom), Vec2(right, bottom), Vec2(left, top), Vec2(right, top)};
    Vec2 corners[4];
    for (int i = 0; i < 4; ++i) {
        Vec3 transformed;
        // The fourth component of 1 lets the matrix's translation take part; the resulting z is
        // dropped.
        matrix.transformVector(source[i].x, source[i].y, 0.0f, 1.0f, &transformed);
        corners[i].set(transformed.x, transformed.y);
    }
    return boundingBox(corners);
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    // Order matters: doubling and then moving by 10 gives tx = 0 * 2 + 10 = 10, while moving first
    // gives 10 * 2 = 20.
    return AffineTransform(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    // The divisor is the determinant. For a scale of 2 and tx of 10, k is 0.25, a becomes 0.5 and
    // tx becomes 0.25 * (0 - 2 * 10) = -5, which takes 10 back to 0.
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform(k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx),
                           k * (t.b * t.tx - t.a * t.ty));
}

void AffineTransformFromGLMatrix(const float* matrix, AffineTransform& transform)
{
    // Each column takes four floats, so the x axis starts at 0, the y axis at 4 and the
    // translation at 12.
    transform.a = matrix[0];
    transform.b = matrix[1];
    transform.c = matrix[4];
    transform.d = matrix[5];
    transform.tx = matrix[12];
    transform.ty = matrix[13];
}

} // namespace qf
