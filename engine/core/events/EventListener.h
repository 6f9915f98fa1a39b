#pragma once

#include "core/base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qf {

class Event;
class EventDispatcher;
class Node;

// Says which events it wants (its listener id) and holds the callbacks to run for them. A listener is
// created unregistered; registration, pausing and removal go through the EventDispatcher, which keeps
// a reference while the listener is registered. Main thread only.
class EventListener : public Ref {
public:
    enum class Type : int32_t {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        // 7 is not used.
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    ~EventListener() override;

    // Whether the listener is complete enough to be registered. The base answers whether the generic
    // callback is set.
    virtual bool checkAvailable() = 0;
    // A new, autoreleased, unregistered and enabled listener of the same kind with the same
    // callbacks; null when it cannot be made.
    virtual EventListener* clone() = 0;

    // A disabled listener hears nothing; a registered touch listener disabled while touches it
    // follows go on hears them cancelled at once, as when it is paused, and nothing more of them.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    bool isRegistered() const { return _isRegistered; }
    bool isPaused() const { return _paused; }
    // 0 for a listener ordered by its node's place in the scene graph.
    int32_t getFixedPriority() const { return _fixedPriority; }
    // The node of a scene-graph listener (not retained), null otherwise.
    Node* getAssociatedNode() const { return _node; }

    // Told whenever a listener becomes registered (its priority and node already set) or stops
    // being registered; the script engine keeps a registered listener's script object alive with
    // it. One hook for the process; null for none.
    using RegistrationHook = void (*)(EventListener* listener, bool registered);
    static void setRegistrationHook(RegistrationHook hook) { s_registrationHook = hook; }

protected:
    EventListener();

    // Stores the generic callback, the type and the id; the listener starts unregistered, unpaused
    // and enabled.
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    // The generic callback, the one the dispatcher calls.
    std::function<void(Event*)> _onEvent;

private:
    friend class EventDispatcher;

    void setRegistered(bool registered)
    {
        if (_isRegistered == registered) {
            return;
        }
        _isRegistered = registered;
        if (s_registrationHook) {
            s_registrationHook(this, registered);
        }
    }
    void setFixedPriority(int32_t fixedPriority) { _fixedPriority = fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }
    void setPaused(bool paused) { _paused = paused; }
    void setDispatcher(EventDispatcher* dispatcher) { _dispatcher = dispatcher; }

    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int32_t _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = false;
    bool _isEnabled = true;
    // The dispatcher that registered it, while it is registered.
    EventDispatcher* _dispatcher = nullptr;

    static inline RegistrationHook s_registrationHook = nullptr;
};

} // namespace qf
