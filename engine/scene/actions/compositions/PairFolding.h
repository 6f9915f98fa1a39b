#pragma once

#include "core/base/Vector.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/Action.h"

#include <algorithm>
#include <initializer_list>

namespace qf {

// The init(vector) of Sequence and Spawn: a0 alone is paired with an ExtraAction; otherwise the pairs fold
// a0 … a(n−2) from the left, each folded action also tied to the composition, and the composition itself
// becomes the pair of that fold and the last action. False for an empty vector or when a pair cannot be
// made.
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
        tieScriptObjects(composition, actions.at(index), TieReason::InnerAction);
    }
    return composition->initWithTwoActions(head, actions.back());
}

// The create(list) of Sequence and Spawn: the actions up to the first null, folded into pairs from the
// left; a single action is paired with an ExtraAction. Null when the list starts with null or a pair
// cannot be made.
template <class Composition>
Composition* foldList(std::initializer_list<FiniteTimeAction*> actions)
{
    const auto end = std::find(actions.begin(), actions.end(), nullptr);
    if (end == actions.begin()) {
        return nullptr;
    }
    auto next = actions.begin();
    FiniteTimeAction* head = *next++;
    if (next == end) {
        return Composition::createWithTwoActions(head, ExtraAction::create());
    }
    Composition* folded = nullptr;
    for (; next != end && head; ++next) {
        folded = Composition::createWithTwoActions(head, *next);
        head = folded;
    }
    return folded;
}

} // namespace qf
