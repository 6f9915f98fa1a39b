#pragma once

#include "core/events/EventListener.h"

#include <functional>
#include <string>

namespace qf {

class EventCustom;

// Receives the custom events whose name equals its listener id.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const ListenerID& eventName, const std::function<void(EventCustom*)>& callback);

    EventListenerCustom();
    ~EventListenerCustom() override;

    bool init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback);
    // True when a callback was given.
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    std::function<void(EventCustom*)> onCustomEvent;
};

} // namespace qf
