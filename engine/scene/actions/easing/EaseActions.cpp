/*
 * Builds the way back for each concrete ease: innerReverseAs reverses the inner action and wraps
 * it in a new ease, leaving this one unchanged, or gives null when there is no inner action. The
 * way back retraces the way there when the new curve g and the old curve f satisfy g(t) = 1 − f(1
 * − t). That relation is the test to apply when changing an entry.
 */
#include "scene/actions/easing/EaseActions.h"

namespace qf {

// The reverse table: what each ease reverses into, around the inner action's reverse.

ActionEase* EaseIn::reverse() const
{
    // The new curve is t^(1/rate), the inverse function of this one: rate 2 becomes 0.5, which
    // maps 0.25 to 0.5.
    return innerReverseAs<EaseIn>(1.0f / _rate);
}

ActionEase* EaseOut::reverse() const
{
    // curveRateOut takes the reciprocal again, so the new curve is t^rate: rate 2 is passed as 0.5
    // and maps 0.5 to 0.25.
    return innerReverseAs<EaseOut>(1.0f / _rate);
}

ActionEase* EaseInOut::reverse() const
{
    // The joined curve is symmetric about its middle, so the same rate retraces it: with rate 2,
    // 0.25 gives 0.125 and 0.75 gives 0.875.
    return innerReverseAs<EaseInOut>(_rate);
}

ActionEase* EaseExponentialIn::reverse() const
{
    // Mirrors this curve to within the 0.001 that curveExponentialIn subtracts between its ends.
    return innerReverseAs<EaseExponentialOut>();
}

ActionEase* EaseExponentialOut::reverse() const
{
    return innerReverseAs<EaseExponentialIn>();
}

ActionEase* EaseExponentialInOut::reverse() const
{
    return innerReverseAs<EaseExponentialInOut>();
}

ActionEase* EaseSineIn::reverse() const
{
    return innerReverseAs<EaseSineOut>();
}

ActionEase* EaseSineOut::reverse() const
{
    return innerReverseAs<EaseSineIn>();
}

ActionEase* EaseSineInOut::reverse() const
{
    return innerReverseAs<EaseSineInOut>();
}

ActionEase* EaseElasticIn::reverse() const
{
    // The period must be passed on: the Out curve mirrors the In curve only for an equal period,
    // and create would otherwise use its default.
    return innerReverseAs<EaseElasticOut>(_period);
}

ActionEase* EaseElasticOut::reverse() const
{
    return innerReverseAs<EaseElasticIn>(_period);
}

ActionEase* EaseElasticInOut::reverse() const
{
    return innerReverseAs<EaseElasticInOut>(_period);
}

ActionEase* EaseBounceIn::reverse() const
{
    return innerReverseAs<EaseBounceOut>();
}

ActionEase* EaseBounceOut::reverse() const
{
    return innerReverseAs<EaseBounceIn>();
}

ActionEase* EaseBounceInOut::reverse() const
{
    return innerReverseAs<EaseBounceInOut>();
}

ActionEase* EaseBackIn::reverse() const
{
    return innerReverseAs<EaseBackOut>();
}

ActionEase* EaseBackOut::reverse() const
{
    return innerReverseAs<EaseBackIn>();
}

ActionEase* EaseBackInOut::reverse() const
{
    return innerReverseAs<EaseBackInOut>();
}

ActionEase* EaseQuadraticActionIn::reverse() const
{
    // Keeping the class means the way back starts slowly too: at t = 0.25 it has covered 0.25² =
    // 0.0625.
    return innerReverseAs<EaseQuadraticActionIn>();
}

ActionEase* EaseQuadraticActionOut::reverse() const
{
    return innerReverseAs<EaseQuadraticActionOut>();
}

ActionEase* EaseQuadraticActionInOut::reverse() const
{
    // The two halves are symmetric, so this class is its own mirror: 0.25 gives 0.125 and 0.75
    // gives 0.875.
    return innerReverseAs<EaseQuadraticActionInOut>();
}

ActionEase* EaseQuarticActionIn::reverse() const
{
    return innerReverseAs<EaseQuarticActionIn>();
}

ActionEase* EaseQuarticActionOut::reverse() const
{
    return innerReverseAs<EaseQuarticActionOut>();
}

ActionEase* EaseQuarticActionInOut::reverse() const
{
    return innerReverseAs<EaseQuarticActionInOut>();
}

ActionEase* EaseQuinticActionIn::reverse() const
{
    return innerReverseAs<EaseQuinticActionIn>();
}

ActionEase* EaseQuinticActionOut::reverse() const
{
    return innerReverseAs<EaseQuinticActionOut>();
}

ActionEase* EaseQuinticActionInOut::reverse() const
{
    return innerReverseAs<EaseQuinticActionInOut>();
}

ActionEase* EaseCircleActionIn::reverse() const
{
    return innerReverseAs<EaseCircleActionIn>();
}

ActionEase* EaseCircleActionOut::reverse() const
{
    return innerReverseAs<EaseCircleActionOut>();
}

ActionEase* EaseCircleActionInOut::reverse() const
{
    return innerReverseAs<EaseCircleActionInOut>();
}

ActionEase* EaseCubicActionIn::reverse() const
{
    return innerReverseAs<EaseCubicActionIn>();
}

ActionEase* EaseCubicActionOut::reverse() const
{
    return innerReverseAs<EaseCubicActionOut>();
}

ActionEase* EaseCubicActionInOut::reverse() const
{
    return innerReverseAs<EaseCubicActionInOut>();
}

} // namespace qf
