#pragma once

namespace qf {

// The easing curves: each maps the time fraction t (0 at the start, 1 at the end) to the fraction an
// eased action passes on. Single precision throughout; none gives NaN for t in [0, 1].

// t^rate; t^(1/rate); the two halves joined at t = 0.5.
float curveRateIn(float t, float rate);
float curveRateOut(float t, float rate);
float curveRateInOut(float t, float rate);

// Powers of 2, exactly 0 at t = 0 and 1 at t = 1; near the ends the In curve comes to 0.999 and the
// InOut curve runs from 2^−11 to 1 − 2^−11.
float curveExponentialIn(float t);
float curveExponentialOut(float t);
float curveExponentialInOut(float t);

float curveSineIn(float t);
float curveSineOut(float t);
float curveSineInOut(float t);

// Oscillations of the given period; exactly t at 0 and 1. A period of 0 (or one too small to divide
// by) oscillates with the default period: 0.3 for In and Out, 0.45 for InOut.
float curveElasticIn(float t, float period);
float curveElasticOut(float t, float period);
float curveElasticInOut(float t, float period);

// The shape of four bounces shared by the bounce curves; exactly 1 at x = 1.
float curveBounceShape(float x);
float curveBounceIn(float t);
float curveBounceOut(float t);
float curveBounceInOut(float t);

// Overshooting by the factor 1.70158 (1.70158 × 1.525 for InOut).
float curveBackIn(float t);
float curveBackOut(float t);
float curveBackInOut(float t);

// The cubic Bezier polynomial of four control values.
float curveBezier(float t, float p0, float p1, float p2, float p3);

float curveQuadraticIn(float t);
float curveQuadraticOut(float t);
float curveQuadraticInOut(float t);
float curveQuarticIn(float t);
float curveQuarticOut(float t);
float curveQuarticInOut(float t);
float curveQuinticIn(float t);
float curveQuinticOut(float t);
float curveQuinticInOut(float t);
float curveCircleIn(float t);
float curveCircleOut(float t);
float curveCircleInOut(float t);
float curveCubicIn(float t);
float curveCubicOut(float t);
float curveCubicInOut(float t);

} // namespace qf
