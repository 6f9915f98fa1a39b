#include "scene/ActionManager.h"

namespace qf {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() = default;

void ActionManager::update(float /*dt*/)
{
    // No action can be added yet, so there is no target to step.
}

} // namespace qf
