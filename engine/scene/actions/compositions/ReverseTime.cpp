#include "scene/actions/compositions/ReverseTime.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"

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
    initWithDuration(action->getDuration());
    _other = action;
    tieScriptObjects(this, action, TieReason::InnerAction);
    return true;
}

ReverseTime* ReverseTime::clone() const
{
    CallbackCopy copying;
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
    CallbackCopy copying;
    return copying.into(create(const_cast<ReverseTime*>(this)));
}

void ReverseTime::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_other) {
        _other->startWithTarget(target);
    }
}

void ReverseTime::stop()
{
    if (_other) {
        _other->stop();
    }
    ActionInterval::stop();
}

void ReverseTime::letGoOfTarget()
{
    innerLetsGo(_other, _target);
    ActionInterval::letGoOfTarget();
}

void ReverseTime::update(float time)
{
    if (_other) {
        const float reversed = 1.0f - time;
        _other->update(reversed);
        reportUpdateToScript(_other, reversed);
    }
}

} // namespace qf
