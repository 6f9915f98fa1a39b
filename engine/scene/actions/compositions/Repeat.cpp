#include "scene/actions/compositions/Repeat.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/InstantActions.h"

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
    initWithDuration(action->getDuration() * static_cast<float>(times));
    _times = times;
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
    CallbackCopy copying;
    return copying.into(create(_innerAction ? _innerAction->clone() : nullptr, _times));
}

Repeat* Repeat::reverse() const
{
    CallbackCopy copying;
    return copying.into(create(_innerAction ? _innerAction->reverse() : nullptr, _times));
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
    _total = 0;
    _nextBoundary = runShare();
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

void Repeat::completeRun()
{
    _innerAction->update(1.0f);
    reportUpdateToScript(_innerAction, 1.0f);
    ++_total;
}

void Repeat::update(float time)
{
    if (!_innerAction) {
        return;
    }
    const float share = runShare();
    if (!(time >= _nextBoundary)) {
        const float runTime = std::fmod(time * static_cast<float>(_times), 1.0f);
        _innerAction->update(runTime);
        reportUpdateToScript(_innerAction, runTime);
        return;
    }

    unsigned int runs = 0;
    while (time >= _nextBoundary && _total < _times) {
        if (runs == kMaxRunsPerUpdate) {
            // Only reached through an inner action set after creation, or runs of a few microseconds:
            // the rest of the due runs follow in the next frames.
            return;
        }
        completeRun();
        ++runs;
        _innerAction->stop();
        _innerAction->startWithTarget(_target);
        _nextBoundary = share * static_cast<float>(_total + 1);
    }
    // Floating-point error may leave the last boundary above 1: the final frame completes the last run.
    if (std::fabs(time - 1.0f) < FLT_EPSILON && _total < _times) {
        completeRun();
    }
    if (_innerIsInstant) {
        return;
    }
    if (_total == _times) {
        _innerAction->stop();
    } else {
        const float runTime = (time - (_nextBoundary - share)) / share;
        _innerAction->update(runTime);
        reportUpdateToScript(_innerAction, runTime);
    }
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
    CallbackCopy copying;
    return copying.into(create(_innerAction ? _innerAction->clone() : nullptr));
}

RepeatForever* RepeatForever::reverse() const
{
    CallbackCopy copying;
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
    if (!_innerAction->isDone()) {
        return;
    }
    const float duration = _innerAction->getDuration();
    float overshoot = _innerAction->getElapsed() - duration;
    _innerAction->startWithTarget(_target);
    // The first tick applies time 0; the overshoot then carries into the new run.
    _innerAction->step(0.0f);
    if (overshoot > duration) {
        overshoot = std::fmod(overshoot, duration);
    }
    _innerAction->step(overshoot);
}

} // namespace qf
