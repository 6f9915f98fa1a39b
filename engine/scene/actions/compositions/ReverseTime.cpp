/*
 * Plays a held action from its end to its start by handing it 1 − t. A start first takes the held
 * action's current duration, then clears the run and starts the held action through it; update
 * does nothing until that has happened. Each update then passes the mirrored time on as long as
 * the run admits it, and stop and letGoOfTarget reach the held action before this action's own
 * part.
 */
#include "scene/actions/compositions/ReverseTime.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"

#include <algorithm>
#include <cfloat>

namespace qf {

ReverseTime* ReverseTime::create(FiniteTimeAction* action)
{
    FiniteTimeAction* copy = action ? action->clone() : nullptr;
    return createAutoreleased<ReverseTime>([copy](ReverseTime* made) { return made->initWithAction(copy); });
}

bool ReverseTime::initWithAction(FiniteTimeAction* action)
{
    if (!action || action == _other) {
        log("ReverseTime::initWithAction error: action is null or action equal to _other");
        return false;
    }
    initWithDuration(action->span());
    _takenDuration = action->getDuration();
    _other = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    return true;
}

ReverseTime* ReverseTime::clone() const
{
    ActionCopy copying;
    return copying.into(create(_other));
}

ActionInterval* ReverseTime::reverse() const
{
    if (!_other) {
        return nullptr;
    }
    if (auto* interval = dynamic_cast<ActionInterval*>(_other.get())) {
        return interval->clone();
    }
    // create clones what it is given, so the const_cast only satisfies its parameter type: the
    // result holds a copy of this action, not this object.
    ActionCopy copying;
    return copying.into(create(const_cast<ReverseTime*>(this)));
}

void ReverseTime::refreshDuration()
{
    if (!_other) {
        return;
    }
    _other->refreshDuration();
    if (_other->getDuration() != _takenDuration) {
        _takenDuration = _other->getDuration();
        _duration = std::max(_other->span(), FLT_EPSILON);
    }
}

void ReverseTime::startWithTarget(Node* target)
{
    refreshDuration();
    ActionInterval::startWithTarget(target);
    _run.reset();
    _updated = false;
    if (_other) {
        _run.reach(_other, target);
    }
}

void ReverseTime::stop()
{
    _run.stop(_other);
    ActionInterval::stop();
}

void ReverseTime::letGoOfTarget()
{
    innerLetsGo(_other, _target);
    ActionInterval::letGoOfTarget();
}

void ReverseTime::update(float time)
{
    if (!_other || !_run.isStarted()) {
        return;
    }
    if (!_updated) {
        // The way back begins at the held action's end, also when the first frame lands past it (this
        // action entered midway by a sequence): what lies at the end is passed first.
        _updated = true;
        // A first update at 0.25 applies 1 here and 0.75 below. At time 0 this is left out, as the
        // update below applies 1 itself.
        if (time > 0.0f && _run.admits()) {
            applyTime(_other, 1.0f);
        }
    }
    // Asked again, since the 1 applied just above may have been the one update an instant action
    // gets in a run.
    if (_run.admits()) {
        applyTime(_other, 1.0f - time);
    }
}

} // namespace qf
