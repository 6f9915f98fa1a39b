#pragma once

#include "core/base/Ref.h"
#include "core/events/Event.h"
#include "core/events/EventListener.h"
#include "core/events/EventTouch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qf {

class EventCustom;
class EventListenerCustom;
class EventListenerTouchAllAtOnce;
class EventListenerVector;
class Node;
class Scene;
class Touch;

// Keeps the registered listeners by listener id and delivers each dispatched event to the listeners
// of its id: fixed priorities below zero first (lowest first), then the scene-graph listeners with
// the node drawn on top first, then fixed priorities above zero.
//
// Holds one reference to every listener it keeps; nodes are retained only while one of their
// listeners is called (they remove their listeners when cleaned up or destroyed). While registered,
// a listener's script object is tied to its node's script object (scene-graph listeners) or to this
// dispatcher's (fixed priority). Main thread only. Callbacks may add and remove listeners and
// dispatch further events: during a dispatch additions wait and removals only mark listeners
// unregistered; both take effect when the outermost dispatch ends.
class EventDispatcher : public Ref {
public:
    using DispatchHook = void (*)(Event*);
    // Yields the root of the drawn tree that orders scene-graph listeners, or null when none runs.
    using RunningSceneSource = std::function<Scene*()>;

    // Disabled until setEnabled(true).
    EventDispatcher();
    ~EventDispatcher() override;

    // Orders the listener by the node's place in the drawn tree; paused while the node is not running.
    // A listener already registered is refused with an error line.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Lower priorities are asked first; 0 is reserved for scene-graph listeners and refused, as is a
    // listener already registered.
    void addEventListenerWithFixedPriority(EventListener* listener, int32_t fixedPriority);
    // Registers a custom listener at fixed priority 1. Returns it autoreleased (the dispatcher keeps
    // its own reference); without a callback it is returned unregistered.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& customEventName);
    // Types 1 to 5 (the touch, keyboard, mouse and acceleration kinds); others do nothing.
    void removeEventListenersForType(EventListener::Type listenerType);
    // Keeps the listeners of the engine's internal ids (foreground, background, renderer recreated).
    void removeAllEventListeners();

    // A touch listener that stops hearing its touches in progress while they go on hears them
    // cancelled at once (onTouchCancelled for each claimed touch, onTouchesCancelled with the touches
    // an all-at-once listener heard begin), then nothing more of them: when it is paused, disabled or
    // removed (its node's removal pauses it first), or when the whole dispatcher is disabled.
    // Listeners of a node no longer running, and those of a dispatcher being destroyed, forget them.
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    // Only for fixed-priority listeners.
    void setPriority(EventListener* listener, int32_t fixedPriority);
    // Re-sorts the scene-graph listeners of the node and its descendants at the next dispatch.
    void setDirtyForNode(Node* node);

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);
    // False for an id whose every remaining listener is waiting to be removed.
    bool hasEventListener(const EventListener::ListenerID& listenerID) const;

    // While disabled no listener hears anything, and disabling cancels every touch in progress (see
    // above); the hooks of touch and mouse events still see them, so that what they keep for a
    // gesture (a touch from its began to its end) is let go whenever it ends. Disabled from inside a
    // callback, the running dispatch stops there.
    void setEnabled(bool isEnabled);
    bool isEnabled() const { return _isEnabled; }

    // Run before and after every dispatch of one event type (null clears), for touch and mouse
    // events also while disabled; types outside the event type table have no hooks.
    void setBeforeDispatchHook(Event::Type eventType, DispatchHook hook);
    void setAfterDispatchHook(Event::Type eventType, DispatchHook hook);

    // Replaces where the running scene comes from (the director's by default).
    void setRunningSceneSource(RunningSceneSource source) { _runningSceneSource = std::move(source); }

private:
    friend class EventListener;

    using Listeners = std::vector<EventListener*>;

    enum DirtyFlag : uint8_t {
        NONE = 0,
        FIXED_PRIORITY = 1 << 0,
        SCENE_GRAPH_PRIORITY = 1 << 1,
    };

    static constexpr size_t kEventTypeCount = 7;

    // A listener's touches to cancel once the dispatcher's state is settled; the record holds the
    // listener and its node until its callbacks ran.
    struct TouchCancellation {
        EventListener* listener;
        Node* node;
        std::vector<Touch*> touches;
    };
    using TouchCancellations = std::vector<TouchCancellation>;

    // Registration, removal and bookkeeping (EventDispatcher.cpp).
    void addEventListener(EventListener* listener);
    void forceAddEventListener(EventListener* listener);
    void associateNodeAndEventListener(Node* node, EventListener* listener);
    void dissociateNodeAndEventListener(Node* node, EventListener* listener);
    // The listener's script object lives as long as its keeper's: its node's for a scene-graph
    // listener, so that a node whose listener's callbacks name it can still be collected (a keep by
    // this dispatcher would reach it from the director's rooted object); this dispatcher's otherwise.
    Ref* scriptKeeperOf(EventListener* listener);
    // Marks the listener unregistered, parts it from its node and lets its keeper's tie go; the
    // dispatcher's reference is given back by the caller, at once or when the dispatch ends. Its
    // touches in progress go to cancellations (forgotten when null).
    void unregisterListener(EventListener* listener, TouchCancellations* cancellations);
    // The removals behind the public ones, gathering the touches to cancel (null forgets them).
    bool removeListenerInArray(Listeners* listeners, EventListener* listener, TouchCancellations* cancellations);
    void removeListenersInArray(Listeners* listeners, TouchCancellations* cancellations);
    void removeListener(EventListener* listener, TouchCancellations* cancellations);
    void removeListenersFor(Node* target, bool recursive, TouchCancellations* cancellations);
    void removeListenersOf(const std::string& listenerID, TouchCancellations* cancellations);
    void removeAllListeners(TouchCancellations* cancellations);
    void setDirty(const EventListener::ListenerID& listenerID, uint8_t flag);
    void markForRemoval(EventListener* listener);
    bool isMarkedForRemoval(EventListener* listener) const;

    // Touches cancelled for listeners that stop hearing them (EventDispatcherTouchCancel.cpp).
    void pauseListenersOf(Node* target, bool recursive, TouchCancellations* cancellations);
    // For a listener being disabled (EventListener::setEnabled).
    void cancelTouchesInProgress(EventListener* listener);
    static void takeTouchesInProgress(EventListener* listener, TouchCancellations* cancellations);
    // For the dispatcher being disabled: every touch listener's.
    void takeAllTouchesInProgress(TouchCancellations* cancellations);
    static void deliverCancellations(TouchCancellations* cancellations);
    static void forgetTouchesInProgress(EventListener* listener);
    // What of touches the all-at-once listener hears in a phase of code: all of a began, which it
    // follows from then on, and of the other phases those it follows; an end or cancel ends them.
    static std::vector<Touch*> touchesHeardBy(EventListenerTouchAllAtOnce* listener, const std::vector<Touch*>& touches,
                                              EventTouch::EventCode code);
    // Touches that ended for everyone: no listener follows them any longer.
    void forgetEndedTouches(const std::vector<Touch*>& touches);
    // Every registered touch listener of both kinds, in no particular order.
    void forEachTouchListener(const std::function<void(EventListener*)>& visit) const;

    // Dispatch, sorting and end-of-dispatch clean-up (EventDispatcherDispatch.cpp).
    void dispatchTouchEvent(EventTouch* event);
    void dispatchEventToListeners(EventListenerVector* listeners, const std::function<bool(EventListener*)>& onEvent);
    void updateDirtyFlagForSceneGraph();
    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfFixedPriority(EventListenerVector* listeners);
    void sortEventListenersOfSceneGraphPriority(EventListenerVector* listeners, Node* rootNode);
    void visitTarget(Node* node, bool isRootNode);
    void updateListeners(Event* event);
    void onUpdateListeners(const EventListener::ListenerID& listenerID);
    void cleanToRemovedListeners();
    EventListenerVector* getListeners(const EventListener::ListenerID& listenerID) const;
    // Calls the hook of the event's type, if set.
    static void runHook(const std::array<DispatchHook, kEventTypeCount>& hooks, Event* event);
    Scene* getRunningScene() const;

    // Orders global z values totally (NaN first) so that a script's odd value cannot break a sort.
    struct GlobalZOrderLess {
        bool operator()(float a, float b) const;
    };

    std::unordered_map<EventListener::ListenerID, std::unique_ptr<EventListenerVector>> _listenerMap;
    std::unordered_map<EventListener::ListenerID, uint8_t> _priorityDirtyFlagMap;
    std::unordered_map<Node*, std::unique_ptr<Listeners>> _nodeListenersMap;
    std::unordered_map<Node*, int32_t> _nodePriorityMap;
    std::map<float, std::vector<Node*>, GlobalZOrderLess> _globalZOrderNodeMap;
    Listeners _toAddedListeners;
    Listeners _toRemovedListeners;
    std::set<Node*> _dirtyNodes;
    std::set<std::string> _internalCustomListenerIDs;
    std::array<DispatchHook, kEventTypeCount> _beforeDispatchHooks{};
    std::array<DispatchHook, kEventTypeCount> _afterDispatchHooks{};
    int32_t _inDispatch = 0;
    int32_t _nodePriorityIndex = 0;
    bool _isEnabled = false;
    RunningSceneSource _runningSceneSource;
};

} // namespace qf
