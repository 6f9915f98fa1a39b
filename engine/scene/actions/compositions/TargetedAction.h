#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Runs an action on another node, the forced target (retained), whatever node this action runs on.
class TargetedAction : public ActionInterval {
public:
    // Autoreleased; null for a null action (logged) or when allocation fails. A null forced target is
    // accepted, but such an action does nothing when run.
    static TargetedAction* create(Node* target, FiniteTimeAction* action);

    TargetedAction() = default;
    bool initWithTarget(Node* target, FiniteTimeAction* action);

    Node* getForcedTarget() const { return _forcedTarget; }
    void setForcedTarget(Node* forcedTarget);

    TargetedAction* clone() const override;
    // Null when the held action has no reverse.
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    // Stops the held action only; this action keeps its own target.
    void stop() override;
    void update(float time) override;

private:
    RefPtr<FiniteTimeAction> _action;
    RefPtr<Node> _forcedTarget;
};

} // namespace qf
