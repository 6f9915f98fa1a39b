/*
 * Sets up a listener's shared state and has its followed touches cancelled on disabling.
 */
#include "core/events/EventListener.h"

#include "core/events/EventDispatcher.h"

namespace qf {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback)
{
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = false;
    _isEnabled = true;
    return true;
}

void EventListener::setEnabled(bool enabled)
{
    // Only the step from enabled to disabled cancels; disabling twice does nothing more.
    const bool disabled = _isEnabled && !enabled;
    _isEnabled = enabled;
    // The flag is already off, so cancellation callbacks see a disabled listener.
    if (disabled && _dispatcher) {
        _dispatcher->cancelTouchesInProgress(this);
    }
}

bool EventListener::checkAvailable()
{
    return static_cast<bool>(_onEvent);
}

} // namespace qf
