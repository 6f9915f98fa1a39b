#pragma once

#include "core/events/Event.h"

#include <cstdint>
#include <vector>

namespace qf {

class Touch;

// The touches of one phase of a gesture. The event holds its touches (and keeps their script objects)
// until they are replaced or cleared, so that an event a game keeps after its dispatch still answers
// live touches; a producer can refill and dispatch the same event again. Main thread only.
class EventTouch : public Event {
public:
    enum class EventCode : int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    static constexpr int MAX_TOUCHES = 15;

    // The event code is left for the producer to set before each dispatch.
    EventTouch();
    ~EventTouch() override;

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }

    const std::vector<Touch*>& getTouches() const { return _touches; }
    // Null touches are not taken.
    void setTouches(const std::vector<Touch*>& touches);
    void clearTouches();

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

} // namespace qf
