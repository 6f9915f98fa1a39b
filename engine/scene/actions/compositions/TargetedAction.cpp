#include "scene/actions/compositions/TargetedAction.h"

#include "core/base/Log.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"

namespace qf {

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action)
{
    return createAutoreleased<TargetedAction>([&](TargetedAction* made) { return made->initWithTarget(target, action); });
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action)
{
    if (!action) {
        log("TargetedAction::initWithTarget error: action is nullptr!");
        return false;
    }
    initWithDuration(action->getDuration());
    holdNode(&_forcedTarget, target);
    _action = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    return true;
}

void TargetedAction::setForcedTarget(Node* forcedTarget)
{
    holdNode(&_forcedTarget, forcedTarget);
}

void TargetedAction::holdNode(RefPtr<Node>* slot, Node* node)
{
    if (*slot == node) {
        return;
    }
    // Kept alive until untied: its script object is found through it.
    const RefPtr<Node> previous(*slot);
    *slot = node;
    if (node) {
        tieScriptObjects(this, node, TieReason::ForcedTarget);
    }
    if (previous && previous != _forcedTarget && previous != _startedTarget) {
        untieScriptObjects(this, previous, TieReason::ForcedTarget);
    }
}

TargetedAction* TargetedAction::clone() const
{
    CallbackCopy copying;
    return _action ? copying.into(create(_forcedTarget, _action->clone())) : nullptr;
}

TargetedAction* TargetedAction::reverse() const
{
    CallbackCopy copying;
    return _action ? copying.into(create(_forcedTarget, _action->reverse())) : nullptr;
}

void TargetedAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!_forcedTarget || !_action) {
        log("TargetedAction::startWithTarget error: no forced target or action; the action does nothing");
        return;
    }
    holdNode(&_startedTarget, _forcedTarget);
    _action->startWithTarget(_forcedTarget);
}

void TargetedAction::stop()
{
    if (_action) {
        _action->stop();
    }
    holdNode(&_startedTarget, nullptr);
}

void TargetedAction::letGoOfTarget()
{
    innerLetsGo(_action, _startedTarget);
    holdNode(&_startedTarget, nullptr);
    ActionInterval::letGoOfTarget();
}

void TargetedAction::update(float time)
{
    // Without a forced target the held action was never started.
    if (!_startedTarget || !_action) {
        return;
    }
    _action->update(time);
    reportUpdateToScript(_action, time);
}

} // namespace qf
