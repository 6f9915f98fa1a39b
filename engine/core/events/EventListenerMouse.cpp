/*
 * Routes each mouse event to the callback for its action. The lambda from init() casts the event,
 * picks a callback member by the event's action and calls it if it is set. The callbacks are
 * filled in after create(), and clone() copies them one by one into a fresh listener.
 */
#include "core/events/EventListenerMouse.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventListenerCreate.h"
#include "core/events/EventMouse.h"

namespace qf {

const std::string EventListenerMouse::LISTENER_ID = "__qf_mouse";

EventListenerMouse* EventListenerMouse::create()
{
    return createEventListener<EventListenerMouse>();
}

EventListenerMouse::EventListenerMouse() = default;

EventListenerMouse::~EventListenerMouse() = default;

bool EventListenerMouse::init()
{
    return EventListener::init(Type::MOUSE, LISTENER_ID, [this](Event* event) {
        // Scripts can build a bare event of the mouse type; it carries no mouse data to report.
        auto* mouseEvent = dynamic_cast<EventMouse*>(event);
        if (!mouseEvent) {
            return;
        }
        // Points at the chosen member without copying the std::function. The default case returns,
        // so the pointer is set whenever the switch is passed.
        const std::function<void(EventMouse*)>* callback = nullptr;
        switch (mouseEvent->getMouseEventType()) {
        case EventMouse::MouseEventType::DOWN:
            callback = &onMouseDown;
            break;
        case EventMouse::MouseEventType::UP:
            callback = &onMouseUp;
            break;
        case EventMouse::MouseEventType::MOVE:
            callback = &onMouseMove;
            break;
        case EventMouse::MouseEventType::SCROLL:
            callback = &onMouseScroll;
            break;
        default:
            // NONE (0) and values outside the enum end here without a call, while SCROLL (4)
            // selects onMouseScroll.
            return;
        }
        // Tests the function object, not the pointer.
        if (*callback) {
            (*callback)(mouseEvent);
        }
    });
}

bool EventListenerMouse::checkAvailable()
{
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    CallbackCopy copying;
    auto* copy = copying.into(create());
    if (!copy) {
        return nullptr;
    }
    copy->onMouseDown = onMouseDown;
    copy->onMouseUp = onMouseUp;
    copy->onMouseMove = onMouseMove;
    copy->onMouseScroll = onMouseScroll;
    return copy;
}

} // namespace qf
