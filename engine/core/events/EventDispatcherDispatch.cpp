// Delivery, ordering and the end-of-dispatch clean-up of EventDispatcher.
#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerAcceleration.h"
#include "core/events/EventListenerFocus.h"
#include "core/events/EventListenerKeyboard.h"
#include "core/events/EventListenerMouse.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventListenerVector.h"
#include "core/events/EventTouch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Keeps the depth right however the dispatch is left.
class DispatchDepth {
public:
    // Binds to the caller's counter by reference, so the counter must outlive this object. In
    // dispatchEvent the count is 1 during an outermost dispatch and 2 during one started from a
    // listener's callback, and updateListeners goes by that difference.
    explicit DispatchDepth(int32_t& depth)
        : _depth(depth)
    {
        ++_depth;
    }
    ~DispatchDepth() { --_depth; }
    // A copy would lower the same counter a second time when destroyed.
    DispatchDepth(const DispatchDepth&) = delete;
    DispatchDepth& operator=(const DispatchDepth&) = delete;

private:
    int32_t& _depth;
};

// Returns a reference rather than a copy; for a custom event it points into the event itself and
// is good only as long as the event lives. Touch events end in the default case, because
// dispatchTouchEvent looks up their two ids itself.
const EventListener::ListenerID& listenerIDForEvent(Event* event)
{
    // Static, so the returned reference outlives the call.
    static const EventListener::ListenerID kNoListenerID;
    switch (event->getType()) {
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE:
        return EventListenerMouse::LISTENER_ID;
    case Event::Type::FOCUS:
        return EventListenerFocus::LISTENER_ID;
    case Event::Type::CUSTOM:
        // Scripts can build a bare event of the custom type; it has no name to match.
        if (auto* customEvent = dynamic_cast<EventCustom*>(event)) {
            return customEvent->getEventName();
        }
        return kNoListenerID;
    default:
        return kNoListenerID;
    }
}

bool isGestureEvent(const Event* event)
{
    return event->getType() == Event::Type::TOUCH || event->getType() == Event::Type::MOUSE;
}

// Asked again right before each listener is called, so one that an earlier callback disabled,
// paused or removed is skipped although it still sits in the array.
bool isDeliverable(const EventListener* listener)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

} // namespace

// Orders NaN before every number and treats two NaNs as equal. Plain a < b would make NaN
// equivalent to every value, which breaks the strict weak ordering an ordered container needs.
// Keys 2, NaN and -1 come out as NaN, -1, 2.
bool EventDispatcher::GlobalZOrderLess::operator()(float a, float b) const
{
    if (std::isnan(a)) {
        return !std::isnan(b);
    }
    return !std::isnan(b) && a < b;
}

void EventDispatcher::runHook(const std::array<DispatchHook, kEventTypeCount>& hooks, Event* event)
{
    // The type's numeric value is the position in the hook array. A negative value turns into a
    // huge size_t, so the one bound check below rejects values off either end.
    const auto index = static_cast<size_t>(static_cast<int32_t>(event->getType()));
    if (index < kEventTypeCount && hooks[index]) {
        hooks[index](event);
    }
}

// Takes the event through a fixed order: before hook, dirty nodes turned into dirty listener
// lists, sort, delivery, clean-up of the listener lists, after hook. It may be entered again from
// a listener's callback, and the clean-up is then left to the outermost call. A null event is
// ignored.
void EventDispatcher::dispatchEvent(Event* event)
{
    if (!event) {
        return;
    }
    if (!_isEnabled) {
        // No listener hears it; the hooks of a gesture's events still see it, so what they keep for
        // the gesture (a touch from its began, a held mouse button) is let go at its end whenever the
        // dispatcher was switched.
        if (isGestureEvent(event)) {
            runHook(_beforeDispatchHooks, event);
            runHook(_afterDispatchHooks, event);
        }
        return;
    }
    // Runs before the depth is raised, so an event dispatched from inside this hook does not count
    // as nested in this one.
    runHook(_beforeDispatchHooks, event);
    // Has to come before the sorting below, which looks only at the dirty flags and knows nothing
    // of changed nodes.
    updateDirtyFlagForSceneGraph();
    DispatchDepth depth(_inDispatch);
    // An event names a current target only while its listeners are called; a dispatch of the same
    // event from inside one of them gives the outer listener's back.
    const WeakLink<Node> outerTarget(event->getCurrentTarget());

    if (event->getType() == Event::Type::TOUCH) {
        // An event of the touch type that is not an EventTouch has no touches to deliver; it
        // reaches no listener, but the clean-up still runs.
        if (auto* touchEvent = dynamic_cast<EventTouch*>(event)) {
            dispatchTouchEvent(touchEvent);
        }
        updateListeners(event);
    } else {
        const EventListener::ListenerID& listenerID = listenerIDForEvent(event);
        if (EventListenerVector* listeners = getListeners(listenerID)) {
            sortEventListeners(listenerID);
            dispatchEventToListeners(listeners, [event](EventListener* listener) {
                // The node lives while its listener is called, whatever the callback lets go of.
                const RefPtr<Node> target(listener->getAssociatedNode());
                event->setCurrentTarget(target.get());
                // Touch listeners have no generic callback; a custom event named like their id
                // reaches them with nothing to call.
                if (listener->_onEvent) {
                    listener->_onEvent(event);
                }
                // True ends the pass, so a stopped event does not reach the listeners later in the
                // order.
                return event->isStopped();
            });
            updateListeners(event);
        }
    }
    event->setCurrentTarget(outerTarget);
    // The depth is still raised here, so an event dispatched from an after hook counts as nested
    // and leaves the clean-up alone.
    runHook(_afterDispatchHooks, event);
}

// Delivers the event before returning and then gives up the reference it was created with, so a
// listener that wants the event later must retain it. The user data pointer is passed on as given
// and not freed here. When the event cannot be allocated, nothing is dispatched.
void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData)
{
    auto* event = new (std::nothrow) EventCustom(eventName);
    if (!event) {
        return;
    }
    // The destructor does the release, so it also happens when a callback throws.
    struct ReleaseOnExit {
        Ref* object;
        ~ReleaseOnExit() { object->release(); }
    } releaseOnExit{event};
    event->setUserData(optionalUserData);
    dispatchEvent(event);
}

// Offers the event in three stretches: fixed priorities below 0, scene-graph listeners, then fixed
// priorities from 0 up. With fixed priorities -5, -1 and 3 and two scene-graph listeners the order
// is -5, -1, both scene-graph listeners, 3. The first true from onEvent ends all three.
void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners,
                                               const std::function<bool(EventListener*)>& onEvent)
{
    // Arrays are only re-ordered (by nested dispatches), never shrunk or freed while a dispatch
    // runs, so positions are re-checked against the current size at every step.
    Listeners* fixedListeners = listeners->getFixedPriorityListeners();
    Listeners* sceneGraphListeners = listeners->getSceneGraphPriorityListeners();
    // True to stop: the listener took the event, or a callback disabled the whole dispatcher.
    auto offer = [this, &onEvent](EventListener* listener) {
        // A listener that cannot be called yields false, so the pass moves on to the next one.
        return !_isEnabled || (isDeliverable(listener) && onEvent(listener));
    };

    size_t fixedIndex = 0;
    if (fixedListeners) {
        // The split point is set by sortEventListenersOfFixedPriority, so the list has to be
        // sorted before it is walked here.
        const size_t negativeCount = listeners->getFirstNonNegativeIndex();
        for (; fixedIndex < negativeCount && fixedIndex < fixedListeners->size(); ++fixedIndex) {
            EventListener* listener = (*fixedListeners)[fixedIndex];
            if (offer(listener)) {
                return;
            }
        }
    }
    if (sceneGraphListeners) {
        for (size_t index = 0; index < sceneGraphListeners->size(); ++index) {
            EventListener* listener = (*sceneGraphListeners)[index];
            if (offer(listener)) {
                return;
            }
        }
    }
    // Goes on from the position where the first loop stopped, which is the first priority of 0 or
    // more.
    if (fixedListeners) {
        for (; fixedIndex < fixedListeners->size(); ++fixedIndex) {
            EventListener* listener = (*fixedListeners)[fixedIndex];
            if (offer(listener)) {
                return;
            }
        }
    }
}

// Delivers in two rounds. One-by-one listeners are offered each touch separately and hear its
// later events only if they claimed it at BEGAN. All-at-once listeners then get the remaining
// touches in one call. If A and B begin and a swallowing listener claims just A, the one-by-one
// listeners after it are offered only B, and so are the all-at-once ones.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    const EventListener::ListenerID& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
    const EventListener::ListenerID& allAtOnceID = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortEventListeners(oneByOneID);
    sortEventListeners(allAtOnceID);
    EventListenerVector* oneByOneListeners = getListeners(oneByOneID);
    EventListenerVector* allAtOnceListeners = getListeners(allAtOnceID);
    if (!oneByOneListeners && !allAtOnceListeners) {
        return;
    }

    // Read once, so a callback that changes the event's code cannot switch the handling halfway
    // through.
    const EventTouch::EventCode eventCode = event->getEventCode();
    // A callback may refill the event's touches; deliver the ones the event had at the start.
    const std::vector<Touch*> originalTouches = event->getTouches();
    // Swallowed touches are taken out of this copy; originalTouches stays whole for the loop below
    // and for forgetEndedTouches at the end.
    std::vector<Touch*> remainingTouches = originalTouches;
    // Without all-at-once listeners there is no second round to keep a swallowed touch from, so
    // the bookkeeping is skipped.
    const bool needsRemainingTouches = oneByOneListeners && allAtOnceListeners;

    if (oneByOneListeners) {
        // Each touch gets its own pass from the first listener on; a true result ends the pass for
        // that touch only.
        for (Touch* touch : originalTouches) {
            dispatchEventToListeners(oneByOneListeners, [&](EventListener* base) {
                // Any listener can be filed under a touch id through addCustomEventListener.
                if (!base->isRegistered() || base->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) {
                    return false;
                }
                // The cast is valid only because of the type check above; being filed under this
                // id proves nothing about the type.
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                const RefPtr<Node> target(listener->getAssociatedNode());
                event->setCurrentTarget(target.get());

                bool isClaimed = false;
                // Refers to the listener's own list, which lasts from one event to the next:
                // filled at BEGAN, searched at MOVED, reduced at ENDED and CANCELLED. A callback
                // that disables the listener can empty it, so no iterator into it may be kept
                // across a callback.
                std::vector<Touch*>& claimedTouches = listener->_claimedTouches;
                if (eventCode == EventTouch::EventCode::BEGAN) {
                    // One that disabled or removed itself (or the dispatcher) in its callback would
                    // never hear the touch end: it claims nothing.
                    if (listener->onTouchBegan && listener->onTouchBegan(touch, event) && isDeliverable(listener)
                        && _isEnabled) {
                        claimedTouches.push_back(touch);
                        isClaimed = true;
                    }
                } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
                    // A claim lasts for the whole gesture, so a swallowing listener keeps the
                    // touch's later events from those behind it as well as its beginning.
                    isClaimed = true;
                    switch (eventCode) {
                    case EventTouch::EventCode::MOVED:
                        if (listener->onTouchMoved) {
                            listener->onTouchMoved(touch, event);
                        }
                        break;
                    case EventTouch::EventCode::ENDED:
                    case EventTouch::EventCode::CANCELLED: {
                        // No longer claimed once its end is heard: a pause or removal from inside
                        // the callback cancels nothing more.
                        claimedTouches.erase(std::find(claimedTouches.begin(), claimedTouches.end(), touch));
                        const auto& callback = eventCode == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                                                         : listener->onTouchCancelled;
                        if (callback) {
                            callback(touch, event);
                        }
                        // A listener removed during its own end callback no longer swallows, so
                        // the end goes on to the listeners after it.
                        isClaimed = listener->isRegistered();
                        break;
                    }
                    default:
                        isClaimed = false;
                        break;
                    }
                }

                // The swallow setting is read after the callback, so a change made there already
                // applies to this touch.
                if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (needsRemainingTouches) {
                        const auto position = std::find(remainingTouches.begin(), remainingTouches.end(), touch);
                        if (position != remainingTouches.end()) {
                            remainingTouches.erase(position);
                        }
                    }
                    return true;
                }
                // In this round a stop ends only the current touch's pass. The flag is cleared so
                // that the next touch and the all-at-once listeners still get their turn; unlike a
                // swallowed touch, a stopped one stays in remainingTouches.
                if (event->isStopped()) {
                    event->clearStopped();
                    return true;
                }
                return false;
            });
        }
    }

    if (allAtOnceListeners && !remainingTouches.empty()) {
        dispatchEventToListeners(allAtOnceListeners, [&](EventListener* base) {
            if (!base->isRegistered() || base->getType() != EventListener::Type::TOUCH_ALL_AT_ONCE) {
                return false;
            }
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            // Updates the touches the listener follows as well as filtering them, and does so
            // before the callback. A listener that disables itself in onTouchesBegan therefore has
            // the new touches cancelled, while one that does so in onTouchesEnded is not told
            // again about those that ended.
            const std::vector<Touch*> heard = touchesHeardBy(listener, remainingTouches, eventCode);
            if (heard.empty()) {
                return false;
            }
            const RefPtr<Node> target(listener->getAssociatedNode());
            event->setCurrentTarget(target.get());
            // Points at the listener's own function instead of copying it, and stays null for an
            // event code the switch does not name.
            const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (eventCode) {
            case EventTouch::EventCode::BEGAN:
                callback = &listener->onTouchesBegan;
                break;
            case EventTouch::EventCode::MOVED:
                callback = &listener->onTouchesMoved;
                break;
            case EventTouch::EventCode::ENDED:
                callback = &listener->onTouchesEnded;
                break;
            case EventTouch::EventCode::CANCELLED:
                callback = &listener->onTouchesCancelled;
                break;
            }
            if (callback && *callback) {
                (*callback)(heard, event);
            }
            // Here a stop ends the round for the listeners that are left, and the flag stays set.
            return event->isStopped();
        });
    }

    // Works from originalTouches, because a listener may still hold a touch whose end it never
    // heard. If two listeners claimed a touch and the first stops the event at ENDED, the second
    // is not called and would keep the pointer.
    if (eventCode == EventTouch::EventCode::ENDED || eventCode == EventTouch::EventCode::CANCELLED) {
        forgetEndedTouches(originalTouches);
    }
}

// Marks the listener id of every listener attached to a changed node for a scene-graph sort. The
// nodes serve only as map keys and are not dereferenced here.
void EventDispatcher::updateDirtyFlagForSceneGraph()
{
    for (Node* node : _dirtyNodes) {
        const auto found = _nodeListenersMap.find(node);
        if (found == _nodeListenersMap.end()) {
            continue;
        }
        for (EventListener* listener : *found->second) {
            setDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
        }
    }
    _dirtyNodes.clear();
}

// Sorts the arrays of one id, and only those its flags mark, so an unchanged id costs one lookup.
// The flags are bits: both can be set at once, and each stands for its own array.
void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID)
{
    const auto flags = _priorityDirtyFlagMap.find(listenerID);
    if (flags == _priorityDirtyFlagMap.end() || flags->second == NONE) {
        return;
    }
    const uint8_t dirtyFlag = flags->second;
    // Cleared before the sorting starts, so a mark set while it runs is kept for the next
    // dispatch.
    flags->second = NONE;

    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) {
        return;
    }
    if (dirtyFlag & FIXED_PRIORITY) {
        sortEventListenersOfFixedPriority(listeners);
    }
    if (dirtyFlag & SCENE_GRAPH_PRIORITY) {
        if (Scene* runningScene = getRunningScene()) {
            sortEventListenersOfSceneGraphPriority(listeners, runningScene);
        } else {
            // Sorted once a scene runs; until then the previous order stands.
            _priorityDirtyFlagMap[listenerID] = SCENE_GRAPH_PRIORITY;
        }
    }
}

// Sorts ascending and records where the non-negative priorities begin. Priorities 3, -2, 0, -7
// become -7, -2, 0, 3 with a split index of 2. When all are negative the index equals the size,
// and the whole array comes before the scene-graph listeners. Equal priorities have no guaranteed
// order among themselves.
void EventDispatcher::sortEventListenersOfFixedPriority(EventListenerVector* listeners)
{
    Listeners* fixedListeners = listeners->getFixedPriorityListeners();
    if (!fixedListeners) {
        return;
    }
    std::sort(fixedListeners->begin(), fixedListeners->end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    const auto firstNonNegative = std::find_if(fixedListeners->begin(), fixedListeners->end(),
                                               [](const EventListener* listener) {
                                                   return listener->getFixedPriority() >= 0;
                                               });
    listeners->setFirstNonNegativeIndex(static_cast<size_t>(firstNonNegative - fixedListeners->begin()));
}

// Ranks the nodes of the tree afresh through visitTarget, then sorts by descending rank, so the
// listener whose node was numbered last hears the event first.
void EventDispatcher::sortEventListenersOfSceneGraphPriority(EventListenerVector* listeners, Node* rootNode)
{
    Listeners* sceneGraphListeners = listeners->getSceneGraphPriorityListeners();
    if (!sceneGraphListeners) {
        return;
    }
    // The first node gets rank 1, which leaves 0 free for nodes missing from the map.
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    visitTarget(rootNode, true);

    // Nodes outside the running scene rank 0: their listeners come last.
    auto priorityOf = [this](const EventListener* listener) {
        const auto found = _nodePriorityMap.find(listener->getAssociatedNode());
        return found == _nodePriorityMap.end() ? 0 : found->second;
    };
    std::sort(sceneGraphListeners->begin(), sceneGraphListeners->end(),
              [&priorityOf](const EventListener* a, const EventListener* b) { return priorityOf(a) > priorityOf(b); });
}

// Visits children of negative local z, then the node, then the other children, and files nodes
// with listeners by global z. Take P with children A (local z -1) and B (local z 0), all with
// listeners. At equal global z the ranks are A 1, P 2, B 3. If only A's global z is raised, they
// become P 1, B 2, A 3.
void EventDispatcher::visitTarget(Node* node, bool isRootNode)
{
    // The first loop stops at the first child that is not negative, so the children have to be in
    // local z order by now.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    const size_t childCount = children.size();
    size_t index = 0;
    for (; index < childCount; ++index) {
        Node* child = children.at(index);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        visitTarget(child, false);
    }
    if (_nodeListenersMap.count(node) != 0) {
        _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    }
    for (; index < childCount; ++index) {
        visitTarget(children.at(index), false);
    }

    // Numbering waits until the whole tree is collected, because a node found late may have the
    // lowest global z.
    if (isRootNode) {
        for (const auto& bucket : _globalZOrderNodeMap) {
            for (Node* drawnNode : bucket.second) {
                _nodePriorityMap[drawnNode] = ++_nodePriorityIndex;
            }
        }
        // Left filled, it would have the next sort number these nodes again, including any
        // destroyed in the meantime.
        _globalZOrderNodeMap.clear();
    }
}

// Applies the changes held back during delivery, and only at depth 1, since an outer dispatch may
// still be walking the arrays. It purges the ids of this event, drops empty lists of any id, adds
// the waiting listeners and finally handles the removals still queued.
void EventDispatcher::updateListeners(Event* event)
{
    if (_inDispatch > 1) {
        return;
    }
    if (event->getType() == Event::Type::TOUCH) {
        onUpdateListeners(EventListenerTouchOneByOne::LISTENER_ID);
        onUpdateListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        onUpdateListeners(listenerIDForEvent(event));
    }

    for (auto entry = _listenerMap.begin(); entry != _listenerMap.end();) {
        if (entry->second->empty()) {
            // Goes first, because its key is read from the map entry that the next line destroys.
            _priorityDirtyFlagMap.erase(entry->first);
            entry = _listenerMap.erase(entry);
        } else {
            ++entry;
        }
    }

    if (!_toAddedListeners.empty()) {
        for (EventListener* listener : _toAddedListeners) {
            forceAddEventListener(listener);
        }
        _toAddedListeners.clear();
    }
    if (!_toRemovedListeners.empty()) {
        cleanToRemovedListeners();
    }
}

// Takes unregistered listeners out of both arrays of this id and releases the reference that went
// with each place.
void EventDispatcher::onUpdateListeners(const EventListener::ListenerID& listenerID)
{
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) {
        return;
    }
    auto purge = [this](Listeners* array) {
        if (!array) {
            return;
        }
        for (auto position = array->begin(); position != array->end();) {
            EventListener* listener = *position;
            if (listener->isRegistered()) {
                ++position;
                continue;
            }
            position = array->erase(position);
            // Struck from the removal queue as well; otherwise cleanToRemovedListeners would
            // release the same listener once more.
            const auto removed = std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener);
            if (removed != _toRemovedListeners.end()) {
                _toRemovedListeners.erase(removed);
            }
            // Comes last because it may destroy the listener.
            listener->release();
        }
    };
    purge(listeners->getSceneGraphPriorityListeners());
    purge(listeners->getFixedPriorityListeners());

    if (listeners->getSceneGraphPriorityListeners() && listeners->getSceneGraphPriorityListeners()->empty()) {
        listeners->clearSceneGraphListeners();
    }
    if (listeners->getFixedPriorityListeners() && listeners->getFixedPriorityListeners()->empty()) {
        listeners->clearFixedListeners();
    }
}

// Handles the queued removals that the purge did not reach, such as a listener of another id
// removed during this event's callbacks.
void EventDispatcher::cleanToRemovedListeners()
{
    Listeners removedListeners;
    // The loop works on a swapped-out list, so a removal queued meanwhile lands in
    // _toRemovedListeners without disturbing it.
    removedListeners.swap(_toRemovedListeners);
    for (EventListener* listener : removedListeners) {
        EventListenerVector* listeners = getListeners(listener->getListenerID());
        int references = 0;
        if (listeners) {
            auto eraseFrom = [&references, listener](Listeners* array) {
                if (!array) {
                    return;
                }
                const auto position = std::find(array->begin(), array->end(), listener);
                if (position != array->end()) {
                    array->erase(position);
                    // Only counted here; a release at this point could destroy the listener while
                    // the second array is still to be searched for it.
                    ++references;
                }
            };
            eraseFrom(listeners->getSceneGraphPriorityListeners());
            eraseFrom(listeners->getFixedPriorityListeners());
            if (listeners->getSceneGraphPriorityListeners() && listeners->getSceneGraphPriorityListeners()->empty()) {
                listeners->clearSceneGraphListeners();
            }
            if (listeners->getFixedPriorityListeners() && listeners->getFixedPriorityListeners()->empty()) {
                listeners->clearFixedListeners();
            }
        }
        // One reference per array the listener sat in, and one when it sat in none.
        for (int count = std::max(references, 1); count > 0; --count) {
            listener->release();
        }
    }
    removedListeners.clear();
    // Hands the emptied storage back for reuse, unless new removals were queued in the meantime,
    // which the swap would discard.
    if (_toRemovedListeners.empty()) {
        _toRemovedListeners.swap(removedListeners);
    }
}

// A source function, once set, has the final word even when it returns null; the Director is asked
// only when there is none.
Scene* EventDispatcher::getRunningScene() const
{
    if (_runningSceneSource) {
        return _runningSceneSource();
    }
    Director* director = Director::getInstance();
    return director ? director->getRunningScene() : nullptr;
}

} // namespace qf
