/*
 * Registers, pauses, reprioritises and removes listeners, and marks what has to be sorted again
 * before delivery. A new listener is filed under its listener id and, for scene-graph listeners,
 * under its node too; while _inDispatch is above zero it waits in _toAddedListeners instead.
 * Removal unregisters at once, but during a dispatch the pointer stays in its array and is noted
 * in _toRemovedListeners. The public removing, pausing and disabling methods first gather the
 * touches to cancel while they change the maps, and run the cancel callbacks only once those
 * changes are complete.
 */
#include "core/events/EventDispatcher.h"

#include "core/base/Log.h"
#include "core/base/ScriptTies.h"
#include "core/events/EventCustom.h"
#include "core/events/EventListenerAcceleration.h"
#include "core/events/EventListenerCustom.h"
#include "core/events/EventListenerKeyboard.h"
#include "core/events/EventListenerMouse.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventListenerVector.h"
#include "scene/Node.h"

#include <algorithm>
#include <new>

namespace qf {

namespace {

// A starting capacity for both waiting lists, not a limit: a 51st entry makes the vector grow.
constexpr size_t kReservedPendingListeners = 50;

// The listener ids of the engine itself, whose listeners survive removeAllEventListeners.
const char* const kInternalListenerIDs[] = {
    "event_come_to_foreground",
    "event_come_to_background",
    "event_renderer_recreated",
};

} // namespace

EventDispatcher::EventDispatcher()
{
    _toAddedListeners.reserve(kReservedPendingListeners);
    _toRemovedListeners.reserve(kReservedPendingListeners);
    _internalCustomListenerIDs.insert(std::begin(kInternalListenerIDs), std::end(kInternalListenerIDs));
}

EventDispatcher::~EventDispatcher()
{
    // Without the internal ids, every listener goes; none is called from a dispatcher being destroyed.
    _internalCustomListenerIDs.clear();
    // Null cancellations make unregisterListener forget touches in progress instead of gathering
    // them, so there is nothing to deliver afterwards.
    removeAllListeners(nullptr);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        return;
    }
    // A second registration would make every event reach the listener twice.
    if (listener->isRegistered()) {
        log("addEventListenerWithSceneGraphPriority ERROR: the listener has been registered");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    // Node and priority have to be set before addEventListener: forceAddEventListener takes
    // priority 0 as the sign of a scene-graph listener and then uses the node without a null
    // check, and scriptKeeperOf picks the keeper by the node.
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    // Whether the listener is paused is decided by its node when it is inserted.
    listener->setPaused(false);
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int32_t fixedPriority)
{
    if (!listener) {
        return;
    }
    if (fixedPriority == 0) {
        log("addEventListenerWithFixedPriority ERROR: 0 is reserved for scene graph priority listeners");
        return;
    }
    if (listener->isRegistered()) {
        log("addEventListenerWithFixedPriority ERROR: the listener has been registered");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    // Clearing the node makes scriptKeeperOf choose the dispatcher, and keeps node-based searches
    // of the waiting list from matching this listener.
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setPaused(false);
    addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 puts the listener after the negative priorities and the scene-graph listeners.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

// Common end of both registration paths. The caller has already checked that the listener is
// unregistered, so one registration stands for exactly one retain and one script tie, which the
// removal paths undo.
void EventDispatcher::addEventListener(EventListener* listener)
{
    if (_inDispatch == 0) {
        forceAddEventListener(listener);
    } else {
        // The running dispatch may be walking the array this listener belongs to, and inserting
        // could move its elements.
        _toAddedListeners.push_back(listener);
    }
    listener->retain();
    keepScriptObjects(scriptKeeperOf(listener), listener, TieReason::Listener);
    listener->setDispatcher(this);
    listener->setRegistered(true);
}

Ref* EventDispatcher::scriptKeeperOf(EventListener* listener)
{
    // The answer depends on the node association of the moment, so tying and untying must both ask
    // while the association is the same.
    Node* node = listener->getAssociatedNode();
    return node ? static_cast<Ref*>(node) : this;
}

void EventDispatcher::unregisterListener(EventListener* listener, TouchCancellations* cancellations)
{
    // Looked up before the node is cleared below. Asked afterwards, a scene-graph listener would
    // give the dispatcher as keeper, and the tie held by its node would stay.
    Ref* keeper = scriptKeeperOf(listener);
    listener->setRegistered(false);
    listener->setDispatcher(nullptr);
    // A node no longer running has had its listeners' touches cancelled when it left, and may be
    // in its destructor: nothing of it is kept for a call.
    Node* node = listener->getAssociatedNode();
    if (cancellations && (!node || node->isRunning())) {
        takeTouchesInProgress(listener, cancellations);
    } else {
        forgetTouchesInProgress(listener);
    }
    if (node) {
        dissociateNodeAndEventListener(node, listener);
        listener->setAssociatedNode(nullptr);
    }
    untieScriptObjects(keeper, listener, TieReason::Listener);
}

// Inserts the listener at once, which is only right when no dispatch is walking the arrays.
// Sorting is left to the next dispatch through the dirty flag.
void EventDispatcher::forceAddEventListener(EventListener* listener)
{
    const EventListener::ListenerID& listenerID = listener->getListenerID();
    auto found = _listenerMap.find(listenerID);
    if (found == _listenerMap.end()) {
        found = _listenerMap.emplace(listenerID, std::make_unique<EventListenerVector>()).first;
    }
    found->second->push_back(listener);

    if (listener->getFixedPriority() == 0) {
        setDirty(listenerID, SCENE_GRAPH_PRIORITY);
        Node* node = listener->getAssociatedNode();
        associateNodeAndEventListener(node, listener);
        // A node that is not running must not hear events yet; resumeEventListenersForTarget
        // clears the pause.
        if (!node->isRunning()) {
            listener->setPaused(true);
        }
    } else {
        setDirty(listenerID, FIXED_PRIORITY);
    }
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener)
{
    std::unique_ptr<Listeners>& listeners = _nodeListenersMap[node];
    if (!listeners) {
        listeners = std::make_unique<Listeners>();
    }
    listeners->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener)
{
    const auto found = _nodeListenersMap.find(node);
    if (found == _nodeListenersMap.end()) {
        return;
    }
    Listeners& listeners = *found->second;
    const auto position = std::find(listeners.begin(), listeners.end(), listener);
    if (position != listeners.end()) {
        listeners.erase(position);
    }
    // Dropping the empty array keeps a node's key equal to having listeners, which setDirtyForNode
    // relies on, and leaves no key behind for a node that may be destroyed. The listeners
    // reference is dead after this erase.
    if (listeners.empty()) {
        _nodeListenersMap.erase(found);
    }
}

void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, uint8_t flag)
{
    // A new entry starts at 0 and flags add up: marking FIXED_PRIORITY (1) and then
    // SCENE_GRAPH_PRIORITY (2) gives 3, so both sorts stay pending.
    _priorityDirtyFlagMap[listenerID] |= flag;
}

bool EventDispatcher::isMarkedForRemoval(EventListener* listener) const
{
    return std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener) != _toRemovedListeners.end();
}

void EventDispatcher::markForRemoval(EventListener* listener)
{
    // One entry per listener, because the entry stands for the single reference to be given back
    // when the dispatch ends.
    if (!isMarkedForRemoval(listener)) {
        _toRemovedListeners.push_back(listener);
    }
}

// Tells whether the listener was in this array. The dispatcher's reference is not released here:
// removeListener does that outside a dispatch, and during one it is kept until the end.
bool EventDispatcher::removeListenerInArray(Listeners* listeners, EventListener* listener,
                                            TouchCancellations* cancellations)
{
    if (!listeners) {
        return false;
    }
    if (std::find(listeners->begin(), listeners->end(), listener) == listeners->end()) {
        return false;
    }
    unregisterListener(listener, cancellations);
    if (_inDispatch == 0) {
        // Untying may collect, and what a collection lets go of may change the listeners: the
        // position is looked for again.
        const auto position = std::find(listeners->begin(), listeners->end(), listener);
        if (position != listeners->end()) {
            listeners->erase(position);
        }
    } else {
        // The pointer stays in the array, so positions held by a running delivery remain valid.
        markForRemoval(listener);
    }
    return true;
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    // Callbacks run only after removal is complete, so one that adds or removes listeners meets
    // settled maps. The public methods below follow the same two steps.
    TouchCancellations cancellations;
    removeListener(listener, &cancellations);
    deliverCancellations(&cancellations);
}

void EventDispatcher::removeListener(EventListener* listener, TouchCancellations* cancellations)
{
    if (!listener) {
        return;
    }
    // A listener already taken out during this dispatch may have been added again since; only the
    // waiting registration is left to undo then.
    if (!isMarkedForRemoval(listener)) {
        bool found = false;
        for (auto entry = _listenerMap.begin(); entry != _listenerMap.end();) {
            EventListenerVector* listeners = entry->second.get();
            if (removeListenerInArray(listeners->getSceneGraphPriorityListeners(), listener, cancellations)) {
                found = true;
                setDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
            } else if (removeListenerInArray(listeners->getFixedPriorityListeners(), listener, cancellations)) {
                found = true;
                setDirty(listener->getListenerID(), FIXED_PRIORITY);
            }
            // During a dispatch the running delivery may still hold an emptied entry; the end of the
            // dispatch drops it.
            if (_inDispatch == 0 && listeners->empty()) {
                // Also discards the flag that setDirty has just set, since nothing is left to
                // sort. It comes before the map erase because entry->first dies with the entry.
                _priorityDirtyFlagMap.erase(entry->first);
                entry = _listenerMap.erase(entry);
            } else {
                ++entry;
            }
            if (found) {
                break;
            }
        }
        if (found) {
            // During a dispatch the array still holds the pointer, so the reference must last
            // until the marked listeners are taken out.
            if (_inDispatch == 0) {
                listener->release();
            }
            return;
        }
    }

    // Example: a callback removes a listener, adds it again and removes it again. The first
    // removal marked the array entry, the addition queued a second registration with its own
    // retain, and this removal drops only that one; the marked entry keeps its reference until the
    // dispatch ends.
    const auto waiting = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (waiting != _toAddedListeners.end()) {
        unregisterListener(listener, cancellations);
        _toAddedListeners.erase(waiting);
        listener->release();
    }
}

void EventDispatcher::removeListenersInArray(Listeners* listeners, TouchCancellations* cancellations)
{
    if (!listeners) {
        return;
    }
    // Outside a dispatch the index stays put, because erasing moves the next listener into its
    // place: three listeners are all removed at index 0. During a dispatch the array keeps its
    // size, so the index has to advance.
    for (size_t index = 0; index < listeners->size();) {
        EventListener* listener = (*listeners)[index];
        unregisterListener(listener, cancellations);
        if (_inDispatch == 0) {
            listeners->erase(listeners->begin() + static_cast<std::ptrdiff_t>(index));
            listener->release();
        } else {
            // Taken out at the end of the outermost dispatch, whichever id that dispatch was for.
            markForRemoval(listener);
            ++index;
        }
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName)
{
    TouchCancellations cancellations;
    removeListenersOf(customEventName, &cancellations);
    deliverCancellations(&cancellations);
}

// Works for any listener id, not only custom event names; removeEventListenersForType and
// removeAllListeners rely on this.
void EventDispatcher::removeListenersOf(const std::string& customEventName, TouchCancellations* cancellations)
{
    const auto found = _listenerMap.find(customEventName);
    if (found != _listenerMap.end()) {
        EventListenerVector* listeners = found->second.get();
        removeListenersInArray(listeners->getSceneGraphPriorityListeners(), cancellations);
        removeListenersInArray(listeners->getFixedPriorityListeners(), cancellations);
        _priorityDirtyFlagMap.erase(customEventName);
        if (_inDispatch == 0) {
            _listenerMap.erase(found);
        }
    }

    // Waiting listeners are in no array that a delivery could be walking, so they are erased and
    // released at once even during a dispatch.
    for (auto waiting = _toAddedListeners.begin(); waiting != _toAddedListeners.end();) {
        EventListener* listener = *waiting;
        if (listener->getListenerID() == customEventName) {
            unregisterListener(listener, cancellations);
            waiting = _toAddedListeners.erase(waiting);
            listener->release();
        } else {
            ++waiting;
        }
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    TouchCancellations cancellations;
    removeListenersFor(target, recursive, &cancellations);
    deliverCancellations(&cancellations);
}

void EventDispatcher::removeListenersFor(Node* target, bool recursive, TouchCancellations* cancellations)
{
    if (!target) {
        return;
    }
    // Both containers are keyed by the bare node pointer, so the entries must go before the node
    // can be destroyed.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);

    const auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        // Each removal shrinks the node's array (and drops it when empty), so walk a copy.
        const Listeners listeners = *found->second;
        for (EventListener* listener : listeners) {
            removeListener(listener, cancellations);
        }
    }

    // Listeners added during the running dispatch are not in _nodeListenersMap yet, so they are
    // found by their associated node.
    for (auto waiting = _toAddedListeners.begin(); waiting != _toAddedListeners.end();) {
        EventListener* listener = *waiting;
        if (listener->getAssociatedNode() == target) {
            unregisterListener(listener, cancellations);
            waiting = _toAddedListeners.erase(waiting);
            listener->release();
        } else {
            ++waiting;
        }
    }

    if (recursive) {
        // Descendants share the same cancellations list, so no touch callback runs until the whole
        // subtree has been walked.
        for (Node* child : target->getChildren()) {
            removeListenersFor(child, true, cancellations);
        }
    }
}

void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType)
{
    // Holds pointers to the id strings instead of copies. A type without a row falls through the
    // loop and nothing is removed.
    static const std::pair<EventListener::Type, const std::string*> kListenerIDs[] = {
        {EventListener::Type::TOUCH_ONE_BY_ONE, &EventListenerTouchOneByOne::LISTENER_ID},
        {EventListener::Type::TOUCH_ALL_AT_ONCE, &EventListenerTouchAllAtOnce::LISTENER_ID},
        {EventListener::Type::KEYBOARD, &EventListenerKeyboard::LISTENER_ID},
        {EventListener::Type::MOUSE, &EventListenerMouse::LISTENER_ID},
        {EventListener::Type::ACCELERATION, &EventListenerAcceleration::LISTENER_ID},
    };
    for (const auto& entry : kListenerIDs) {
        if (entry.first == listenerType) {
            removeCustomEventListeners(*entry.second);
            return;
        }
    }
}

void EventDispatcher::removeAllEventListeners()
{
    TouchCancellations cancellations;
    removeAllListeners(&cancellations);
    deliverCancellations(&cancellations);
}

void EventDispatcher::removeAllListeners(TouchCancellations* cancellations)
{
    // Ids are collected first because removeListenersOf erases map entries, which would break the
    // loop over the map. The copies also keep the id passed to it valid after its entry is gone,
    // and the set merges an id found both in the map and among the waiting listeners.
    std::set<EventListener::ListenerID> removedIDs;
    bool keepsInternalListeners = false;
    for (const auto& entry : _listenerMap) {
        if (_internalCustomListenerIDs.count(entry.first) != 0) {
            keepsInternalListeners = true;
        } else {
            removedIDs.insert(entry.first);
        }
    }
    // Listeners still waiting to be inserted may be filed under ids that have no entry yet.
    for (EventListener* listener : _toAddedListeners) {
        if (_internalCustomListenerIDs.count(listener->getListenerID()) == 0) {
            removedIDs.insert(listener->getListenerID());
        }
    }
    for (const EventListener::ListenerID& listenerID : removedIDs) {
        removeListenersOf(listenerID, cancellations);
    }
    if (!keepsInternalListeners && _inDispatch == 0) {
        _listenerMap.clear();
    }
}

void EventDispatcher::setEnabled(bool isEnabled)
{
    // Read before the flag is overwritten, so only the change from enabled to disabled cancels
    // touches; a repeated setEnabled(false) does nothing more. The callbacks already see the
    // dispatcher as disabled.
    const bool disabled = _isEnabled && !isEnabled;
    _isEnabled = isEnabled;
    if (disabled) {
        TouchCancellations cancellations;
        takeAllTouchesInProgress(&cancellations);
        deliverCancellations(&cancellations);
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    TouchCancellations cancellations;
    pauseListenersOf(target, recursive, &cancellations);
    deliverCancellations(&cancellations);
}

void EventDispatcher::pauseListenersOf(Node* target, bool recursive, TouchCancellations* cancellations)
{
    if (!target) {
        return;
    }
    const auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        for (EventListener* listener : *found->second) {
            // Touches are only gathered here. A cancel callback may remove listeners, which would
            // change the array this loop is walking.
            takeTouchesInProgress(listener, cancellations);
            listener->setPaused(true);
        }
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) {
            listener->setPaused(true);
        }
    }
    if (recursive) {
        for (Node* child : target->getChildren()) {
            pauseListenersOf(child, true, cancellations);
        }
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) {
        return;
    }
    const auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        for (EventListener* listener : *found->second) {
            listener->setPaused(false);
        }
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) {
            listener->setPaused(false);
        }
    }
    // Marks descendants too, even when only this node's listeners are resumed. In a recursive call
    // the children are marked repeatedly, which the set absorbs.
    setDirtyForNode(target);
    if (recursive) {
        for (Node* child : target->getChildren()) {
            resumeEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::setPriority(EventListener* listener, int32_t fixedPriority)
{
    if (!listener) {
        return;
    }
    // Only inserted fixed-priority listeners are found; for others the call changes nothing. The
    // array is not reordered here but flagged for the next sort, so a delivery walking it keeps
    // its order.
    for (const auto& entry : _listenerMap) {
        Listeners* fixedListeners = entry.second->getFixedPriorityListeners();
        if (!fixedListeners) {
            continue;
        }
        if (std::find(fixedListeners->begin(), fixedListeners->end(), listener) == fixedListeners->end()) {
            continue;
        }
        if (listener->getFixedPriority() != fixedPriority) {
            listener->setFixedPriority(fixedPriority);
            setDirty(listener->getListenerID(), FIXED_PRIORITY);
        }
        return;
    }
}

void EventDispatcher::setDirtyForNode(Node* node)
{
    if (!node) {
        return;
    }
    // Only nodes that have listeners need recording, but the walk goes on through those without,
    // since their descendants may have some.
    if (_nodeListenersMap.count(node) != 0) {
        _dirtyNodes.insert(node);
    }
    for (Node* child : node->getChildren()) {
        setDirtyForNode(child);
    }
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const
{
    const EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners || listeners->empty()) {
        return false;
    }
    for (EventListener* removed : _toRemovedListeners) {
        for (const Listeners* array :
             {listeners->getSceneGraphPriorityListeners(), listeners->getFixedPriorityListeners()}) {
            if (array && std::find(array->begin(), array->end(), removed) != array->end()) {
                return false;
            }
        }
    }
    return true;
}

void EventDispatcher::setBeforeDispatchHook(Event::Type eventType, DispatchHook hook)
{
    // The conversion to an unsigned index lets one comparison reject both ends: -1 becomes a huge
    // value and 7 is not below kEventTypeCount, so neither writes outside the array.
    const auto index = static_cast<size_t>(static_cast<int32_t>(eventType));
    if (index < kEventTypeCount) {
        _beforeDispatchHooks[index] = hook;
    }
}

void EventDispatcher::setAfterDispatchHook(Event::Type eventType, DispatchHook hook)
{
    const auto index = static_cast<size_t>(static_cast<int32_t>(eventType));
    if (index < kEventTypeCount) {
        _afterDispatchHooks[index] = hook;
    }
}

EventListenerVector* EventDispatcher::getListeners(const EventListener::ListenerID& listenerID) const
{
    // Uses find so that asking about an unknown id creates no entry. The map keeps ownership, and
    // the pointer is valid only until that entry is erased.
    const auto found = _listenerMap.find(listenerID);
    return found == _listenerMap.end() ? nullptr : found->second.get();
}

} // namespace qf
