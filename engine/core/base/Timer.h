#pragma once

#include "core/base/Ref.h"

#include <functional>
#include <string>

namespace qf {

class Scheduler;

// A member function of a target that takes the time since its last call.
using SEL_SCHEDULE = void (Ref::*)(float);

// One timed callback of one target. Its scheduler's timer list holds the only reference; the
// scheduler itself and the target are not retained. Main thread only.
class Timer : public Ref {
public:
    // Restarts the timer: the first update after this only starts its clock.
    void setup(float interval, unsigned int repeat, float delay);
    // Advances the clock by dt and fires as often as the interval fits, removing the timer from its
    // scheduler when its repeats are used up.
    void update(float dt);

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }

    // Calls the target with the time since the previous firing.
    virtual void fire(float time) = 0;
    // Removes this timer from its scheduler.
    virtual void unscheduleSelf() = 0;

protected:
    explicit Timer(Scheduler* scheduler);

    // Whether the callback that just returned removed this timer or its whole target.
    bool stoppedDuringFire() const;

    Scheduler* _scheduler;
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
};

class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target);

    SEL_SCHEDULE getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

    void fire(float time) override;
    void unscheduleSelf() override;

private:
    Ref* _target;
    SEL_SCHEDULE _selector;
};

class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, std::function<void(float)> callback, void* target,
                        std::string key);

    const std::string& getKey() const { return _key; }
    void* getTarget() const { return _target; }

    void fire(float time) override;
    void unscheduleSelf() override;

private:
    void* _target;
    std::function<void(float)> _callback;
    std::string _key;
};

} // namespace qf
