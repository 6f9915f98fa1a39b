#pragma once

#include "core/events/Event.h"

#include <cstdint>

namespace qf {

// A key going down or up. Nothing in the engine produces these; scripts may. Main thread only.
class EventKeyboard : public Event {
public:
    // Key codes carry no meaning inside the engine; they pass through to the listener unchanged.
    enum class KeyCode : int32_t {};

    EventKeyboard(KeyCode keyCode, bool isPressed);
    ~EventKeyboard() override;

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

private:
    KeyCode _keyCode;
    bool _isPressed;
};

} // namespace qf
