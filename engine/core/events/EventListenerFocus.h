#pragma once

#include "core/events/EventListener.h"

#include <functional>
#include <string>

namespace qf {

namespace ui {
class Widget;
}

// Receives focus changes as (widget losing focus, widget getting focus); neither is retained.
class EventListenerFocus : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerFocus* create();

    EventListenerFocus();
    ~EventListenerFocus() override;

    bool init();
    // True when onFocusChanged is set.
    bool checkAvailable() override;
    EventListenerFocus* clone() override;

    std::function<void(ui::Widget*, ui::Widget*)> onFocusChanged;
};

} // namespace qf
