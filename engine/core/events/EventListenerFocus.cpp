/*
 * Reports a focus change as a pair of widgets. create() takes no callback, so the owner assigns
 * onFocusChanged afterwards; until then checkAvailable() is false and the lambda from init() drops
 * the event.
 */
#include "core/events/EventListenerFocus.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventFocus.h"
#include "core/events/EventListenerCreate.h"

namespace qf {

const std::string EventListenerFocus::LISTENER_ID = "__qf_focus_event";

EventListenerFocus* EventListenerFocus::create()
{
    return createEventListener<EventListenerFocus>();
}

EventListenerFocus::EventListenerFocus() = default;

EventListenerFocus::~EventListenerFocus() = default;

bool EventListenerFocus::init()
{
    return EventListener::init(Type::FOCUS, LISTENER_ID, [this](Event* event) {
        // Scripts can build a bare event of the focus type; it names no widgets.
        auto* focusEvent = dynamic_cast<EventFocus*>(event);
        if (focusEvent && onFocusChanged) {
            onFocusChanged(focusEvent->getWidgetLoseFocus(), focusEvent->getWidgetGetFocus());
        }
    });
}

bool EventListenerFocus::checkAvailable()
{
    // std::function converts to bool only explicitly, so a plain return would not compile.
    return static_cast<bool>(onFocusChanged);
}

EventListenerFocus* EventListenerFocus::clone()
{
    CallbackCopy copying;
    auto* copy = copying.into(create());
    // create() returns null when allocation or init fails, so test before writing the member.
    if (!copy) {
        return nullptr;
    }
    copy->onFocusChanged = onFocusChanged;
    return copy;
}

} // namespace qf
