/*
 * Splits key events between a press and a release callback. One lambda from init() serves both and
 * looks the callbacks up on each event, so they can be assigned after create(). A callback member
 * added later must also be copied in clone().
 */
#include "core/events/EventListenerKeyboard.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventListenerCreate.h"

namespace qf {

const std::string EventListenerKeyboard::LISTENER_ID = "__qf_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create()
{
    return createEventListener<EventListenerKeyboard>();
}

EventListenerKeyboard::EventListenerKeyboard() = default;

EventListenerKeyboard::~EventListenerKeyboard() = default;

bool EventListenerKeyboard::init()
{
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        // Scripts can build a bare event of the keyboard type; it carries no key to report.
        auto* keyboardEvent = dynamic_cast<EventKeyboard*>(event);
        if (!keyboardEvent) {
            return;
        }
        if (keyboardEvent->isPressed()) {
            // Kept as a nested test: joined to the outer condition with &&, a press without
            // onKeyPressed would fall into the else branch and be reported as a release.
            if (onKeyPressed) {
                onKeyPressed(keyboardEvent->getKeyCode(), event);
            }
        } else if (onKeyReleased) {
            onKeyReleased(keyboardEvent->getKeyCode(), event);
        }
    });
}

bool EventListenerKeyboard::checkAvailable()
{
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    CallbackCopy copying;
    auto* copy = copying.into(create());
    if (!copy) {
        return nullptr;
    }
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

} // namespace qf
