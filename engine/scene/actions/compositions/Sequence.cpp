/*
 * Plays two actions in succession by cutting one time range at the first one's share of the total
 * span. A start takes the current durations, works out that split and clears both runs, so it has
 * to come before update. Update picks the side of the split that time falls on, and enter starts
 * the member there if needed and applies its rescaled time. _last remembers the side driven
 * before, which tells update when the first member has to be finished or the second rewound.
 */
#include "scene/actions/compositions/Sequence.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"
#include "scene/actions/compositions/PairFolding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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
    _takenDurations[0] = first->getDuration();
    _takenDurations[1] = second->getDuration();
    initWithDuration(first->span() + second->span());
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
    ActionCopy copying;
    return copying.into(createWithTwoActions(_actions[0]->clone(), _actions[1]->clone()));
}

Sequence* Sequence::reverse() const
{
    if (!_actions[0] || !_actions[1]) {
        return nullptr;
    }
    ActionCopy copying;
    // Both the order and the members are turned round: A then B becomes B's reverse, then A's. A
    // member whose reverse is null makes the whole result null, as initWithTwoActions refuses it.
    return copying.into(createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse()));
}

void Sequence::refreshDuration()
{
    if (!_actions[0] || !_actions[1]) {
        return;
    }
    bool changed = false;
    for (int index = 0; index < 2; ++index) {
        _actions[index]->refreshDuration();
        const float duration = _actions[index]->getDuration();
        // Gathered with |= and no early exit, so the second member is refreshed and its duration
        // taken even when the first one's has changed.
        changed |= duration != _takenDurations[index];
        _takenDurations[index] = duration;
    }
    if (changed) {
        _duration = std::max(_actions[0]->span() + _actions[1]->span(), FLT_EPSILON);
    }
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
    refreshDuration();
    // Spans of 1 and 3 give a split of 0.25. A duration of at most FLT_EPSILON is not divided by
    // and leaves _split as it was: at 0, its initial value, an update at time 0 finishes the first
    // member and goes on to the second.
    if (_duration > FLT_EPSILON) {
        _split = _actions[0]->span() / _duration;
    }
    ActionInterval::startWithTarget(target);
    _last = -1;
    for (MemberRun& run : _runs) {
        run.reset();
    }
}

void Sequence::stop()
{
    _runs[1].stop(_actions[1]);
    _runs[0].stop(_actions[0]);
    ActionInterval::stop();
}

void Sequence::letGoOfTarget()
{
    for (const RefPtr<FiniteTimeAction>& action : _actions) {
        innerLetsGo(action, _target);
    }
    ActionInterval::letGoOfTarget();
}

void Sequence::enter(int index, float memberTime)
{
    if (!_target) {
        // What ran before let go of the node (a callback that stopped its actions): nothing more runs.
        return;
    }
    FiniteTimeAction* member = _actions[index];
    _runs[index].reach(member, _target);
    if (_runs[index].admits()) {
        applyTime(member, memberTime);
    }
}

void Sequence::update(float time)
{
    if (!_actions[0] || !_actions[1]) {
        return;
    }
    // NaN compares false with everything, so it would pass the split test and reach the second
    // member as its time; it counts as the end instead.
    if (std::isnan(time)) {
        time = 1.0f;
    }
    if (time < _split) {
        if (_last == 1 && _runs[1].rewinds()) {
            // Back from the second member into the first: the second returns to its start.
            applyTime(_actions[1], 0.0f);
        }
        // With a split of 0.25, time 0.1 becomes 0.4 of the first member. A split of 0 gets here
        // only for a time below 0, and the member, having no span to divide by, is given its end.
        enter(0, _split != 0.0f ? time / _split : 1.0f);
        _last = 0;
        return;
    }
    if (_last != 1) {
        // The first member ends before the second begins, also when a frame jumps past it.
        enter(0, 1.0f);
    }
    // With a split of 0.25, a first update at 0.5 gives the first member 1 above and the second
    // (0.5 − 0.25) / 0.75, a third, here. A split of 1 means the second member takes no time: it
    // gets 1 directly, as the division would be by zero.
    enter(1, _split == 1.0f ? 1.0f : (time - _split) / (1.0f - _split));
    _last = 1;
}

} // namespace qf
