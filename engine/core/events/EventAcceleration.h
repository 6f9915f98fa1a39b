#pragma once

#include "core/events/Acceleration.h"
#include "core/events/Event.h"

namespace qf {

// An accelerometer reading, copied into the event. Main thread only.
class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acceleration);
    ~EventAcceleration() override;

    // The reading lives inside the event: valid as long as the event.
    Acceleration* getAcceleration() { return &_acc; }

private:
    Acceleration _acc;
};

} // namespace qf
