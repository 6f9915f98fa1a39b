/*
 * Builds a KEYBOARD-type event holding a key code and its pressed state.
 */
#include "core/events/EventKeyboard.h"

namespace qf {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD)
    , _keyCode(keyCode)
    , _isPressed(isPressed)
{
}

EventKeyboard::~EventKeyboard() = default;

} // namespace qf
