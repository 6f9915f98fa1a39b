#pragma once

#include "core/base/RefPtr.h"
#include "scene/actions/ActionInterval.h"

namespace qf {

// Runs an action on another node, the forced target, whatever node this action runs on. The forced target
// is retained and its script object tied to this action's; so is the node the held action was started on
// until this action stops, should the forced target be replaced meanwhile.
class TargetedAction : public ActionInterval {
public:
    // Autoreleased; null for a null action (logged) or when allocation fails. A null forced target is
    // accepted, but such an action does nothing when run.
    static TargetedAction* create(Node* target, FiniteTimeAction* action);

    TargetedAction() = default;
    bool initWithTarget(Node* target, FiniteTimeAction* action);

    Node* getForcedTarget() const { return _forcedTarget; }
    // Takes effect at the next start: a running held action stays on the node it was started on.
    void setForcedTarget(Node* forcedTarget);

    TargetedAction* clone() const override;
    // Null when the held action has no reverse.
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    // Stops the held action only; this action keeps its own target.
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // Stores node in slot (one of the two below), tying the node held now and untying the one no
    // longer held by either.
    void holdNode(RefPtr<Node>* slot, Node* node);

    RefPtr<FiniteTimeAction> _action;
    RefPtr<Node> _forcedTarget;
    RefPtr<Node> _startedTarget;
};

} // namespace qf
