#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Plays an action backwards: time t applies the held action's 1 − t. It holds its own clone of the
// action it was created with.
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
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    RefPtr<FiniteTimeAction> _other;
};

} // namespace qf
