#pragma once

#include "core/events/EventListener.h"

#include <functional>
#include <string>

namespace qf {

class Acceleration;

// Receives accelerometer readings. The reading passed to the callback lives inside the event.
class EventListenerAcceleration : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerAcceleration* create(const std::function<void(Acceleration*, Event*)>& callback);

    EventListenerAcceleration();
    ~EventListenerAcceleration() override;

    bool init(const std::function<void(Acceleration*, Event*)>& callback);
    // Always true, even without a callback.
    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    std::function<void(Acceleration*, Event*)> onAccelerationEvent;
};

} // namespace qf
