#include "scene/actions/compositions/Spawn.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/compositions/PairFolding.h"
#include "scene/actions/compositions/Sequence.h"

#include <algorithm>

namespace qf {

namespace {

// action followed by a delay of padding seconds.
FiniteTimeAction* padded(FiniteTimeAction* action, float padding)
{
    return Sequence::createWithTwoActions(action, DelayTime::create(padding));
}

} // namespace

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    return createAutoreleased<Spawn>([&](Spawn* made) { return made->initWithTwoActions(first, second); });
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions)
{
    return foldList<Spawn>(actions);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions)
{
    return createAutoreleased<Spawn>([&](Spawn* made) { return made->init(actions); });
}

bool Spawn::init(const Vector<FiniteTimeAction*>& actions)
{
    return initFromVector(this, actions);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        log("Spawn::initWithTwoActions error: action is nullptr!");
        return false;
    }
    const float firstDuration = first->getDuration();
    const float secondDuration = second->getDuration();
    initWithDuration(std::max(firstDuration, secondDuration));
    if (firstDuration > secondDuration) {
        second = padded(second, firstDuration - secondDuration);
    } else if (firstDuration < secondDuration) {
        first = padded(first, secondDuration - firstDuration);
    }
    if (!first || !second) {
        return false;
    }
    _one = first;
    _two = second;
    tieScriptObjects(this, first, TieReason::InnerAction);
    tieScriptObjects(this, second, TieReason::InnerAction);
    return true;
}

Spawn* Spawn::clone() const
{
    if (!_one || !_two) {
        return nullptr;
    }
    CallbackCopy copying;
    return copying.into(createWithTwoActions(_one->clone(), _two->clone()));
}

Spawn* Spawn::reverse() const
{
    if (!_one || !_two) {
        return nullptr;
    }
    CallbackCopy copying;
    return copying.into(createWithTwoActions(_one->reverse(), _two->reverse()));
}

void Spawn::startWithTarget(Node* target)
{
    if (!target) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_one || !_two) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    if (_one) {
        _one->stop();
    }
    if (_two) {
        _two->stop();
    }
    ActionInterval::stop();
}

void Spawn::letGoOfTarget()
{
    innerLetsGo(_one, _target);
    innerLetsGo(_two, _target);
    ActionInterval::letGoOfTarget();
}

void Spawn::update(float time)
{
    if (_one) {
        _one->update(time);
        reportUpdateToScript(_one, time);
    }
    if (_two) {
        _two->update(time);
        reportUpdateToScript(_two, time);
    }
}

} // namespace qf
