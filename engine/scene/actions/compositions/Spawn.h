#pragma once

#include "core/base/RefPtr.h"
#include "core/base/Vector.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/compositions/MemberRun.h"

#include <initializer_list>

namespace qf {

// Runs two actions at the same time (more nest pairs from the left, every action held from the
// outermost spawn's script object). The shorter member is padded with a DelayTime to the longer one's
// duration, so both receive the same time; the member itself is held from the spawn too. An instant
// member does its work once a run (MemberRun).
class Spawn : public ActionInterval {
public:
    // Autoreleased; null when either action is null (logged) or allocation fails.
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // The actions up to the first null, as init(vector) takes them. Null when the list starts with
    // null.
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    // Null for an empty vector.
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);

    Spawn() = default;
    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // Besides the pairs, ties every action of the vector to this spawn.
    bool init(const Vector<FiniteTimeAction*>& actions);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    // Pads the members again when one of their durations changed.
    void refreshDuration() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // Takes the durations of the members and pads the shorter one; false when a padding cannot be
    // made.
    bool padMembers();

    // The members as given, and what runs: each, or a sequence of it and its padding.
    RefPtr<FiniteTimeAction> _members[2];
    RefPtr<FiniteTimeAction> _padded[2];
    float _takenDurations[2] = {};
    MemberRun _runs[2];
};

} // namespace qf
