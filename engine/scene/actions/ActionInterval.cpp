/*
 * Keeps the clock that turns frame deltas into a normalised time. startWithTarget resets it, step
 * advances it and hands the clamped elapsed / duration to applyTime, and isDone compares the same
 * two values, so the action reads as done right after the step that applied 1.
 */
#include "scene/actions/ActionInterval.h"

#include <algorithm>
#include <cfloat>

namespace qf {

namespace {

// t ≤ 0 gives 0, t ≥ 1 gives 1, and NaN gives 1.
float clampedTime(float time)
{
    if (time <= 0.0f) {
        return 0.0f;
    }
    return time < 1.0f ? time : 1.0f;
}

} // namespace

bool ActionInterval::initWithDuration(float duration)
{
    _duration = std::max(checkedDuration(duration), FLT_EPSILON);
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

void ActionInterval::setAmplitudeRate(float /*amplitudeRate*/)
{
}

float ActionInterval::getAmplitudeRate() const
{
    return 0.0f;
}

ActionInterval* ActionInterval::clone() const
{
    return nullptr;
}

ActionInterval* ActionInterval::reverse() const
{
    return nullptr;
}

bool ActionInterval::isDone() const
{
    return _elapsed >= _duration;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    // The first delta is dropped: a duration of 1 stepped by 0.5 applies 0, 0.5 and 1, so the
    // action ends on its third step.
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    // A zero, negative or NaN duration ends at once, with the end applied.
    applyTime(this, _duration > 0.0f ? clampedTime(_elapsed / _duration) : 1.0f);
}

// DelayTime

DelayTime* DelayTime::create(float duration)
{
    return createIntervalAction<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const
{
    return create(_duration);
}

DelayTime* DelayTime::reverse() const
{
    return create(_duration);
}

void DelayTime::update(float /*time*/)
{
}

} // namespace qf
