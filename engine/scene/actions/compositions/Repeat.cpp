#include "scene/actions/compositions/Repeat.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"
#include "scene/actions/InstantActions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qf {

// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    return createAutoreleased<Repeat>([&](Repeat* made) { return made->initWithAction(action, times); });
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (!action) {
        return false;
    }
    const bool instant = dynamic_cast<ActionInstant*>(action) != nullptr;
    if (times > kMaxRunsPerUpdate && (instant || action->getDuration() <= FLT_EPSILON)) {
        // All of its runs fall due in the first frame: more than that many would stall the game, and
        // spreading them over frames would lose those a sequence no longer waits for.
        log("Repeat: %u runs of an action that takes no time are refused (at most %u)", times,
            kMaxRunsPerUpdate);
        return false;
    }
    initWithDuration(action->span() * static_cast<float>(times));
    _times = times;
    _takenDuration = action->getDuration();
    _innerAction = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    _innerIsInstant = instant;
    _total = 0;
    return true;
}

void Repeat::setInnerAction(FiniteTimeAction* action)
{
    replaceTied(this, &_innerAction, action, TieReason::InnerAction);
}

Repeat* Repeat::clone() const
{
    ActionCopy copying;
    return copying.into(create(_innerAction ? _innerAction->clone() : nullptr, _times));
}

Repeat* Repeat::reverse() const
{
    ActionCopy copying;
    return copying.into(create(_innerAction ? _innerAction->reverse() : nullptr, _times));
}

void Repeat::refreshDuration()
{
    if (!_innerAction) {
        return;
    }
    _innerAction->refreshDuration();
    if (_innerAction->getDuration() != _takenDuration) {
        _takenDuration = _innerAction->getDuration();
        _duration = std::max(_innerAction->span() * static_cast<float>(_times), FLT_EPSILON);
    }
}

bool Repeat::isDone() const
{
    return !_innerAction || _total == _times;
}

void Repeat::startWithTarget(Node* target)
{
    if (!_innerAction) {
        return;
    }
    refreshDuration();
    _total = 0;
    _runTime = 0.0f;
    _innerIsInstant = dynamic_cast<ActionInstant*>(_innerAction.get()) != nullptr;
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop()
{
    if (_innerAction) {
        _innerAction->stop();
    }
    ActionInterval::stop();
}

void Repeat::letGoOfTarget()
{
    innerLetsGo(_innerAction, _target);
    ActionInterval::letGoOfTarget();
}

double Repeat::runsAt(float time) const
{
    const float run = _innerAction->span();
    if (std::isnan(time) || time >= 1.0f || !(run > 0.0f)) {
        return _times;
    }
    const double runs = static_cast<double>(time) * static_cast<double>(_duration) / static_cast<double>(run);
    // The time of a frame that ends on a boundary is off by a few units in the last place: taken for
    // the boundary, the run it ends is finished in that frame and the next one starts at 0.
    const double boundary = std::round(runs);
    return std::fabs(runs - boundary) <= 4.0 * FLT_EPSILON * std::max(1.0, boundary) ? boundary : runs;
}

void Repeat::update(float time)
{
    if (!_innerAction) {
        return;
    }
    const double runs = runsAt(time);
    const unsigned int due = runs >= _times ? _times : (runs > 0.0 ? static_cast<unsigned int>(runs) : 0u);
    for (unsigned int completed = 0; _total < due; ++completed) {
        if (completed == kMaxRunsPerUpdate) {
            // Only reached through an inner action set after creation, or runs of a few microseconds:
            // the rest of the due runs follow in the next frames.
            return;
        }
        applyTime(_innerAction, 1.0f);
        _runTime = 1.0f;
        ++_total;
        if (!_target) {
            // The run let go of the node (a callback that stopped its actions): nothing more runs.
            return;
        }
        if (_total < _times) {
            _innerAction->stop();
            _innerAction->startWithTarget(_target);
            _runTime = 0.0f;
        }
    }
    if (_innerIsInstant) {
        return;
    }
    // The run the inner action is in: the last one once every run is done (time may come back into it).
    const unsigned int current = _total < _times ? _total : (_times > 0 ? _times - 1 : 0);
    const float runTime = _total == _times && _times > 0 && runs >= _times ? 1.0f : static_cast<float>(runs - current);
    if (runTime == 1.0f && _runTime == 1.0f) {
        // The run's end is applied once.
        return;
    }
    applyTime(_innerAction, runTime);
    _runTime = runTime;
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    return createAutoreleased<RepeatForever>([action](RepeatForever* made) { return made->initWithAction(action); });
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("RepeatForever::initWithAction error:action is nullptr!");
        return false;
    }
    _innerAction = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    return true;
}

void RepeatForever::setInnerAction(ActionInterval* action)
{
    replaceTied(this, &_innerAction, action, TieReason::InnerAction);
}

RepeatForever* RepeatForever::clone() const
{
    ActionCopy copying;
    return copying.into(create(_innerAction ? _innerAction->clone() : nullptr));
}

RepeatForever* RepeatForever::reverse() const
{
    ActionCopy copying;
    return copying.into(create(_innerAction ? _innerAction->reverse() : nullptr));
}

bool RepeatForever::isDone() const
{
    return false;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_innerAction) {
        _innerAction->startWithTarget(target);
    }
}

void RepeatForever::stop()
{
    innerLetsGo(_innerAction, _target);
    ActionInterval::stop();
}

void RepeatForever::letGoOfTarget()
{
    innerLetsGo(_innerAction, _target);
    ActionInterval::letGoOfTarget();
}

void RepeatForever::step(float dt)
{
    if (!_innerAction) {
        return;
    }
    _innerAction->step(dt);
    const float duration = _innerAction->getDuration();
    for (unsigned int runs = 1; _innerAction->isDone(); ++runs) {
        float overshoot = _innerAction->getElapsed() - duration;
        const bool last = runs == kMaxRunsPerStep;
        if (last && overshoot >= duration) {
            if (!_toldOfDroppedRuns) {
                _toldOfDroppedRuns = true;
                log("RepeatForever: more than %u runs of its action fell due in one frame; the rest of the "
                    "frame's time is dropped",
                    kMaxRunsPerStep);
            }
            overshoot = std::fmod(overshoot, duration);
        }
        _innerAction->startWithTarget(_target);
        // The first tick applies time 0; the overshoot then carries into the new run, finishing it
        // (and the loop runs the next) when it is a whole run or more.
        _innerAction->step(0.0f);
        if (!(duration > 0.0f)) {
            // A run that takes no time runs once a frame.
            return;
        }
        _innerAction->step(overshoot);
        if (last) {
            return;
        }
    }
}

} // namespace qf
