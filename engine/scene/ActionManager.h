#pragma once

#include "core/base/Ref.h"
#include "core/base/Vector.h"

#include <cstddef>

namespace qf {

class Action;
class Node;

// Runs the actions of every node: one element per target, stepped once per frame by update(). Holds a
// reference to every action it runs and to every target that has actions. Main thread only.
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeActionsByFlags(unsigned int flags, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::ptrdiff_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Pauses every running target and returns the targets this call paused.
    Vector<Node*> pauseAllRunningActions();
    void resumeTargets(const Vector<Node*>& targets);

    // Steps the actions of every unpaused target once.
    void update(float dt);
};

} // namespace qf
