#pragma once

#include "core/base/Vector.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/Action.h"

#include <algorithm>
#include <initializer_list>

namespace qf {

// The init(vector) of Sequence and Spawn: a0 alone is paired with an ExtraAction; otherwise the pairs fold
// a0 … a(n−2) from the left and the composition itself becomes the pair of that fold and the last
// action. Every action of the vector is also tied to the composition: the folded pairs have no script
// objects of their own, and an action held only through them would be held by nothing script reaches.
// False for an empty vector or when a pair cannot be made.
template <class Composition>
bool initFromVector(Composition* composition, const Vector<FiniteTimeAction*>& actions)
{
    if (actions.empty()) {
        return false;
    }
    FiniteTimeAction* head = actions.at(0);
    if (actions.size() == 1) {
        return composition->initWithTwoActions(head, ExtraAction::create());
    }
    for (size_t index = 1; index + 1 < actions.size(); ++index) {
        head = Composition::createWithTwoActions(head, actions.at(index));
        if (!head) {
            return false;
        }
    }
    if (!composition->initWithTwoActions(head, actions.back())) {
        return false;
    }
    for (FiniteTimeAction* action : actions) {
        tieScriptObjects(composition, action, TieReason::InnerAction);
    }
    return true;
}

// The create(list) of Sequence and Spawn: the actions up to the first null, as init(vector) takes them.
// Null when the list starts with null or a pair cannot be made.
template <class Composition>
Composition* foldList(std::initializer_list<FiniteTimeAction*> actions)
{
    Vector<FiniteTimeAction*> listed;
    for (FiniteTimeAction* action : actions) {
        if (!action) {
            break;
        }
        listed.pushBack(action);
    }
    return listed.empty() ? nullptr : Composition::create(listed);
}

} // namespace qf
