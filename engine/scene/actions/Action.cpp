/*
 * Supplies the default behaviour that concrete actions build on, and the checks on times and
 * numbers they share. An action receives its target at the start and drops it at stop, both
 * through one setter that keeps the script objects tied in step. Each time value for a member
 * action is offered to script first and reaches the member's own update only when script did not
 * take it.
 */
#include "scene/actions/Action.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/ScriptEngineManager.h"
#include "core/base/ScriptTies.h"
#include "core/base/StringUtils.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"

#include <cmath>

namespace qf {

// Action

Action::Action()
    : _scriptType(installedScriptType())
{
}

std::string Action::description() const
{
    return StringUtils::format("<Action | Tag = %d", _tag);
}

Action* Action::clone() const
{
    // The base action has nothing to copy; callers must expect null unless a subclass overrides
    // this.
    return nullptr;
}

Action* Action::reverse() const
{
    return nullptr;
}

bool Action::isDone() const
{
    return true;
}

// While an action has a target, the action's script object keeps the target's: a target its manager
// still keeps (a node taken out without cleanup) is handed back by getTarget with its own script
// object, whatever script dropped meanwhile.
void Action::startWithTarget(Node* target)
{
    setTarget(target);
    _originalTarget = target;
}

void Action::stop()
{
    // The original target is left as it was, so it can still be read after the stop.
    setTarget(nullptr);
}

void Action::letGoOfTarget()
{
    setTarget(nullptr);
}

void Action::innerLetsGo(Action* inner, Node* target)
{
    // An inner action that has meanwhile been given another target keeps it.
    if (inner && target && inner->getTarget() == target) {
        inner->letGoOfTarget();
    }
}

void Action::setTarget(Node* target)
{
    // Must run before the assignment, because it needs the old target as well as the new one.
    retieScriptObjects(this, _target, target, TieReason::Target, followScriptObjects);
    _target = target;
}

void Action::setOriginalTarget(Node* originalTarget)
{
    _originalTarget = originalTarget;
}

void Action::step(float /*dt*/)
{
}

void Action::update(float /*time*/)
{
}

bool Action::reportUpdateToScript(Action* member, float time) const
{
    return _scriptType == kJavaScriptScriptType &&
           ScriptEngineManager::sendActionEventToJS(member, ActionScriptEvent::step, &time);
}

void Action::applyTime(Action* member, float time) const
{
    // NaN becomes 1 before script or the member sees it; other values pass unchanged.
    const float applied = std::isnan(time) ? 1.0f : time;
    if (!reportUpdateToScript(member, applied)) {
        member->update(applied);
    }
}

bool finiteArguments(const char* who, std::initializer_list<float> values)
{
    // Stops at the first bad value, so one call logs at most one line. An empty list passes.
    for (float value : values) {
        if (!std::isfinite(value)) {
            log("%s: a value that is not a finite number (NaN or infinity) is refused", who);
            return false;
        }
    }
    return true;
}

// FiniteTimeAction

float FiniteTimeAction::checkedDuration(float duration)
{
    // Only NaN is replaced; negative and infinite durations are returned as given.
    if (std::isnan(duration)) {
        log("Action: a duration of NaN seconds counts as 0");
        return 0.0f;
    }
    return duration;
}

void FiniteTimeAction::refreshDuration()
{
}

FiniteTimeAction* FiniteTimeAction::clone() const
{
    return nullptr;
}

FiniteTimeAction* FiniteTimeAction::reverse() const
{
    return nullptr;
}

// ExtraAction

ExtraAction* ExtraAction::create()
{
    return createAutoreleased<ExtraAction>();
}

ExtraAction* ExtraAction::clone() const
{
    // It carries no state of its own, so a new instance serves as both copy and reverse.
    return create();
}

ExtraAction* ExtraAction::reverse() const
{
    return create();
}

void ExtraAction::step(float /*dt*/)
{
}

void ExtraAction::update(float /*time*/)
{
}

} // namespace qf
