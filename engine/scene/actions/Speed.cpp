/*
 * Wraps an interval action and passes time on to it multiplied by a factor, leaving the inner
 * action to decide when the whole is done. Starting, stopping and letting go of the target are
 * handed to the inner action as well as to the base class.
 */
#include "scene/actions/Speed.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"

namespace qf {

Speed* Speed::create(ActionInterval* action, float speed)
{
    return createAutoreleased<Speed>([&](Speed* made) { return made->initWithAction(action, speed); });
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    if (!action) {
        log("Speed::initWithAction error: action is nullptr!");
        return false;
    }
    if (!finiteArguments("Speed::initWithAction", {speed})) {
        return false;
    }
    _innerAction = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    _speed = speed;
    return true;
}

void Speed::setSpeed(float speed)
{
    // A refused value leaves the previous speed in force.
    if (finiteArguments("Speed::setSpeed", {speed})) {
        _speed = speed;
    }
}

void Speed::setInnerAction(ActionInterval* action)
{
    replaceTied(this, &_innerAction, action, TieReason::InnerAction);
}

Speed* Speed::clone() const
{
    ActionCopy copying;
    return _innerAction ? copying.into(create(_innerAction->clone(), _speed)) : nullptr;
}

Speed* Speed::reverse() const
{
    ActionCopy copying;
    // An inner action without a reverse, such as MoveTo, hands create a null, which initWithAction
    // refuses.
    return _innerAction ? copying.into(create(_innerAction->reverse(), _speed)) : nullptr;
}

bool Speed::isDone() const
{
    return !_innerAction || _innerAction->isDone();
}

void Speed::startWithTarget(Node* target)
{
    if (!target || !_innerAction) {
        log("Speed::startWithTarget error: target(%p) or _innerAction(%p) is nullptr!", static_cast<void*>(target),
            static_cast<void*>(_innerAction.get()));
        return;
    }
    Action::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Speed::stop()
{
    if (_innerAction) {
        _innerAction->stop();
    }
    Action::stop();
}

void Speed::letGoOfTarget()
{
    // Done before the base call, while _target is still the node the inner action was started on.
    innerLetsGo(_innerAction, _target);
    Action::letGoOfTarget();
}

void Speed::step(float dt)
{
    if (_innerAction) {
        // At speed 2 a step of 0.1 reaches the inner action as 0.2.
        _innerAction->step(dt * _speed);
    }
}

} // namespace qf
