#pragma once

#include "core/events/EventListener.h"

#include <functional>
#include <string>

namespace qf {

class EventMouse;

// Receives mouse events, one callback per mouse action; any callback may be empty.
class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerMouse* create();

    EventListenerMouse();
    ~EventListenerMouse() override;

    bool init();
    // Always true.
    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;
};

} // namespace qf
