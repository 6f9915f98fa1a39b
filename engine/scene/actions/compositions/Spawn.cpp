/*
 * Runs two actions side by side by making them equally long and giving both the same time. The
 * members as given are kept apart from what runs: durations, clones and script ties go by the
 * members, while start, update, stop and reverse work on the padded versions. Padding happens at
 * creation and again from refreshDuration when a member's duration has changed. A start resets and
 * starts both runs at once, and update reaches only those that have been started.
 */
#include "scene/actions/compositions/Spawn.h"

#include "core/base/Log.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/ActionCopy.h"
#include "scene/actions/compositions/PairFolding.h"
#include "scene/actions/compositions/Sequence.h"

#include <algorithm>
#include <cfloat>

namespace qf {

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
    _members[0] = first;
    _members[1] = second;
    if (!padMembers()) {
        // Leaves no half-built pair behind: clone and refreshDuration return early when the
        // members are null.
        _members[0] = _members[1] = nullptr;
        return false;
    }
    // padMembers has tied what runs; a member that was padded is tied here in its own right, not
    // just through the sequence around it.
    for (const RefPtr<FiniteTimeAction>& member : _members) {
        tieScriptObjects(this, member, TieReason::InnerAction);
    }
    return true;
}

bool Spawn::padMembers()
{
    float durations[2];
    // Both results are built here first and stored only once neither is null, so a failure leaves
    // the earlier _padded pair and the duration in place.
    RefPtr<FiniteTimeAction> padded[2];
    for (int index = 0; index < 2; ++index) {
        durations[index] = _members[index]->span();
        _takenDurations[index] = _members[index]->getDuration();
    }
    const float longest = std::max(durations[0], durations[1]);
    for (int index = 0; index < 2; ++index) {
        // Spans of 2 and 5 turn the first member into a sequence of itself and a delay of 3, while
        // the second runs as it is. With equal spans neither is padded.
        padded[index] = durations[index] < longest
                            ? Sequence::createWithTwoActions(_members[index], DelayTime::create(longest - durations[index]))
                            : _members[index].get();
        if (!padded[index]) {
            return false;
        }
    }
    initWithDuration(longest);
    for (int index = 0; index < 2; ++index) {
        replaceTied(this, &_padded[index], padded[index].get(), TieReason::InnerAction);
    }
    return true;
}

Spawn* Spawn::clone() const
{
    if (!_members[0] || !_members[1]) {
        return nullptr;
    }
    ActionCopy copying;
    // Cloned from the members, not from the padded versions, so the copy works out its own padding
    // and does not nest this one's.
    return copying.into(createWithTwoActions(_members[0]->clone(), _members[1]->clone()));
}

// With spans of 2 and 5, the shorter member runs from 0 to 2 forwards, and its reverse from 3 to
// 5, after the delay of 3.
Spawn* Spawn::reverse() const
{
    // The padded members reversed: a shorter member's reverse comes at the end, after its padding.
    if (!_padded[0] || !_padded[1]) {
        return nullptr;
    }
    ActionCopy copying;
    return copying.into(createWithTwoActions(_padded[0]->reverse(), _padded[1]->reverse()));
}

void Spawn::refreshDuration()
{
    if (!_members[0] || !_members[1]) {
        return;
    }
    bool changed = false;
    for (int index = 0; index < 2; ++index) {
        _members[index]->refreshDuration();
        changed |= _members[index]->getDuration() != _takenDurations[index];
    }
    // padMembers runs only after a change; otherwise the sequences made earlier stay in use.
    if (changed && !padMembers()) {
        log("Spawn: the members' new durations could not be padded; the spawn keeps its old ones");
    }
}

void Spawn::startWithTarget(Node* target)
{
    if (!target) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_padded[0] || !_padded[1]) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    // Has to come before the members are started: it may put new sequences into _padded, and those
    // are the ones that must be started and updated.
    refreshDuration();
    ActionInterval::startWithTarget(target);
    for (int index = 0; index < 2; ++index) {
        _runs[index].reset();
        _runs[index].reach(_padded[index], target);
    }
}

void Spawn::stop()
{
    for (int index = 0; index < 2; ++index) {
        _runs[index].stop(_padded[index]);
    }
    ActionInterval::stop();
}

void Spawn::letGoOfTarget()
{
    for (const RefPtr<FiniteTimeAction>& padded : _padded) {
        innerLetsGo(padded, _target);
    }
    ActionInterval::letGoOfTarget();
}

void Spawn::update(float time)
{
    // _target is tested before each member, because a callback run by the first may stop the
    // node's actions and so let go of it; the second is then not updated.
    for (int index = 0; index < 2 && _target; ++index) {
        if (_padded[index] && _runs[index].isStarted() && _runs[index].admits()) {
            applyTime(_padded[index], time);
        }
    }
}

} // namespace qf
