#pragma once

#include "scene/actions/easing/ActionEase.h"
#include "scene/actions/easing/EaseCurves.h"

namespace qf {

// The easing actions, one class per curve (EaseCurves.h). Each is made by create(action) (the rate eases
// with a rate, the elastic eases with an optional period, 0.3 by default), autoreleased, null for a null
// action. clone applies the same class to the inner action's clone. reverse applies the class named in
// the reverse table (EaseActions.cpp) to the inner action's reverse: the exponential, sine, elastic,
// bounce and back families swap In and Out, the others reverse into their own class.

// Rate: t^rate, t^(1/rate), and both halves joined.
class EaseIn : public EaseRateCurveAction<EaseIn, curveRateIn> {
public:
    ActionEase* reverse() const override;
};

class EaseOut : public EaseRateCurveAction<EaseOut, curveRateOut> {
public:
    ActionEase* reverse() const override;
};

class EaseInOut : public EaseRateCurveAction<EaseInOut, curveRateInOut> {
public:
    ActionEase* reverse() const override;
};

// Exponential and sine.
class EaseExponentialIn : public EaseCurveAction<EaseExponentialIn, curveExponentialIn> {
public:
    ActionEase* reverse() const override;
};

class EaseExponentialOut : public EaseCurveAction<EaseExponentialOut, curveExponentialOut> {
public:
    ActionEase* reverse() const override;
};

class EaseExponentialInOut : public EaseCurveAction<EaseExponentialInOut, curveExponentialInOut> {
public:
    ActionEase* reverse() const override;
};

class EaseSineIn : public EaseCurveAction<EaseSineIn, curveSineIn> {
public:
    ActionEase* reverse() const override;
};

class EaseSineOut : public EaseCurveAction<EaseSineOut, curveSineOut> {
public:
    ActionEase* reverse() const override;
};

class EaseSineInOut : public EaseCurveAction<EaseSineInOut, curveSineInOut> {
public:
    ActionEase* reverse() const override;
};

// Elastic.
class EaseElasticIn : public EaseElasticCurveAction<EaseElasticIn, curveElasticIn> {
public:
    ActionEase* reverse() const override;
};

class EaseElasticOut : public EaseElasticCurveAction<EaseElasticOut, curveElasticOut> {
public:
    ActionEase* reverse() const override;
};

class EaseElasticInOut : public EaseElasticCurveAction<EaseElasticInOut, curveElasticInOut> {
public:
    ActionEase* reverse() const override;
};

// Bounce.
class EaseBounceIn : public EaseCurveAction<EaseBounceIn, curveBounceIn, EaseBounce> {
public:
    ActionEase* reverse() const override;
};

class EaseBounceOut : public EaseCurveAction<EaseBounceOut, curveBounceOut, EaseBounce> {
public:
    ActionEase* reverse() const override;
};

class EaseBounceInOut : public EaseCurveAction<EaseBounceInOut, curveBounceInOut, EaseBounce> {
public:
    ActionEase* reverse() const override;
};

// Back.
class EaseBackIn : public EaseCurveAction<EaseBackIn, curveBackIn> {
public:
    ActionEase* reverse() const override;
};

class EaseBackOut : public EaseCurveAction<EaseBackOut, curveBackOut> {
public:
    ActionEase* reverse() const override;
};

class EaseBackInOut : public EaseCurveAction<EaseBackInOut, curveBackInOut> {
public:
    ActionEase* reverse() const override;
};

// Polynomial and circle families.
class EaseQuadraticActionIn : public EaseCurveAction<EaseQuadraticActionIn, curveQuadraticIn> {
public:
    ActionEase* reverse() const override;
};

class EaseQuadraticActionOut : public EaseCurveAction<EaseQuadraticActionOut, curveQuadraticOut> {
public:
    ActionEase* reverse() const override;
};

class EaseQuadraticActionInOut : public EaseCurveAction<EaseQuadraticActionInOut, curveQuadraticInOut> {
public:
    ActionEase* reverse() const override;
};

class EaseQuarticActionIn : public EaseCurveAction<EaseQuarticActionIn, curveQuarticIn> {
public:
    ActionEase* reverse() const override;
};

class EaseQuarticActionOut : public EaseCurveAction<EaseQuarticActionOut, curveQuarticOut> {
public:
    ActionEase* reverse() const override;
};

class EaseQuarticActionInOut : public EaseCurveAction<EaseQuarticActionInOut, curveQuarticInOut> {
public:
    ActionEase* reverse() const override;
};

class EaseQuinticActionIn : public EaseCurveAction<EaseQuinticActionIn, curveQuinticIn> {
public:
    ActionEase* reverse() const override;
};

class EaseQuinticActionOut : public EaseCurveAction<EaseQuinticActionOut, curveQuinticOut> {
public:
    ActionEase* reverse() const override;
};

class EaseQuinticActionInOut : public EaseCurveAction<EaseQuinticActionInOut, curveQuinticInOut> {
public:
    ActionEase* reverse() const override;
};

class EaseCircleActionIn : public EaseCurveAction<EaseCircleActionIn, curveCircleIn> {
public:
    ActionEase* reverse() const override;
};

class EaseCircleActionOut : public EaseCurveAction<EaseCircleActionOut, curveCircleOut> {
public:
    ActionEase* reverse() const override;
};

class EaseCircleActionInOut : public EaseCurveAction<EaseCircleActionInOut, curveCircleInOut> {
public:
    ActionEase* reverse() const override;
};

class EaseCubicActionIn : public EaseCurveAction<EaseCubicActionIn, curveCubicIn> {
public:
    ActionEase* reverse() const override;
};

class EaseCubicActionOut : public EaseCurveAction<EaseCubicActionOut, curveCubicOut> {
public:
    ActionEase* reverse() const override;
};

class EaseCubicActionInOut : public EaseCurveAction<EaseCubicActionInOut, curveCubicInOut> {
public:
    ActionEase* reverse() const override;
};

} // namespace qf
