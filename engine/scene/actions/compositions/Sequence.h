#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/compositions/MemberRun.h"

#include <initializer_list>

namespace qf {

// Runs two actions one after the other (longer sequences nest pairs from the left, every action held
// from the outermost sequence's script object). The first member's share of the duration is the split:
// time below it drives the first member, the rest the second. A member is started when time first
// reaches it in a run and finished (updated with 1) when time passes on to the next; under a time
// curve that goes back (an ease, a reverse time) it moves on from where it started, and an instant
// member does its work once a run (MemberRun). Members are driven through update only, never stepped,
// and stopped when the sequence stops.
class Sequence : public ActionInterval {
public:
    // Autoreleased; null when either action is null (logged) or allocation fails.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // The actions up to the first null, as init(vector) takes them. Null when the list starts with
    // null.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    // Null for an empty vector.
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);

    Sequence() = default;
    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Besides the pairs, ties every action of the vector to this sequence.
    bool init(const Vector<FiniteTimeAction*>& actions);

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void refreshDuration() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // Starts the member when time first reaches it in this run and applies its time.
    void enter(int index, float memberTime);

    RefPtr<FiniteTimeAction> _actions[2];
    // The members' durations when this sequence last took them.
    float _takenDurations[2] = {};
    float _split = 0.0f;
    // The member updated last: -1 none, 0 the first, 1 the second.
    int _last = -1;
    MemberRun _runs[2];
};

} // namespace qf
