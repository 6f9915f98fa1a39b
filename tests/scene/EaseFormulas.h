/*
 * Supplies reference values for easing curves, each a function of a time t from 0 to 1. Small
 * functions and lambdas compute the curves, and curveCases() joins them into rows of a factory,
 * the expected curve and the expected curve of the reverse. A test can wrap an inner action with
 * the factory and compare its progress with the formula. Elastic and back curves may leave the
 * range 0 to 1 on the way, so results must not be clamped before comparing.
 */
#pragma once

// The easing curves written again from their textbook formulas, in double precision, with the class
// that uses each and the curve its reverse plays (the reverse class's, around the reversed inner
// action): a table for the ease tests.

#include "scene/actions/easing/EaseActions.h"

#include <cmath>
#include <functional>
#include <vector>

namespace qf::test {

// The curves written again from their textbook formulas, in double precision.
inline double bounceShape(double x)
{
    // Four parabolas share the factor 7.5625, which is 2.75 squared, so the first one reaches
    // exactly 1 at x = 1 / 2.75.
    if (x < 1 / 2.75) {
        return 7.5625 * x * x;
    }
    if (x < 2 / 2.75) {
        // Moves x so that 0 is the middle of this hop. At either end the offset is 0.5 / 2.75,
        // giving 0.25 + 0.75 = 1, so it joins its neighbours without a jump.
        x -= 1.5 / 2.75;
        return 7.5625 * x * x + 0.75;
    }
    if (x < 2.5 / 2.75) {
        x -= 2.25 / 2.75;
        return 7.5625 * x * x + 0.9375;
    }
    // The last hop ends at x = 1 with an offset of 0.125 / 2.75, which gives 0.015625 + 0.984375 =
    // 1.
    x -= 2.625 / 2.75;
    return 7.5625 * x * x + 0.984375;
}

inline double elasticIn(double t, double p)
{
    // The exact ends are needed because the wave does not vanish at 0: with p = 0.3 the formula
    // would give about -0.0005 there.
    if (t == 0 || t == 1) {
        return t;
    }
    // p is the time one full swing takes, so it must not be zero. The shift by p / 4 is a quarter
    // swing, which makes the result 1 as t approaches 1.
    return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - p / 4) * 2 * M_PI / p);
}

inline double elasticOut(double t, double p)
{
    if (t == 0 || t == 1) {
        return t;
    }
    // Equals 1 - elasticIn(1 - t, p), the same wave turned round, now dying away towards 1.
    return std::pow(2, -10 * t) * std::sin((t - p / 4) * 2 * M_PI / p) + 1;
}

inline double elasticInOut(double t, double p)
{
    if (t == 0 || t == 1) {
        return t;
    }
    // s runs from -1 to 1 and picks the half. At s = 0 the wave is -1 and both branches give 0.5,
    // so the halves meet.
    const double s = 2 * t - 1;
    const double wave = std::sin((s - p / 4) * 2 * M_PI / p);
    return s < 0 ? -0.5 * std::pow(2, 10 * s) * wave : std::pow(2, -10 * s) * wave * 0.5 + 1;
}

// One curve: the class that uses it, its formula and the formula of the curve its reverse plays.
struct CurveCase {
    const char* name;
    // Wraps the inner action it is given in the ease under test.
    std::function<ActionEase*(ActionInterval*)> make;
    std::function<double(double)> formula;
    // This is the curve that the reverse class plays itself, not the forward curve mirrored. For
    // rate 2.5 it is t to the power 0.4, about 0.758 at t = 0.5, where mirroring would give about
    // 0.823.
    std::function<double(double)> reverseFormula;
};

// Sets how far the back curves overshoot: backIn(0.5) is 0.25 * (1.35079 - 1.70158), about -0.088.
// The in-out curve uses the larger value below.
inline const double kBack = 1.70158;
inline const double kBackInOut = 1.70158 * 1.525;

// The exponential curves as written, with exact ends.
inline double exponentialIn(double t)
{
    // The subtracted 0.001 makes the curve approach 0.999 near the end, and the test for t == 1
    // then lifts it to exactly 1.
    return t == 0 || t == 1 ? t : std::pow(2, 10 * (t - 1)) - 0.001;
}
inline double exponentialOut(double t)
{
    // Just the far end needs a special case: t = 0 gives 1 - 1 = 0 by itself, whereas t = 1 would
    // give about 0.999.
    return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
}
inline double exponentialInOut(double t)
{
    if (t == 0 || t == 1) {
        return t;
    }
    return t < 0.5 ? 0.5 * std::pow(2, 10 * (2 * t - 1)) : 0.5 * (2 - std::pow(2, -10 * (2 * t - 1)));
}
inline double sineIn(double t)
{
    return 1 - std::cos(t * M_PI / 2);
}
inline double sineOut(double t)
{
    return std::sin(t * M_PI / 2);
}
inline double bounceIn(double t)
{
    // Runs the bounce backwards in time and upside down, so the small hops come first.
    return 1 - bounceShape(1 - t);
}
inline double backIn(double t)
{
    return t * t * ((kBack + 1) * t - kBack);
}
inline double backOut(double t)
{
    // Equals 1 - backIn(1 - t), so it passes above 1 before settling there.
    return (t - 1) * (t - 1) * ((kBack + 1) * (t - 1) + kBack) + 1;
}
inline double bezier(double t, double p0, double p1, double p2, double p3)
{
    // Uses t directly as the curve's parameter, with one value per control point. For 0, 0.2, 0.9,
    // 1 at t = 0.5 this is 0.075 + 0.3375 + 0.125 = 0.5375; the mirrored points 0, 0.1, 0.8, 1
    // give 0.4625, which is 1 minus that.
    const double u = 1 - t;
    return u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its rows hold copies of the local function objects, which may therefore go out of
// scope.
inline const std::vector<CurveCase>& curveCases()
{
    using F = std::function<double(double)>;
    // The rates 2.5 and 1 / 2.5 undo each other, so the in and out rows use the same pair in
    // swapped order.
    const F rateIn25 = [](double t) { return std::pow(t, 2.5); };
    const F rateIn04 = [](double t) { return std::pow(t, 1 / 2.5); };
    const F rateInOut3 = [](double t) { return t < 0.5 ? 0.5 * std::pow(2 * t, 3) : 1 - 0.5 * std::pow(2 - 2 * t, 3); };
    const F sineInOut = [](double t) { return (1 - std::cos(t * M_PI)) / 2; };
    const F bounceOut = [](double t) { return bounceShape(t); };
    // The first half is bounceIn at double speed and half height, the second half the plain bounce
    // raised by 0.5. Both give 0.5 in the middle.
    const F bounceInOut = [](double t) {
        return t < 0.5 ? 0.5 * (1 - bounceShape(1 - 2 * t)) : 0.5 * bounceShape(2 * t - 1) + 0.5;
    };
    // u runs from 0 to 2. At u = 1 the second branch gives -1 / 2 + 1 = 0.5, the value the first
    // one approaches.
    const F backInOut = [](double t) {
        const double u = 2 * t;
        return u < 1 ? u * u * ((kBackInOut + 1) * u - kBackInOut) / 2
                     : ((u - 2) * (u - 2) * ((kBackInOut + 1) * (u - 2) + kBackInOut)) / 2 + 1;
    };
    const F quadIn = [](double t) { return t * t; };
    const F quadOut = [](double t) { return 1 - (1 - t) * (1 - t); };
    const F quadInOut = [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2) / 2; };
    const F quartIn = [](double t) { return std::pow(t, 4); };
    const F quartOut = [](double t) { return 1 - std::pow(1 - t, 4); };
    // The factor brings the first half to 0.5 in the middle: 8 * 0.5^4 = 0.5. The quintic needs 16
    // and the cubic 4 for the same reason.
    const F quartInOut = [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(2 - 2 * t, 4) / 2; };
    const F quintIn = [](double t) { return std::pow(t, 5); };
    const F quintOut = [](double t) { return 1 - std::pow(1 - t, 5); };
    const F quintInOut = [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(2 - 2 * t, 5) / 2; };
    const F circleIn = [](double t) { return 1 - std::sqrt(1 - t * t); };
    const F circleOut = [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); };
    // Two quarter circles at half size, meeting at 0.5. Each root's argument stays from 0 to 1
    // while t does.
    const F circleInOut = [](double t) {
        return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(2 * t - 2, 2)) + 1) / 2;
    };
    const F cubicIn = [](double t) { return t * t * t; };
    const F cubicOut = [](double t) { return 1 - std::pow(1 - t, 3); };
    const F cubicInOut = [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; };
    const F elasticIn03 = [](double t) { return elasticIn(t, 0.3); };
    const F elasticOut03 = [](double t) { return elasticOut(t, 0.3); };
    const F elasticIn05 = [](double t) { return elasticIn(t, 0.5); };
    const F elasticOut05 = [](double t) { return elasticOut(t, 0.5); };
    const F elasticInOut03 = [](double t) { return elasticInOut(t, 0.3); };
    // Passing period 0 to the in-out class selects 0.45, while leaving the period out gives 0.3.
    // The in and out classes expect 0.3 for a period of 0.
    const F elasticInOut045 = [](double t) { return elasticInOut(t, 0.45); };
    static const std::vector<CurveCase> cases = {
        {"EaseIn rate 2.5", [](ActionInterval* a) { return EaseIn::create(a, 2.5f); }, rateIn25, rateIn04},
        {"EaseOut rate 2.5", [](ActionInterval* a) { return EaseOut::create(a, 2.5f); }, rateIn04, rateIn25},
        {"EaseInOut rate 3", [](ActionInterval* a) { return EaseInOut::create(a, 3.0f); }, rateInOut3, rateInOut3},
        {"EaseExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }, exponentialIn,
         exponentialOut},
        {"EaseExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); }, exponentialOut,
         exponentialIn},
        {"EaseExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); },
         exponentialInOut, exponentialInOut},
        {"EaseSineIn", [](ActionInterval* a) { return EaseSineIn::create(a); }, sineIn, sineOut},
        {"EaseSineOut", [](ActionInterval* a) { return EaseSineOut::create(a); }, sineOut, sineIn},
        {"EaseSineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }, sineInOut, sineInOut},
        {"EaseElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); }, elasticIn03, elasticOut03},
        {"EaseElasticOut period 0.5", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.5f); },
         elasticOut05, elasticIn05},
        {"EaseElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a); }, elasticInOut03,
         elasticInOut03},
        {"EaseElasticInOut period 0", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.0f); },
         elasticInOut045, elasticInOut045},
        {"EaseElasticIn period 0", [](ActionInterval* a) { return EaseElasticIn::create(a, 0.0f); }, elasticIn03,
         elasticOut03},
        {"EaseElasticOut period 0", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.0f); }, elasticOut03,
         elasticIn03},
        {"EaseBounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }, bounceIn, bounceOut},
        {"EaseBounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }, bounceOut, bounceIn},
        {"EaseBounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }, bounceInOut, bounceInOut},
        {"EaseBackIn", [](ActionInterval* a) { return EaseBackIn::create(a); }, backIn, backOut},
        {"EaseBackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }, backOut, backIn},
        {"EaseBackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); }, backInOut, backInOut},
        {"EaseBezierAction (0, 0.2, 0.9, 1)",
         [](ActionInterval* a) {
             // The control values are set after creation, so this factory needs a body of its own.
             EaseBezierAction* ease = EaseBezierAction::create(a);
             ease->setBezierParamer(0.0f, 0.2f, 0.9f, 1.0f);
             return ease;
         },
         [](double t) { return bezier(t, 0, 0.2, 0.9, 1); },
         // The mirror: 1 − p3, 1 − p2, 1 − p1, 1 − p0.
         [](double t) { return bezier(t, 0, 0.1, 0.8, 1); }},
        {"EaseQuadraticActionIn", [](ActionInterval* a) { return EaseQuadraticActionIn::create(a); }, quadIn, quadIn},
        {"EaseQuadraticActionOut", [](ActionInterval* a) { return EaseQuadraticActionOut::create(a); }, quadOut,
         quadOut},
        {"EaseQuadraticActionInOut", [](ActionInterval* a) { return EaseQuadraticActionInOut::create(a); }, quadInOut,
         quadInOut},
        {"EaseQuarticActionIn", [](ActionInterval* a) { return EaseQuarticActionIn::create(a); }, quartIn, quartIn},
        {"EaseQuarticActionOut", [](ActionInterval* a) { return EaseQuarticActionOut::create(a); }, quartOut,
         quartOut},
        {"EaseQuarticActionInOut", [](ActionInterval* a) { return EaseQuarticActionInOut::create(a); }, quartInOut,
         quartInOut},
        {"EaseQuinticActionIn", [](ActionInterval* a) { return EaseQuinticActionIn::create(a); }, quintIn, quintIn},
        {"EaseQuinticActionOut", [](ActionInterval* a) { return EaseQuinticActionOut::create(a); }, quintOut,
         quintOut},
        {"EaseQuinticActionInOut", [](ActionInterval* a) { return EaseQuinticActionInOut::create(a); }, quintInOut,
         quintInOut},
        {"EaseCircleActionIn", [](ActionInterval* a) { return EaseCircleActionIn::create(a); }, circleIn, circleIn},
        {"EaseCircleActionOut", [](ActionInterval* a) { return EaseCircleActionOut::create(a); }, circleOut,
         circleOut},
        {"EaseCircleActionInOut", [](ActionInterval* a) { return EaseCircleActionInOut::create(a); }, circleInOut,
         circleInOut},
        {"EaseCubicActionIn", [](ActionInterval* a) { return EaseCubicActionIn::create(a); }, cubicIn, cubicIn},
        {"EaseCubicActionOut", [](ActionInterval* a) { return EaseCubicActionOut::create(a); }, cubicOut, cubicOut},
        {"EaseCubicActionInOut", [](ActionInterval* a) { return EaseCubicActionInOut::create(a); }, cubicInOut,
         cubicInOut},
    };
    return cases;
}

} // namespace qf::test
