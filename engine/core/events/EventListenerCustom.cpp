/*
 * Delivers named custom events to one callback, with the event name serving as the listener id.
 * The id comes from the caller instead of a class constant, so clone() has to pass getListenerID()
 * along with the callback for the copy to hear the same name.
 */
#include "core/events/EventListenerCustom.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventCustom.h"
#include "core/events/EventListenerCreate.h"

namespace qf {

EventListenerCustom* EventListenerCustom::create(const ListenerID& eventName,
                                                 const std::function<void(EventCustom*)>& callback)
{
    return createEventListener<EventListenerCustom>(eventName, callback);
}

EventListenerCustom::EventListenerCustom() = default;

EventListenerCustom::~EventListenerCustom() = default;

bool EventListenerCustom::init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback)
{
    onCustomEvent = callback;
    return EventListener::init(Type::CUSTOM, listenerID, [this](Event* event) {
        // A custom listener can be filed under any id, so other kinds of event may reach it.
        auto* customEvent = dynamic_cast<EventCustom*>(event);
        if (customEvent && onCustomEvent) {
            onCustomEvent(customEvent);
        }
    });
}

bool EventListenerCustom::checkAvailable()
{
    // The base check has to pass as well; an empty callback makes the result false whatever the
    // base says.
    return EventListener::checkAvailable() && onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone()
{
    CallbackCopy copying;
    return copying.into(create(getListenerID(), onCustomEvent));
}

} // namespace qf
