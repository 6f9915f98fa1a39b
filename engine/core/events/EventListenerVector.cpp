/*
 * Files listeners into two arrays, each allocated with its first listener. push_back() only
 * appends, so ordering by priority is left to the callers.
 */
#include "core/events/EventListenerVector.h"

#include "core/events/EventListener.h"

namespace qf {

namespace {

constexpr size_t kReservedListeners = 100;

void append(std::unique_ptr<EventListenerVector::Listeners>& listeners, EventListener* listener)
{
    if (!listeners) {
        listeners = std::make_unique<EventListenerVector::Listeners>();
        listeners->reserve(kReservedListeners);
    }
    listeners->push_back(listener);
}

} // namespace

EventListenerVector::EventListenerVector() = default;

EventListenerVector::~EventListenerVector() = default;

size_t EventListenerVector::size() const
{
    // A missing array counts as zero: three fixed listeners and no scene-graph array give 3.
    return (_fixedListeners ? _fixedListeners->size() : 0) + (_sceneGraphListeners ? _sceneGraphListeners->size() : 0);
}

bool EventListenerVector::empty() const
{
    return size() == 0;
}

void EventListenerVector::push_back(EventListener* listener)
{
    // Priorities such as -1 or 5 go to the fixed array. The listener must not be null.
    append(listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners, listener);
}

} // namespace qf
