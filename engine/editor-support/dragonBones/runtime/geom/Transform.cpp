/*
 * Converts between the decomposed transform and the matrix, and wraps angles. Going back from a
 * matrix is ambiguous, since a negative scale and a half turn look alike, so fromMatrix takes the
 * former scales as hints.
 */
#include "dragonBones/runtime/geom/Transform.h"

#include <cmath>

namespace dragonBones {

float Transform::normalizeRadian(float value)
{
    // fmod keeps the sign of its input, hence the two branches: 3π/2 gives π/2 and then −π/2,
    // while −3π/2 gives −π/2 and then π/2.
    float result = std::fmod(value + PI, PI_D);
    return result > 0.f ? result - PI : result + PI;
}

void Transform::toMatrix(Matrix& matrix) const
{
    if (skewX == 0.f && skewY == 0.f) {
        matrix.a = scaleX;
        matrix.b = 0.f;
        matrix.c = 0.f;
        matrix.d = scaleY;
    } else if (skewX == skewY) {
        // A pure rotation (the common case): one sine and one cosine.
        const float cosine = std::cos(skewY), sine = std::sin(skewY);
        matrix.a = cosine * scaleX;
        matrix.b = sine * scaleX;
        matrix.c = -sine * scaleY;
        matrix.d = cosine * scaleY;
    } else {
        matrix.a = std::cos(skewY) * scaleX;
        matrix.b = std::sin(skewY) * scaleX;
        matrix.c = -std::sin(skewX) * scaleY;
        matrix.d = std::cos(skewX) * scaleY;
    }
    matrix.tx = x;
    matrix.ty = y;
}

void Transform::fromMatrix(const Matrix& matrix, float hintX, float hintY)
{
    constexpr float quarter = PI * 0.25f;
    x = matrix.tx;
    y = matrix.ty;
    const float quotientX = -matrix.c / matrix.d;
    const float quotientY = matrix.b / matrix.a;
    // A zero divisor gives an infinity, which atan turns into a quarter turn; 0/0 gives NaN and
    // counts as no skew.
    skewX = std::isnan(quotientX) ? 0.f : std::atan(quotientX);
    skewY = std::isnan(quotientY) ? 0.f : std::atan(quotientY);
    // Divides by whichever of cosine and sine is not near zero at this angle.
    scaleY = (skewX > -quarter && skewX < quarter) ? matrix.d / std::cos(skewX) : -matrix.c / std::sin(skewX);
    scaleX = (skewY > -quarter && skewY < quarter) ? matrix.a / std::cos(skewY) : matrix.b / std::sin(skewY);
    // With a = −1, b = 0 and a hint of 1, scale −1 at angle 0 becomes scale 1 at −π. The angle is
    // not normalised here and can go down to −3π/2.
    if (hintX >= 0.f && scaleX < 0.f) {
        scaleX = -scaleX;
        skewY -= PI;
    }
    if (hintY >= 0.f && scaleY < 0.f) {
        scaleY = -scaleY;
        skewX -= PI;
    }
}

} // namespace dragonBones
