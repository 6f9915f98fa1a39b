#pragma once

#include "core/base/Ref.h"
#include "core/base/WeakLink.h"
#include "scene/Clonable.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace qf {

class Node;

// Something that changes one node over time. The action manager starts it on a target, steps it once per
// frame and stops and drops it once it is done. Targets are never retained by an action: an action's
// links to them read null once they are destroyed. Wrappers and compositions retain the actions they hold. clone and reverse return new autoreleased actions that have
// not been started, or null where a class has none. Main thread only.
class Action : public Ref, public Clonable {
public:
    static constexpr int INVALID_TAG = -1;

    // "<Action | Tag = %d" with the tag (no closing bracket).
    virtual std::string description() const;
    Action* clone() const override;
    virtual Action* reverse() const;
    virtual bool isDone() const;
    // Sets the original target and the target.
    virtual void startWithTarget(Node* target);
    // Clears the target; the original target stays.
    virtual void stop();
    // Lets go of the target, and has the actions it runs on it let go of theirs, without the rest of
    // what stop() does: for an action nothing runs any more (its manager dropped it, or the
    // composition that ran it stopped). An action a node script reaches only through it is then no
    // reason for the node to live.
    virtual void letGoOfTarget();
    // Once per frame with the frame's delta time in seconds.
    virtual void step(float dt);
    // Applies the normalised time: 0 at the start, 1 at the end (easing may carry it outside). A
    // script update of a JavaScript action's script object replaces it wherever the engine applies a
    // time (see applyTime); script reaches this one as the action's own (qf.Action.prototype.update).
    virtual void update(float time);

    // Null once the node is destroyed.
    Node* getTarget() const { return _target; }
    void setTarget(Node* target);
    // The node the action was last started on; the action manager finds a running action through it.
    // Null once the node is destroyed.
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* originalTarget);
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }
    // An action script made with `new` that cannot run before an initialisation carries a notice: a
    // static text naming its class and what to call. The action manager logs it and refuses to run
    // the action; the script bindings drop it when an initialisation succeeds. Null: nothing to tell.
    void setUninitialisedNotice(const char* notice) { _uninitialisedNotice = notice; }
    const char* getUninitialisedNotice() const { return _uninitialisedNotice; }

protected:
    // Copies the installed script engine's script type.
    Action();

    // Tells the script (for a JavaScript action) that member is to be updated with time. Returns true
    // when the script handled it: member's script object has an update of its own, which ran instead.
    bool reportUpdateToScript(Action* member, float time) const;
    // Applies time to member, an action this one runs (or this action itself when it is stepped):
    // the script hears of it first, and member's own update runs unless the script's replaced it.
    // NaN counts as 1, the end.
    void applyTime(Action* member, float time) const;
    // Has inner, an action this one ran on target, let go of it; nothing when inner runs on another
    // node (it is shared with what runs it there) or on none.
    static void innerLetsGo(Action* inner, Node* target);

    WeakLink<Node> _originalTarget;
    WeakLink<Node> _target;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;
    int8_t _scriptType = 0;
    const char* _uninitialisedNotice = nullptr;
};

// True when every value is a finite number; otherwise logs "<who>: ... refused" and answers false.
// The initialisers of actions refuse NaN and infinite amounts (positions, angles, scales, rates...)
// this way, as a node would be left at NaN for good.
bool finiteArguments(const char* who, std::initializer_list<float> values);

// An action with a duration in seconds: the base of instant and interval actions.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    // Stores the value as it is, without the minimum that initialisation applies; NaN counts as 0
    // (logged), since an action of NaN seconds would never be done. A zero or negative duration ends
    // the action at its first step, with its end applied. A composition that holds this action takes
    // the new duration when it next starts (refreshDuration).
    void setDuration(float duration) { _duration = checkedDuration(duration); }
    // The duration, or 0 (logged) for NaN.
    static float checkedDuration(float duration);
    // The time the action takes: its duration, or 0 for a zero or negative one.
    float span() const { return _duration > 0.0f ? _duration : 0.0f; }
    // A composition takes its members' durations again when one of them changed since it took them
    // (members first, so nested compositions answer too); called at every composition's start. Does
    // nothing for an action that holds none.
    virtual void refreshDuration();

    FiniteTimeAction* clone() const override;
    FiniteTimeAction* reverse() const override;

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// A zero-length filler that does nothing and is done at once: the partner of a single action in a
// sequence or spawn.
class ExtraAction : public FiniteTimeAction {
public:
    // Autoreleased; null when allocation fails.
    static ExtraAction* create();

    ExtraAction() = default;
    bool init() { return true; }

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void step(float dt) override;
    void update(float time) override;
};

} // namespace qf
