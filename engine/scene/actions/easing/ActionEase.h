#pragma once

#include "core/base/RefPtr.h"
#include "core/base/ScriptTies.h"
#include "scene/actions/ActionCopy.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Wraps an interval action (retained for the ease's lifetime) and remaps the time the interval framework
// hands it through a curve before updating the inner action (through applyTime, so a script update of
// the inner action replaces its own). The ease takes the inner action's duration when initialised, and
// again at a start after it changed; it is stepped itself, the inner action only updated. ActionEase and
// EaseRateAction pass the time on unchanged and have no clone or reverse.
class ActionEase : public ActionInterval {
public:
    bool initWithAction(ActionInterval* action);

    virtual ActionInterval* getInnerAction() const { return _inner; }

    ActionEase* clone() const override;
    ActionEase* reverse() const override;
    void refreshDuration() override;
    // Starts the inner action on the same target; a null target or inner action is logged.
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

protected:
    ActionEase() = default;

    // Updates the inner action with the curve's value.
    void applyCurve(float value) const
    {
        if (_inner) {
            applyTime(_inner, value);
        }
    }

    // The creation function of Ease (with parameters) applied to the inner action's clone / reverse.
    template <class Ease, class... Parameters>
    Ease* innerCloneAs(Parameters... parameters) const
    {
        ActionCopy copying;
        return _inner ? copying.into(Ease::create(_inner->clone(), parameters...)) : nullptr;
    }
    template <class Ease, class... Parameters>
    Ease* innerReverseAs(Parameters... parameters) const
    {
        ActionCopy copying;
        return _inner ? copying.into(Ease::create(_inner->reverse(), parameters...)) : nullptr;
    }

    RefPtr<ActionInterval> _inner;
    float _takenDuration = 0.0f;
};

// An ease with a rate: the exponent of the rate curves.
class EaseRateAction : public ActionEase {
public:
    // Autoreleased; null for a null action or when allocation fails.
    static EaseRateAction* create(ActionInterval* action, float rate);

    EaseRateAction() = default;
    bool initWithAction(ActionInterval* action, float rate);

    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }

protected:
    float _rate = 0.0f;
};

// The base of the elastic eases: the period of their oscillation.
class EaseElastic : public ActionEase {
public:
    static constexpr float kDefaultPeriod = 0.3f;

    bool initWithAction(ActionInterval* action, float period = kDefaultPeriod);

    void setPeriod(float period) { _period = period; }
    float getPeriod() const { return _period; }

protected:
    EaseElastic() = default;

    float _period = 0.0f;
};

// The base of the bounce eases.
class EaseBounce : public ActionEase {
protected:
    EaseBounce() = default;
};

// An ease through the cubic Bezier polynomial of four control values, which are 0 until set.
class EaseBezierAction : public ActionEase {
public:
    // Autoreleased; null for a null action or when allocation fails.
    static EaseBezierAction* create(ActionInterval* action);

    EaseBezierAction() = default;

    virtual void setBezierParamer(float p0, float p1, float p2, float p3);

    EaseBezierAction* clone() const override;
    // The mirrored curve (1 − p3, 1 − p2, 1 − p1, 1 − p0) around the reversed inner action, so that
    // the way back retraces the way there.
    EaseBezierAction* reverse() const override;
    void update(float time) override;

private:
    float _p0 = 0.0f;
    float _p1 = 0.0f;
    float _p2 = 0.0f;
    float _p3 = 0.0f;
};

// The shape shared by the eases whose curve reads the time alone: Self is the concrete class, Base its
// parent. Each concrete class adds its reverse.
template <class Self, float (*Curve)(float), class Base = ActionEase>
class EaseCurveAction : public Base {
public:
    // Autoreleased; null for a null action or when allocation fails.
    static Self* create(ActionInterval* action)
    {
        return createAutoreleased<Self>([action](Self* made) { return made->initWithAction(action); });
    }

    ActionEase* clone() const override { return this->template innerCloneAs<Self>(); }
    void update(float time) override { this->applyCurve(Curve(time)); }
};

// The same for the eases whose curve reads a rate.
template <class Self, float (*Curve)(float, float)>
class EaseRateCurveAction : public EaseRateAction {
public:
    static Self* create(ActionInterval* action, float rate)
    {
        return createAutoreleased<Self>([action, rate](Self* made) { return made->initWithAction(action, rate); });
    }

    ActionEase* clone() const override { return innerCloneAs<Self>(_rate); }
    void update(float time) override { applyCurve(Curve(time, _rate)); }
};

// The same for the elastic eases, whose curve reads the period.
template <class Self, float (*Curve)(float, float)>
class EaseElasticCurveAction : public EaseElastic {
public:
    static Self* create(ActionInterval* action, float period = kDefaultPeriod)
    {
        return createAutoreleased<Self>([action, period](Self* made) { return made->initWithAction(action, period); });
    }

    ActionEase* clone() const override { return innerCloneAs<Self>(_period); }
    void update(float time) override { applyCurve(Curve(time, _period)); }
};

} // namespace qf
