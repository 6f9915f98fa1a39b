/*
 * Runs an inner interval action on eased time. Initialising stores the inner action and its
 * duration, starting refreshes that duration and starts the inner action on the same target, and
 * each update turns the time into a curve value for the inner action. Stopping and letting go
 * reach the inner action before the base class. The derived eases add a rate, a period or four
 * Bezier values to this cycle.
 */
#include "scene/actions/easing/ActionEase.h"

#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "scene/actions/easing/EaseCurves.h"

#include <algorithm>
#include <cfloat>

namespace qf {

// ActionEase

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action) {
        return false;
    }
    initWithDuration(action->span());
    // Holds getDuration(), not span(), because refreshDuration compares it with the same getter.
    _takenDuration = action->getDuration();
    replaceTied(this, &_inner, action, TieReason::InnerAction);
    return true;
}

void ActionEase::refreshDuration()
{
    if (!_inner) {
        return;
    }
    _inner->refreshDuration();
    if (_inner->getDuration() != _takenDuration) {
        _takenDuration = _inner->getDuration();
        // The floor of FLT_EPSILON keeps the duration above zero when the inner action's span is
        // 0.
        _duration = std::max(_inner->span(), FLT_EPSILON);
    }
}

ActionEase* ActionEase::clone() const
{
    return nullptr;
}

ActionEase* ActionEase::reverse() const
{
    return nullptr;
}

void ActionEase::startWithTarget(Node* target)
{
    if (!target || !_inner) {
        log("ActionEase::startWithTarget error: target or _inner is nullptr!");
        return;
    }
    // Comes before the base start so that the ease starts with the inner action's current
    // duration.
    refreshDuration();
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(_target);
}

void ActionEase::stop()
{
    if (_inner) {
        _inner->stop();
    }
    ActionInterval::stop();
}

void ActionEase::letGoOfTarget()
{
    innerLetsGo(_inner, _target);
    ActionInterval::letGoOfTarget();
}

void ActionEase::update(float time)
{
    applyCurve(time);
}

// EaseRateAction

EaseRateAction* EaseRateAction::create(ActionInterval* action, float rate)
{
    return createAutoreleased<EaseRateAction>(
        [action, rate](EaseRateAction* made) { return made->initWithAction(action, rate); });
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    // The rate is checked first, so a refused one leaves _inner as it was.
    if (!finiteArguments("EaseRateAction::initWithAction", {rate}) || !ActionEase::initWithAction(action)) {
        return false;
    }
    _rate = rate;
    return true;
}

// EaseElastic

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    if (!ActionEase::initWithAction(action)) {
        return false;
    }
    _period = period;
    return true;
}

// EaseBezierAction

EaseBezierAction* EaseBezierAction::create(ActionInterval* action)
{
    return createAutoreleased<EaseBezierAction>([action](EaseBezierAction* made) { return made->initWithAction(action); });
}

void EaseBezierAction::setBezierParamer(float p0, float p1, float p2, float p3)
{
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

EaseBezierAction* EaseBezierAction::clone() const
{
    EaseBezierAction* copy = innerCloneAs<EaseBezierAction>();
    if (copy) {
        copy->setBezierParamer(_p0, _p1, _p2, _p3);
    }
    return copy;
}

EaseBezierAction* EaseBezierAction::reverse() const
{
    EaseBezierAction* reversed = innerReverseAs<EaseBezierAction>();
    if (reversed) {
        // Control values (0, 0.2, 0.6, 1) become (0, 0.4, 0.8, 1); reversing again restores them
        // up to rounding.
        reversed->setBezierParamer(1.0f - _p3, 1.0f - _p2, 1.0f - _p1, 1.0f - _p0);
    }
    return reversed;
}

void EaseBezierAction::update(float time)
{
    // The value is not clamped, so control values outside 0 to 1 can carry the inner action past
    // its ends.
    applyCurve(curveBezier(time, _p0, _p1, _p2, _p3));
}

} // namespace qf
