#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/compositions/MemberRun.h"

namespace qf {

// Plays an action backwards: time t applies the held action's 1 − t. It holds its own clone of the
// action it was created with. The way back begins at the held action's end, whatever time the first
// update brings. An instant held action does its work once a run (MemberRun).
class ReverseTime : public ActionInterval {
public:
    // Autoreleased; null for a null action or one without a clone (logged).
    static ReverseTime* create(FiniteTimeAction* action);

    ReverseTime() = default;
    // Holds action itself (no clone).
    bool initWithAction(FiniteTimeAction* action);

    ReverseTime* clone() const override;
    // A clone of the held action when that is an interval action; otherwise (an instant action) this
    // action reversed once more.
    ActionInterval* reverse() const override;
    void refreshDuration() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    RefPtr<FiniteTimeAction> _other;
    float _takenDuration = 0.0f;
    MemberRun _run;
    // Whether the run updated the held action yet.
    bool _updated = false;
};

} // namespace qf
