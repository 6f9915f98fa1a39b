#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"

#include <cstddef>

namespace qf {

class Action;
class Node;
struct ActionElement;

// Runs the actions of every node: one element per target, stepped once per frame by update(), in the
// order the targets got their first action. Holds a reference to every action it runs and to every
// target that has actions; a target that only the manager still references is dropped (and so
// destroyed) by the next update, its actions released without stop. Removals release actions without
// stopping them. A running action's script object, once script has one, is kept by its target's
// (never by the manager's, which the director keeps: an action naming its node would keep that node
// alive for good). Main thread only.
//
// Actions may change the manager from their step: add actions (to any target; they start at once and
// run in the same pass when their target comes later), remove themselves, other actions or all actions,
// pause and resume targets. A removed action stays alive until its step returns.
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Starts the action on the target. paused applies only to a target without actions. An action the
    // manager already runs is refused with a log line while its target's actions run or when it is
    // the same target; the action of a paused target (a node that left the scene without cleanup)
    // moves to the new target instead, as it would once that node were collected and dropped.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    // Finds the action through its original target.
    void removeAction(Action* action);
    // The first / every action of the target with the tag (and the target as original target).
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    // Every action of the target sharing a bit with flags; 0 removes nothing.
    void removeActionsByFlags(unsigned int flags, Node* target);
    // The first action of the target with the tag, whatever its original target; not retained.
    Action* getActionByTag(int tag, const Node* target) const;
    // Paused actions count too.
    std::ptrdiff_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // Pausing a target without actions does nothing (it gets no element).
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Pauses every running target and returns the targets this call paused.
    Vector<Node*> pauseAllRunningActions();
    void resumeTargets(const Vector<Node*>& targets);

    // Steps the actions of every unpaused target once; done actions are stopped and removed.
    void update(float dt);

private:
    ActionElement* findElement(const Node* target) const;
    // The element of action's original target when action sits in its actions, else null.
    ActionElement* elementRunning(Action* action) const;
    bool isRunning(Action* action) const { return elementRunning(action) != nullptr; }
    // Returns false when removing emptied and deleted the element.
    bool removeActionAtIndex(ActionElement* element, int index);
    // Removes a done action after its step: through its original target, or from the element that ran it
    // when its original target was changed meanwhile.
    void removeDoneAction(ActionElement* element, Action* action);
    void deleteElement(ActionElement* element);
    // This manager no longer runs action on target: unties it from target and, unless it runs again
    // (added back meanwhile), the action lets go of its target as a stop does.
    void letGo(Node* target, Action* action);

    ActionElement* _targets = nullptr;
    ActionElement* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    // Set while update runs: an update from an action's step is refused, it would lose the walk.
    bool _updating = false;
    // The element update visits next; kept valid when an element is deleted during the pass.
    ActionElement* _nextTarget = nullptr;
};

} // namespace qf
