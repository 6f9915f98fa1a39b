/*
 * Routes platform events to their receivers. A factory function builds a PlatformEvent, setting
 * its type and the field that deliver reads for that type; post then updates the application
 * state, offers the event to the focused overlay view and, if it is not taken there, passes it to
 * the registered handlers. The end-of-batch call is separate: post never makes it, finishDelivery
 * does. The handler list and the application state are shared by the whole process and have no
 * lock.
 */
#include "platform/ios/PlatformEvents.h"

#include "platform/ios/overlay/OverlayRegistry.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <utility>

namespace qf {

namespace {

// Never destroyed, so handlers that go during the process's exit can still unregister.
std::vector<PlatformEventHandler*>& handlers()
{
    static auto* registered = new std::vector<PlatformEventHandler*>();
    return *registered;
}

ApplicationState s_applicationState = ApplicationState::INACTIVE;

// The new state follows from the event alone, so events arriving out of order are accepted as they
// come. current is returned only for a value outside the enumeration.
ApplicationState stateAfter(LifecycleEvent event, ApplicationState current)
{
    switch (event) {
    case LifecycleEvent::WILL_RESIGN_ACTIVE:
    case LifecycleEvent::WILL_ENTER_FOREGROUND:
        return ApplicationState::INACTIVE;
    case LifecycleEvent::DID_ENTER_BACKGROUND:
        return ApplicationState::BACKGROUND;
    case LifecycleEvent::DID_BECOME_ACTIVE:
        return ApplicationState::ACTIVE;
    case LifecycleEvent::WILL_TERMINATE:
        return ApplicationState::TERMINATED;
    }
    return current;
}

void deliver(PlatformEventHandler* handler, const PlatformEvent& event)
{
    switch (event.type) {
    case PlatformEvent::Type::TOUCHES:
        // The pointer refers to the event's own vector, so it is good only during the call; a
        // handler that needs the touches later has to copy them.
        handler->onTouches(event.touchPhase, event.touchList.data(), static_cast<int>(event.touchList.size()));
        break;
    case PlatformEvent::Type::TEXT_INPUT:
        handler->onTextInput(event.text);
        break;
    case PlatformEvent::Type::TEXT_EDITING:
        handler->onTextEditing(event.text);
        break;
    case PlatformEvent::Type::DELETE_BACKWARD:
        handler->onDeleteBackward();
        break;
    case PlatformEvent::Type::KEYBOARD:
        handler->onKeyboardNotification(event.keyboardNotification);
        break;
    case PlatformEvent::Type::LIFECYCLE:
        handler->onLifecycle(event.lifecycleEvent);
        break;
    case PlatformEvent::Type::ACCELEROMETER:
        handler->onAccelerometer(event.reading);
        break;
    case PlatformEvent::Type::WINDOW_RESIZED:
        handler->onWindowResized(event.windowSize);
        break;
    case PlatformEvent::Type::AUDIO_SESSION_INTERRUPTION:
        handler->onAudioSessionInterruption(event.interruption);
        break;
    // Handlers have no callback for keys: a key that no overlay took ends here.
    case PlatformEvent::Type::KEY:
        break;
    }
}

// The keyboard's text and keys belong to the overlay view holding the focus, when one does.
bool takenByOverlayFocus(const PlatformEvent& event)
{
    overlay::OverlayRegistry& overlays = overlay::OverlayRegistry::getInstance();
    if (!overlays.getFocus()) {
        return false;
    }
    // The overlay's answer decides: when it returns false, the event goes on to the handlers
    // although a view holds the focus.
    switch (event.type) {
    case PlatformEvent::Type::TEXT_INPUT:
        return overlays.deliverText(event.text);
    case PlatformEvent::Type::TEXT_EDITING:
        return overlays.deliverEditing(event.text);
    case PlatformEvent::Type::DELETE_BACKWARD:
        // A deletion has no key code of its own, so the overlay receives it as the backspace key.
        return overlays.deliverKey(SDLK_BACKSPACE, true);
    case PlatformEvent::Type::KEY:
        return overlays.deliverKey(event.keyCode, true);
    // Touches, lifecycle, resizing and the other kinds reach the handlers whatever holds the
    // focus.
    default:
        return false;
    }
}

// Handlers may add or remove handlers (themselves included) from inside a call: walk a snapshot and
// skip the ones removed meanwhile.
template <typename Call>
void forEachHandler(Call call)
{
    const std::vector<PlatformEventHandler*> snapshot = handlers();
    for (PlatformEventHandler* handler : snapshot) {
        // With A, B and C registered, if A deletes B during its call, B is still in the snapshot
        // but no longer in the list, so its pointer is compared and never followed; C is called
        // next. A handler added by A waits for the next event.
        if (PlatformEvents::hasHandler(handler)) {
            call(handler);
        }
    }
}

} // namespace

PlatformEvent PlatformEvent::touches(TouchPhase phase, std::vector<PlatformTouch> touches)
{
    PlatformEvent event;
    event.type = Type::TOUCHES;
    event.touchPhase = phase;
    // The list is taken as given; keeping to kMaxTouchesPerCall is up to the caller.
    event.touchList = std::move(touches);
    return event;
}

PlatformEvent PlatformEvent::textInput(std::string text)
{
    PlatformEvent event;
    event.type = Type::TEXT_INPUT;
    event.text = std::move(text);
    return event;
}

PlatformEvent PlatformEvent::key(int32_t keyCode)
{
    PlatformEvent event;
    event.type = Type::KEY;
    event.keyCode = keyCode;
    return event;
}

PlatformEvent PlatformEvent::textEditing(std::string text)
{
    PlatformEvent event;
    event.type = Type::TEXT_EDITING;
    event.text = std::move(text);
    return event;
}

PlatformEvent PlatformEvent::deleteBackward()
{
    PlatformEvent event;
    event.type = Type::DELETE_BACKWARD;
    return event;
}

PlatformEvent PlatformEvent::keyboard(const KeyboardNotification& notification)
{
    PlatformEvent event;
    event.type = Type::KEYBOARD;
    event.keyboardNotification = notification;
    return event;
}

PlatformEvent PlatformEvent::lifecycle(LifecycleEvent lifecycleEvent)
{
    PlatformEvent event;
    event.type = Type::LIFECYCLE;
    event.lifecycleEvent = lifecycleEvent;
    return event;
}

PlatformEvent PlatformEvent::accelerometer(const AccelerometerReading& reading)
{
    PlatformEvent event;
    event.type = Type::ACCELEROMETER;
    event.reading = reading;
    return event;
}

PlatformEvent PlatformEvent::windowResized(const Size& sizeInPoints)
{
    PlatformEvent event;
    event.type = Type::WINDOW_RESIZED;
    event.windowSize = sizeInPoints;
    return event;
}

PlatformEvent PlatformEvent::audioSessionInterruption(AudioSessionInterruption interruption)
{
    PlatformEvent event;
    event.type = Type::AUDIO_SESSION_INTERRUPTION;
    event.interruption = interruption;
    return event;
}

// Unregisters a handler that is going away, since the list holds plain pointers. It does nothing
// for one that was never added.
PlatformEventHandler::~PlatformEventHandler()
{
    PlatformEvents::removeHandler(this);
}

namespace PlatformEvents {

void addHandler(PlatformEventHandler* handler)
{
    // Null and repeated additions are ignored, so a handler gets each event once and a single
    // removal is enough.
    if (handler && !hasHandler(handler)) {
        handlers().push_back(handler);
    }
}

void removeHandler(PlatformEventHandler* handler)
{
    auto& registered = handlers();
    // std::remove keeps the remaining handlers in order, which preserves the delivery order.
    registered.erase(std::remove(registered.begin(), registered.end(), handler), registered.end());
}

bool hasHandler(const PlatformEventHandler* handler)
{
    const auto& registered = handlers();
    return std::find(registered.begin(), registered.end(), handler) != registered.end();
}

void post(const PlatformEvent& event)
{
    if (event.type == PlatformEvent::Type::LIFECYCLE) {
        // Done before any delivery, so a handler that asks for the application state inside
        // onLifecycle already sees the new one.
        s_applicationState = stateAfter(event.lifecycleEvent, s_applicationState);
    }
    if (takenByOverlayFocus(event)) {
        return;
    }
    forEachHandler([&event](PlatformEventHandler* handler) { deliver(handler, event); });
}

// Uses the same snapshot walk as post, so handlers may also come and go inside onEventsDelivered.
void finishDelivery()
{
    forEachHandler([](PlatformEventHandler* handler) { handler->onEventsDelivered(); });
}

ApplicationState getApplicationState()
{
    return s_applicationState;
}

void setApplicationState(ApplicationState state)
{
    // Sets the state silently: no lifecycle event is posted and no handler is told.
    s_applicationState = state;
}

} // namespace PlatformEvents

} // namespace qf
