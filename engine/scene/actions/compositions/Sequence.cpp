#include "scene/actions/compositions/Sequence.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/compositions/PairFolding.h"

#include <cfloat>

namespace qf {

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    return createAutoreleased<Sequence>([&](Sequence* made) { return made->initWithTwoActions(first, second); });
}

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions)
{
    return foldList<Sequence>(actions);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions)
{
    return createAutoreleased<Sequence>([&](Sequence* made) { return made->init(actions); });
}

bool Sequence::init(const Vector<FiniteTimeAction*>& actions)
{
    return initFromVector(this, actions);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    initWithDuration(first->getDuration() + second->getDuration());
    _actions[0] = first;
    _actions[1] = second;
    tieScriptObjects(this, first, TieReason::InnerAction);
    tieScriptObjects(this, second, TieReason::InnerAction);
    return true;
}

Sequence* Sequence::clone() const
{
    if (!_actions[0] || !_actions[1]) {
        return nullptr;
    }
    CallbackCopy copying;
    return copying.into(createWithTwoActions(_actions[0]->clone(), _actions[1]->clone()));
}

Sequence* Sequence::reverse() const
{
    if (!_actions[0] || !_actions[1]) {
        return nullptr;
    }
    CallbackCopy copying;
    return copying.into(createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse()));
}

void Sequence::startWithTarget(Node* target)
{
    if (!target) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    if (_duration > FLT_EPSILON) {
        _split = _actions[0]->getDuration() / _duration;
    }
    ActionInterval::startWithTarget(target);
    _last = -1;
}

void Sequence::stop()
{
    if (_last != -1 && _actions[_last]) {
        _actions[_last]->stop();
    }
    ActionInterval::stop();
}

void Sequence::letGoOfTarget()
{
    for (const RefPtr<FiniteTimeAction>& action : _actions) {
        innerLetsGo(action, _target);
    }
    ActionInterval::letGoOfTarget();
}

void Sequence::finishFirst()
{
    if (_last == -1) {
        _actions[0]->startWithTarget(_target);
    }
    _actions[0]->update(1.0f);
    reportUpdateToScript(_actions[0], 1.0f);
    _actions[0]->stop();
}

void Sequence::update(float time)
{
    if (!_actions[0] || !_actions[1]) {
        return;
    }
    int found = 0;
    float memberTime = 0.0f;
    if (time < _split) {
        memberTime = _split != 0.0f ? time / _split : 1.0f;
        if (_last == 1) {
            // Running backwards from the second member into the first.
            _actions[1]->update(0.0f);
            reportUpdateToScript(_actions[1], 0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        memberTime = _split == 1.0f ? 1.0f : (time - _split) / (1.0f - _split);
        if (_last != 1) {
            finishFirst();
        }
    }

    FiniteTimeAction* member = _actions[found];
    if (found == _last && member->isDone()) {
        return;
    }
    if (found != _last) {
        member->startWithTarget(_target);
    }
    member->update(memberTime);
    reportUpdateToScript(member, memberTime);
    _last = found;
}

} // namespace qf
