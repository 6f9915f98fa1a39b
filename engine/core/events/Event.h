#pragma once

#include "core/base/Ref.h"
#include "core/base/WeakLink.h"

#include <cstdint>

namespace qf {

class Node;

// One input or notification on its way from a producer to the listeners that want it (see
// EventDispatcher). Main thread only.
class Event : public Ref {
public:
    // Fixed at construction. Scripts may build events with codes outside this table; such events
    // reach no listener.
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        // 5 names no kind of event.
        CUSTOM = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    bool isStopped() const { return _isStopped; }
    // Keeps the event from the listeners after the current one; the flag stays set afterwards.
    void stopPropagation() { _isStopped = true; }
    // The node of the listener being called (not retained), null for listeners without a node, outside
    // a dispatch, and once the node is destroyed.
    Node* getCurrentTarget() const { return _currentTarget; }

private:
    friend class EventDispatcher;

    void setCurrentTarget(Node* target);
    void clearStopped() { _isStopped = false; }

    Type _type;
    bool _isStopped = false;
    WeakLink<Node> _currentTarget;
};

} // namespace qf
