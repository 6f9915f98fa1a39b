/*
 * Computes the easing curves as pure functions of the time fraction, with no shared state beyond
 * constants. The InOut curves work on doubled time, u = 2t, running an In shape at half height up
 * to the middle and an Out shape above it, except the sine one, which is a single cosine. Many Out
 * shapes are written in s = t − 1, which runs from −1 to 0, so that the curve settles at 1 as s
 * vanishes. The elastic, back and some Bezier curves leave the range 0 to 1 on the way.
 */
#include "scene/actions/easing/EaseCurves.h"

#include <cmath>

namespace qf {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kBackOvershoot = 1.70158f;
// One more than the overshoot, so that the back curves reach exactly one whole step: 2.70158 −
// 1.70158 = 1. The InOut pair keeps the same difference.
constexpr float kBackScale = 2.70158f;
constexpr float kBackOvershootInOut = 2.5949094f;
constexpr float kBackScaleInOut = 3.5949094f;
constexpr float kDefaultElasticPeriod = 0.3f;
constexpr float kDefaultElasticInOutPeriod = 0.45000002f;
// Dividing by a smaller period could overflow the sine's argument to infinity.
constexpr float kSmallestElasticPeriod = 1e-30f;

// The period itself, or the fallback for a period the elastic curves cannot divide by: zero, too small,
// infinite or NaN.
float usablePeriod(float period, float fallback)
{
    // Only the size is tested, so a negative period such as −0.3 is kept, while 0 gives the
    // fallback.
    return std::isfinite(period) && std::fabs(period) >= kSmallestElasticPeriod ? period : fallback;
}

float power(float base, float exponent)
{
    return std::pow(base, exponent);
}

} // namespace

float curveRateIn(float t, float rate)
{
    return power(t, rate);
}

float curveRateOut(float t, float rate)
{
    return power(t, 1.0f / rate);
}

float curveRateInOut(float t, float rate)
{
    // With rate 2, t = 0.25 gives u = 0.5 and 0.5 × 0.25 = 0.125; t = 0.75 gives u = 1.5 and 1 −
    // 0.125 = 0.875.
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * power(u, rate);
    }
    return 1.0f - 0.5f * power(2.0f - u, rate);
}

// The exponential curves give exactly 0 and 1 at the ends, which their formulas miss (by 0.001, and
// by 2^−11 for InOut): a move would stop short and round trips would drift.
float curveExponentialIn(float t)
{
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    // Just after the start this is about −0.00002, because 2^−10 is slightly less than 0.001.
    return power(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
}

float curveExponentialOut(float t)
{
    // Only the end needs a guard: at t = 0 the formula is 1 − 2^0 = 0, but at t = 1 it would stop
    // at 1 − 2^−10.
    return t == 1.0f ? 1.0f : 1.0f - power(2.0f, -10.0f * t);
}

float curveExponentialInOut(float t)
{
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * power(2.0f, 10.0f * (u - 1.0f));
    }
    return 0.5f * (2.0f - power(2.0f, -10.0f * (u - 1.0f)));
}

float curveSineIn(float t)
{
    return 1.0f - std::cos(t * kHalfPi);
}

float curveSineOut(float t)
{
    return std::sin(t * kHalfPi);
}

float curveSineInOut(float t)
{
    return -0.5f * (std::cos(t * kPi) - 1.0f);
}

float curveElasticIn(float t, float period)
{
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    const float p = usablePeriod(period, kDefaultElasticPeriod);
    const float s = t - 1.0f;
    // The quarter-period shift puts a crest of the sine at s = 0, so the swings, growing from
    // 2^−10, arrive at 1.
    return power(2.0f, 10.0f * s) * std::sin(2.0f * ((s - p / 4.0f) * -kPi) / p);
}

float curveElasticOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    const float p = usablePeriod(period, kDefaultElasticPeriod);
    return 1.0f + power(2.0f, -10.0f * t) * std::sin(2.0f * ((t - p / 4.0f) * kPi) / p);
}

float curveElasticInOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f) {
        return t;
    }
    const float q = usablePeriod(period, kDefaultElasticInOutPeriod);
    // Time is recentred to run from −1 to 1. At s = 0 the wave is −1, so both branches give 0.5
    // and the halves join.
    const float s = t * 2.0f - 1.0f;
    const float wave = std::sin(2.0f * ((s - q / 4.0f) * kPi) / q);
    if (s < 0.0f) {
        return -0.5f * power(2.0f, 10.0f * s) * wave;
    }
    return 1.0f + 0.5f * power(2.0f, -10.0f * s) * wave;
}

float curveBounceShape(float x)
{
    if (x == 1.0f) {
        // The last parabola meets 1 there only up to rounding.
        return 1.0f;
    }
    // Four parabolas share the factor 7.5625 = 2.75², each shifted to its own low point. They meet
    // at height 1: at x = 2/2.75 the second gives 0.25 + 0.75 and the third 0.0625 + 0.9375.
    // Changing one constant alone breaks the joins.
    if (x < 1.0f / 2.75f) {
        return 7.5625f * x * x;
    }
    if (x < 2.0f / 2.75f) {
        x -= 1.5f / 2.75f;
        return 7.5625f * x * x + 0.75f;
    }
    if (x < 2.5f / 2.75f) {
        x -= 2.25f / 2.75f;
        return 7.5625f * x * x + 0.9375f;
    }
    x -= 2.625f / 2.75f;
    return 7.5625f * x * x + 0.984375f;
}

float curveBounceIn(float t)
{
    // The Out curve turned round in time and height; t = 0 reads the shape at 1 and so gives
    // exactly 0.
    return 1.0f - curveBounceShape(1.0f - t);
}

float curveBounceOut(float t)
{
    return curveBounceShape(t);
}

float curveBounceInOut(float t)
{
    const float u = t * 2.0f;
    if (t < 0.5f) {
        return 0.5f * (1.0f - curveBounceShape(1.0f - u));
    }
    return 0.5f * curveBounceShape(u - 1.0f) + 0.5f;
}

float curveBackIn(float t)
{
    // Negative until t passes 1.70158 / 2.70158, about 0.63: t = 0.5 gives about −0.088, a pull
    // back before the move.
    return t * t * (kBackScale * t - kBackOvershoot);
}

float curveBackOut(float t)
{
    const float s = t - 1.0f;
    return 1.0f + s * s * (kBackScale * s + kBackOvershoot);
}

float curveBackInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * (kBackScaleInOut * u - kBackOvershootInOut);
    }
    const float s = u - 2.0f;
    return 1.0f + 0.5f * s * s * (kBackScaleInOut * s + kBackOvershootInOut);
}

float curveBezier(float t, float p0, float p1, float p2, float p3)
{
    const float u = 1.0f - t;
    // The weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so values (0, 0, 1, 1) give
    // 0.5.
    return power(u, 3.0f) * p0 + 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2 + power(t, 3.0f) * p3;
}

float curveQuadraticIn(float t)
{
    return t * t;
}

float curveQuadraticOut(float t)
{
    return -t * (t - 2.0f);
}

float curveQuadraticInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u;
    }
    const float s = u - 1.0f;
    return -0.5f * (s * (s - 2.0f) - 1.0f);
}

float curveQuarticIn(float t)
{
    return t * t * t * t;
}

float curveQuarticOut(float t)
{
    const float s = t - 1.0f;
    // An even power loses the sign of s, hence the negation: t = 0.5 gives 1 − 0.0625 = 0.9375.
    // The odd powers of the cubic and quintic curves keep the sign and need none.
    return -(s * s * s * s - 1.0f);
}

float curveQuarticInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u * u;
    }
    const float s = u - 2.0f;
    return -0.5f * (s * s * s * s - 2.0f);
}

float curveQuinticIn(float t)
{
    return t * t * t * t * t;
}

float curveQuinticOut(float t)
{
    const float s = t - 1.0f;
    return s * s * s * s * s + 1.0f;
}

float curveQuinticInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u * u * u;
    }
    const float s = u - 2.0f;
    return 0.5f * (s * s * s * s * s + 2.0f);
}

float curveCircleIn(float t)
{
    // Needs t within −1 to 1, or the root's argument turns negative and the result is NaN. For t =
    // 0.6 the root is 0.8 and the result 0.2.
    return -(std::sqrt(1.0f - t * t) - 1.0f);
}

float curveCircleOut(float t)
{
    const float s = t - 1.0f;
    return std::sqrt(1.0f - s * s);
}

float curveCircleInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
    }
    const float s = u - 2.0f;
    return 0.5f * (std::sqrt(1.0f - s * s) + 1.0f);
}

float curveCubicIn(float t)
{
    return t * t * t;
}

float curveCubicOut(float t)
{
    const float s = t - 1.0f;
    return s * s * s + 1.0f;
}

float curveCubicInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u;
    }
    const float s = u - 2.0f;
    return 0.5f * (s * s * s + 2.0f);
}

} // namespace qf
