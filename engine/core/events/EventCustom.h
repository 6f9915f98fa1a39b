#pragma once

#include "core/events/Event.h"

#include <string>

namespace qf {

// A named notification. The name doubles as the listener id that selects its listeners. Main thread
// only.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName);
    ~EventCustom() override;

    const std::string& getEventName() const { return _eventName; }
    // Not owned: whoever sets the data keeps it alive for the dispatch.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace qf
