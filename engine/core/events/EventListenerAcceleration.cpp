/*
 * Turns acceleration events into calls of one user callback. init() hands the base class a lambda
 * that unpacks the reading, and clone() goes through create() again, so the copy gets a lambda
 * bound to itself and not to the source.
 */
#include "core/events/EventListenerAcceleration.h"

#include "core/base/ScriptTies.h"
#include "core/events/EventAcceleration.h"
#include "core/events/EventListenerCreate.h"

namespace qf {

const std::string EventListenerAcceleration::LISTENER_ID = "__qf_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(
    const std::function<void(Acceleration*, Event*)>& callback)
{
    return createEventListener<EventListenerAcceleration>(callback);
}

EventListenerAcceleration::EventListenerAcceleration() = default;

EventListenerAcceleration::~EventListenerAcceleration() = default;

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback)
{
    const bool initialised = EventListener::init(Type::ACCELERATION, LISTENER_ID, [this](Event* event) {
        // Scripts can build a bare event of the acceleration type; it carries no reading.
        auto* accelerationEvent = dynamic_cast<EventAcceleration*>(event);
        if (accelerationEvent && onAccelerationEvent) {
            onAccelerationEvent(accelerationEvent->getAcceleration(), event);
        }
    });
    // Setting this after the base init works because the lambda reads the member through this when
    // an event arrives, so a callback replaced later takes effect too.
    onAccelerationEvent = callback;
    return initialised;
}

bool EventListenerAcceleration::checkAvailable()
{
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone()
{
    CallbackCopy copying;
    return copying.into(create(onAccelerationEvent));
}

} // namespace qf
