#pragma once

#include "core/base/RefPtr.h"
#include "core/base/WeakLink.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/compositions/MemberRun.h"

namespace qf {

// Runs an action on another node, the forced target, whatever node this action runs on. The forced
// target is a weak link (it reads null once the node is gone, and the action then does nothing): a
// node running a targeted action aimed at itself or at its own parent must not keep itself alive
// through its actions. Script keeps it instead: the forced target's script object is tied to this
// action's, and so is the node the held action was started on until this action stops, should the
// forced target be replaced meanwhile. An instant held action does its work once a run (MemberRun).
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
    void refreshDuration() override;
    void startWithTarget(Node* target) override;
    // Stops the held action only; this action keeps its own target.
    void stop() override;
    void letGoOfTarget() override;
    void update(float time) override;

private:
    // Stores node in slot (one of the two below), tying the node held now and untying the one no
    // longer held by either.
    void holdNode(WeakLink<Node>* slot, Node* node);

    RefPtr<FiniteTimeAction> _action;
    float _takenDuration = 0.0f;
    WeakLink<Node> _forcedTarget;
    WeakLink<Node> _startedTarget;
    MemberRun _run;
};

} // namespace qf
