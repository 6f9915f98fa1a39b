/*
 * Turns frame times into firings of a callback. setup arms the timer, and each update adds dt to
 * _elapsed, calls fire for the delay and for every interval that fits, and ends with
 * unscheduleSelf when the repeats are used up. The subclasses supply the call itself and the key,
 * a selector or a string, under which the scheduler finds the timer.
 */
#include "core/base/Timer.h"

#include "core/base/Scheduler.h"

#include <utility>

namespace qf {

Timer::Timer(Scheduler* scheduler)
    : _scheduler(scheduler)
{
}

void Timer::setup(float interval, unsigned int repeat, float delay)
{
    _elapsed = -1.0f;
    _interval = interval;
    _delay = delay;
    // A delay of zero or less is skipped, so the first firing then comes after one interval.
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == Scheduler::REPEAT_ALWAYS;
    _timesExecuted = 0;
}

bool Timer::stoppedDuringFire() const
{
    return _scheduler && (_scheduler->isCurrentTargetSalvaged() || _scheduler->isTimerUnscheduled(this));
}

void Timer::update(float dt)
{
    if (_elapsed == -1.0f) {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    // A timer removed by its own callback must not fire again in this pass; counting on towards its
    // last repeat would otherwise unschedule whatever took its key in the meantime.
    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        fire(_delay);
        if (stoppedDuringFire()) {
            return;
        }
        _elapsed -= _delay;
        ++_timesExecuted;
        _useDelay = false;
        // The count must exceed _repeat, so a repeat of 2 fires three times, the delayed firing
        // included.
        if (!_runForever && _timesExecuted > _repeat) {
            unscheduleSelf();
            return;
        }
    }

    // An interval of 0 fires once per update with all the time gathered. With an interval of 1 and
    // a delay of 0.5, an _elapsed of 1.75 fires for the delay, then once for the interval, and
    // carries 0.25 over.
    const float step = _interval > 0.0f ? _interval : _elapsed;
    while (_elapsed >= step) {
        fire(step);
        if (stoppedDuringFire()) {
            return;
        }
        const float remaining = _elapsed - step;
        // An interval too small to lower the clock at float precision would never leave this loop.
        _elapsed = remaining < _elapsed ? remaining : 0.0f;
        ++_timesExecuted;
        if (!_runForever && _timesExecuted > _repeat) {
            // The scheduler's list holds the only reference, so no member may be touched after
            // this call.
            unscheduleSelf();
            return;
        }
        if (_elapsed <= 0.0f) {
            return;
        }
    }
}

TimerTargetSelector::TimerTargetSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target)
    : Timer(scheduler)
    , _target(target)
    , _selector(selector)
{
}

void TimerTargetSelector::fire(float time)
{
    if (_target && _selector) {
        (_target->*_selector)(time);
    }
}

void TimerTargetSelector::unscheduleSelf()
{
    _scheduler->unschedule(_selector, _target);
}

TimerTargetCallback::TimerTargetCallback(Scheduler* scheduler, std::function<void(float)> callback,
                                         void* target, std::string key)
    : Timer(scheduler)
    , _target(target)
    , _callback(std::move(callback))
    , _key(std::move(key))
{
}

void TimerTargetCallback::fire(float time)
{
    if (_callback) {
        _callback(time);
    }
}

void TimerTargetCallback::unscheduleSelf()
{
    _scheduler->unschedule(_key, _target);
}

} // namespace qf
