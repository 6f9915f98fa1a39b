/*
 * Drives a held action on a node of its own choosing while this action keeps its own target. Two
 * weak links share the work: _forcedTarget is the node for the next start, and _startedTarget the
 * one the held action is running on now. Both are changed through holdNode, which keeps the script
 * ties in step with them. Update goes by _startedTarget alone, so a start has to fill it first,
 * and stop or letGoOfTarget empties it.
 */
#include "scene/actions/compositions/TargetedAction.h"

#include "core/base/Log.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"

#include <algorithm>
#include <cfloat>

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
    initWithDuration(action->span());
    _takenDuration = action->getDuration();
    holdNode(&_forcedTarget, target);
    _action = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    return true;
}

void TargetedAction::setForcedTarget(Node* forcedTarget)
{
    holdNode(&_forcedTarget, forcedTarget);
}

void TargetedAction::holdNode(WeakLink<Node>* slot, Node* node)
{
    if (slot->get() == node) {
        return;
    }
    // Kept alive until untied: its script object is found through it.
    const RefPtr<Node> previous(slot->get());
    *slot = node;
    if (node) {
        tieScriptObjects(this, node, TieReason::ForcedTarget);
    }
    // The slot already has its new node, which differs from previous, so a match here means the
    // other slot still holds previous and its tie must stay. A forced target replaced during a run
    // is thus untied only when _startedTarget is emptied.
    if (previous && previous != _forcedTarget && previous != _startedTarget) {
        untieScriptObjects(this, previous, TieReason::ForcedTarget);
    }
}

TargetedAction* TargetedAction::clone() const
{
    ActionCopy copying;
    return _action ? copying.into(create(_forcedTarget, _action->clone())) : nullptr;
}

TargetedAction* TargetedAction::reverse() const
{
    ActionCopy copying;
    return _action ? copying.into(create(_forcedTarget, _action->reverse())) : nullptr;
}

void TargetedAction::refreshDuration()
{
    if (!_action) {
        return;
    }
    _action->refreshDuration();
    if (_action->getDuration() != _takenDuration) {
        _takenDuration = _action->getDuration();
        _duration = std::max(_action->span(), FLT_EPSILON);
    }
}

void TargetedAction::startWithTarget(Node* target)
{
    refreshDuration();
    ActionInterval::startWithTarget(target);
    _run.reset();
    if (!_forcedTarget || !_action) {
        log("TargetedAction::startWithTarget error: no forced target or action; the action does nothing");
        return;
    }
    // Recorded before the held action starts, since update applies nothing while this link is
    // null.
    holdNode(&_startedTarget, _forcedTarget);
    _run.reach(_action, _forcedTarget);
}

void TargetedAction::stop()
{
    _run.stop(_action);
    // Comes after the held action's stop, because emptying the link may untie the node that action
    // ran on.
    holdNode(&_startedTarget, nullptr);
}

void TargetedAction::letGoOfTarget()
{
    // Uses the node the held action was started on: _target is this action's own node, and
    // _forcedTarget may have been replaced since the start.
    innerLetsGo(_action, _startedTarget);
    holdNode(&_startedTarget, nullptr);
    ActionInterval::letGoOfTarget();
}

void TargetedAction::update(float time)
{
    // Without a forced target the held action was never started; once it is gone, nothing runs.
    if (!_startedTarget || !_action || !_run.admits()) {
        return;
    }
    applyTime(_action, time);
}

} // namespace qf
