#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/Action.h"

namespace qf {

// An action that changes its target over its duration. Each step turns the elapsed time into a
// normalised time clamped to [0, 1] and applies it through update; the first step after a start counts
// no time and applies 0, and the step that reaches the duration applies 1. A duration set to zero or
// less (setDuration) applies 1 at the first step.
class ActionInterval : public FiniteTimeAction {
public:
    // The duration is at least FLT_EPSILON, so a zero or negative one becomes FLT_EPSILON.
    bool initWithDuration(float duration);

    float getElapsed() const { return _elapsed; }
    // Kept for scripts; an interval action has no amplitude.
    void setAmplitudeRate(float amplitudeRate);
    float getAmplitudeRate() const;

    ActionInterval* clone() const override;
    ActionInterval* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    // Applies the time through applyTime, so a script update replaces this action's own.
    void step(float dt) override;

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

// The create shape of interval actions: a new T initialised with initWithDuration(arguments...),
// autoreleased; null when allocation or the initialisation fails.
template <class T, class... Arguments>
T* createIntervalAction(const Arguments&... arguments)
{
    return createAutoreleased<T>([&](T* made) { return made->initWithDuration(arguments...); });
}

// Waits for its duration.
class DelayTime : public ActionInterval {
public:
    // Autoreleased; null when allocation fails.
    static DelayTime* create(float duration);

    DelayTime() = default;

    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float time) override;
};

} // namespace qf
