#include "scene/ActionManager.h"

#include "scene/Node.h"

namespace qf {

// No action class exists yet, so the manager never holds an action: every target is one without
// actions, and the operations on targets have nothing to change.

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() = default;

void ActionManager::addAction(Action* /*action*/, Node* /*target*/, bool /*paused*/)
{
}

void ActionManager::removeAllActions()
{
}

void ActionManager::removeAllActionsFromTarget(Node* /*target*/)
{
}

void ActionManager::removeAction(Action* /*action*/)
{
}

void ActionManager::removeActionByTag(int /*tag*/, Node* /*target*/)
{
}

void ActionManager::removeAllActionsByTag(int /*tag*/, Node* /*target*/)
{
}

void ActionManager::removeActionsByFlags(unsigned int /*flags*/, Node* /*target*/)
{
}

Action* ActionManager::getActionByTag(int /*tag*/, const Node* /*target*/) const
{
    return nullptr;
}

std::ptrdiff_t ActionManager::getNumberOfRunningActionsInTarget(const Node* /*target*/) const
{
    return 0;
}

void ActionManager::pauseTarget(Node* /*target*/)
{
}

void ActionManager::resumeTarget(Node* /*target*/)
{
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    return Vector<Node*>();
}

void ActionManager::resumeTargets(const Vector<Node*>& /*targets*/)
{
}

void ActionManager::update(float /*dt*/)
{
}

} // namespace qf
