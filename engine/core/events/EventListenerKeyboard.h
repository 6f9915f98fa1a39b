#pragma once

#include "core/events/EventKeyboard.h"
#include "core/events/EventListener.h"

#include <functional>
#include <string>

namespace qf {

// Receives keyboard events: onKeyPressed for a key going down, onKeyReleased for one going up.
class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerKeyboard* create();

    EventListenerKeyboard();
    ~EventListenerKeyboard() override;

    bool init();
    // True when at least one callback is set.
    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;
};

} // namespace qf
