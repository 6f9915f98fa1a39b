/*
 * Steps the action lists of all targets while letting those steps change the lists. A hash table
 * maps each target to an element; addAction creates the element, retains the target and starts the
 * action, and deleteElement gives back what was taken. A removal that hits what update is working
 * on cannot free it on the spot: the action gets an extra reference and a flag, the element stays
 * in the table empty, and update settles both once the step returns. Calls that release objects
 * come late in each method, since destructors may call back into the manager.
 */
#include "scene/actions/ActionManager.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "core/base/qfArray.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"
#include "scene/actions/Action.h"

#include <cstdlib>
#include <vector>

// The table hashes the target pointer and ends the process when it cannot grow, as the scheduler's do.
#define HASH_FUNCTION(keyptr, keylen, hashv) HASH_JEN(keyptr, keylen, hashv)
#define uthash_fatal(message) std::exit(-1)
#include <uthash.h>

namespace qf {

// The actions of one target, in order of addition.
struct ActionElement {
    qfArray* actions;
    // The hash key, and a counted reference: addAction retains it and deleteElement releases it.
    Node* target;
    // The action being stepped during update, and its index.
    int actionIndex;
    Action* currentAction;
    // Set when the current action was removed during its own step; the manager then holds an extra
    // reference to it until the step returns.
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {

constexpr int kInitialActionCapacity = 4;

Action* actionAt(const ActionElement* element, int index)
{
    return static_cast<Action*>(element->actions->arr[index]);
}

} // namespace

ActionManager::ActionManager() = default;

ActionManager::~ActionManager()
{
    removeAllActions();
}

ActionElement* ActionManager::findElement(const Node* target) const
{
    // A null target finds nothing, since addAction never stores one; callers may therefore pass an
    // original target that now reads null.
    ActionElement* element = nullptr;
    HASH_FIND_PTR(_targets, &target, element);
    return element;
}

ActionElement* ActionManager::elementRunning(Action* action) const
{
    // The original target alone proves nothing, because it outlives stop: an action that ended
    // still leads to its old node's element, so the list must be searched too.
    ActionElement* element = findElement(action->getOriginalTarget());
    return element && qfArrayContainsObject(element->actions, action) ? element : nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target) {
        return;
    }
    if (const char* notice = action->getUninitialisedNotice()) {
        log("%s", notice);
        return;
    }
    // Moving the action below takes it out of its old list, which may hold the last reference to
    // it.
    const RefPtr<Action> kept(action);
    if (ActionElement* running = elementRunning(action)) {
        if (!running->paused || running->target == target) {
            log("ActionManager::addAction error: the action is already running; run a clone instead");
            return;
        }
        removeAction(action);
    }
    // Looked up only after the removal above, which may have run other code and changed the table.
    ActionElement* element = findElement(target);
    if (!element) {
        element = new ActionElement{};
        element->actions = qfArrayNew(kInitialActionCapacity);
        if (!element->actions) {
            log("ActionManager: out of memory for an action list");
            std::exit(-1);
        }
        element->paused = paused;
        target->retain();
        element->target = target;
        HASH_ADD_PTR(_targets, target, element);
    }
    if (element->actions->num == element->actions->max) {
        qfArrayDoubleCapacity(element->actions);
    }
    // Listed and tied before it starts: startWithTarget sets the original target that removeAction
    // searches by, so an action that removes itself while starting is already there to be found.
    qfArrayAppendObject(element->actions, action);
    keepScriptObjects(target, action, TieReason::RunningAction);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions()
{
    // Targets first: deleting one element may release objects whose destructors remove others.
    std::vector<Node*> targets;
    for (ActionElement* element = _targets; element; element = static_cast<ActionElement*>(element->hh.next)) {
        targets.push_back(element->target);
    }
    // A target whose element went away during an earlier round is simply not found: its pointer is
    // only compared until an element turns up.
    for (Node* target : targets) {
        removeAllActionsFromTarget(target);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (!target) {
        return;
    }
    ActionElement* element = findElement(target);
    if (!element) {
        return;
    }
    const RefPtr<Node> keptTarget(target);
    // Emptying the list drops its references, so the action being stepped needs one of its own.
    // The flag limits this to one extra reference per step, matching the single release in update.
    if (element->currentAction && !element->currentActionSalvaged &&
        qfArrayContainsObject(element->actions, element->currentAction)) {
        element->currentAction->retain();
        element->currentActionSalvaged = true;
    }
    // Untied once the list is emptied and the element settled: untying may collect, and what a
    // collection lets go of may run or remove actions. The salvaged current action is untied when
    // its step returns.
    Vector<Action*> removed;
    for (int index = 0; index < element->actions->num; ++index) {
        Action* action = actionAt(element, index);
        if (action != element->currentAction || !element->currentActionSalvaged) {
            removed.pushBack(action);
        }
    }
    qfArrayRemoveAllObjects(element->actions);
    // update still reads this element after the step, so it is left empty for update to delete. An
    // action added before then goes into the same element and keeps it alive.
    if (element == _currentTarget) {
        _currentTargetSalvaged = true;
    } else {
        deleteElement(element);
    }
    for (Action* action : removed) {
        letGo(target, action);
    }
}

void ActionManager::removeAction(Action* action)
{
    if (!action) {
        return;
    }
    ActionElement* element = findElement(action->getOriginalTarget());
    if (!element) {
        return;
    }
    const int index = qfArrayGetIndexOfObject(element->actions, action);
    if (index != qfArrayInvalidIndex) {
        removeActionAtIndex(element, index);
    }
}

bool ActionManager::removeActionAtIndex(ActionElement* element, int index)
{
    Action* action = actionAt(element, index);
    const bool stepUnderWay = action == element->currentAction;
    if (stepUnderWay && !element->currentActionSalvaged) {
        // The step in progress keeps a live object.
        action->retain();
        element->currentActionSalvaged = true;
    }
    const RefPtr<Node> target(element->target);
    // The false leaves the list's reference uncounted down; the release at the end of this method
    // drops it, after the last use of the action.
    qfArrayRemoveObjectAtIndex(element->actions, index, false);
    // Keeps the step loop from skipping or repeating an action.
    if (element->actionIndex >= index) {
        // With the step loop at index 1, removing index 0 moves the current action to 0; the index
        // follows it, and the loop's increment then lands on 1, the action that comes next.
        --element->actionIndex;
    }
    bool elementKept = true;
    if (element->actions->num == 0) {
        if (element == _currentTarget) {
            _currentTargetSalvaged = true;
        } else {
            deleteElement(element);
            elementKept = false;
        }
    }
    // A step under way still works on its target: the action lets go of it when the step returns.
    if (stepUnderWay) {
        untieScriptObjects(target.get(), action, TieReason::RunningAction);
    } else {
        letGo(target.get(), action);
    }
    // Last: the action's destructor may reach the manager again.
    action->release();
    return elementKept;
}

void ActionManager::letGo(Node* target, Action* action)
{
    untieScriptObjects(target, action, TieReason::RunningAction);
    // Untying may have led to the action being added again, and it may by now work on another
    // node; in both cases its present target is left alone.
    if (!isRunning(action) && action->getTarget() == target) {
        action->letGoOfTarget();
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    ActionElement* element = target ? findElement(target) : nullptr;
    if (!element) {
        return;
    }
    for (int index = 0; index < element->actions->num; ++index) {
        Action* action = actionAt(element, index);
        if (action->getTag() == tag && action->getOriginalTarget() == target) {
            removeActionAtIndex(element, index);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    ActionElement* element = target ? findElement(target) : nullptr;
    if (!element) {
        return;
    }
    for (int index = 0; index < element->actions->num;) {
        Action* action = actionAt(element, index);
        if (action->getTag() == tag && action->getOriginalTarget() == target) {
            // After a removal the index stays put, because the next action has moved into that
            // place. False means the element itself is gone and must not be read again.
            if (!removeActionAtIndex(element, index)) {
                return;
            }
        } else {
            ++index;
        }
    }
}

void ActionManager::removeActionsByFlags(unsigned int flags, Node* target)
{
    ActionElement* element = flags != 0 && target ? findElement(target) : nullptr;
    if (!element) {
        return;
    }
    for (int index = 0; index < element->actions->num;) {
        Action* action = actionAt(element, index);
        // One shared bit is enough: flags 6 removes an action whose flags are 4 and leaves one
        // whose flags are 1.
        if ((action->getFlags() & flags) != 0 && action->getOriginalTarget() == target) {
            if (!removeActionAtIndex(element, index)) {
                return;
            }
        } else {
            ++index;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    const ActionElement* element = findElement(target);
    if (!element) {
        return nullptr;
    }
    for (int index = 0; index < element->actions->num; ++index) {
        Action* action = actionAt(element, index);
        if (action->getTag() == tag) {
            return action;
        }
    }
    return nullptr;
}

std::ptrdiff_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    const ActionElement* element = findElement(target);
    return element ? element->actions->num : 0;
}

void ActionManager::pauseTarget(Node* target)
{
    // update reads this flag once per element, so a target paused by one of its own actions still
    // has the rest of its list stepped in that pass.
    if (ActionElement* element = findElement(target)) {
        element->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    if (ActionElement* element = findElement(target)) {
        element->paused = false;
    }
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    Vector<Node*> paused;
    for (ActionElement* element = _targets; element; element = static_cast<ActionElement*>(element->hh.next)) {
        // Targets that were already paused stay out of the result, so passing it to resumeTargets
        // does not wake them.
        if (!element->paused) {
            element->paused = true;
            paused.pushBack(element->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targets)
{
    for (Node* target : targets) {
        resumeTarget(target);
    }
}

void ActionManager::deleteElement(ActionElement* element)
{
    // Releasing one target may bring down the element update was to visit next; moving the pointer
    // on keeps the walk off freed memory.
    if (element == _nextTarget) {
        _nextTarget = static_cast<ActionElement*>(element->hh.next);
    }
    HASH_DEL(_targets, element);
    qfArray* actions = element->actions;
    Node* target = element->target;
    delete element;
    // Last: releasing actions and the target may run destructors that reach the manager again.
    qfArrayFree(actions);
    target->release();
}

void ActionManager::removeDoneAction(ActionElement* element, Action* action)
{
    ActionElement* owner = findElement(action->getOriginalTarget());
    if (!owner || !qfArrayContainsObject(owner->actions, action)) {
        owner = element;
    }
    const int index = qfArrayGetIndexOfObject(owner->actions, action);
    if (index != qfArrayInvalidIndex) {
        removeActionAtIndex(owner, index);
    }
}

void ActionManager::update(float dt)
{
    if (_updating) {
        log("ActionManager::update error: called while this manager is updating");
        return;
    }
    _updating = true;
    for (ActionElement* element = _targets; element; element = _nextTarget) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        if (!element->paused) {
            // The count is read again on every pass: steps may add and remove actions.
            for (element->actionIndex = 0; element->actionIndex < element->actions->num; ++element->actionIndex) {
                Action* action = actionAt(element, element->actionIndex);
                element->currentAction = action;
                if (!action) {
                    continue;
                }
                element->currentActionSalvaged = false;
                action->step(dt);
                if (!element->currentActionSalvaged && action->isDone()) {
                    action->stop();
                    if (!element->currentActionSalvaged) {
                        // Cleared first, so that the removal treats the action as no longer being
                        // stepped: it takes no extra reference and makes the action let go of its
                        // target right away.
                        element->currentAction = nullptr;
                        removeDoneAction(element, action);
                    }
                }
                if (element->currentActionSalvaged) {
                    // Removed during its step (or its stop); it may have been added again meanwhile.
                    if (!isRunning(action)) {
                        letGo(element->target, action);
                    }
                    action->release();
                }
                element->currentAction = nullptr;
            }
        }
        // Taken after the steps, which may have removed other elements; deleteElement keeps it valid.
        _nextTarget = static_cast<ActionElement*>(element->hh.next);
        _currentTarget = nullptr;
        // An element emptied during the pass goes unless something was added since. A reference
        // count of 1 means only the manager still holds the node, so it goes too, even when paused
        // or with actions left in its list.
        if ((_currentTargetSalvaged && element->actions->num == 0) || element->target->getReferenceCount() == 1) {
            deleteElement(element);
        }
    }
    _currentTarget = nullptr;
    _nextTarget = nullptr;
    _updating = false;
}

} // namespace qf
