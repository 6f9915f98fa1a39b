#pragma once

#include "core/math/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

// The inputs and notifications of the platform, as the window delivers them to the engine's platform
// classes. Positions are in window points with the origin at the top left.

enum class TouchPhase : int32_t {
    BEGAN = 0,
    MOVED = 1,
    ENDED = 2,
    CANCELLED = 3,
};

// The most touches one touch call carries; the window never merges more into one event.
constexpr int kMaxTouchesPerCall = 10;

struct PlatformTouch {
    // Stays the same for one finger from began to ended or cancelled.
    intptr_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float force = 0.0f;
    float maxForce = 0.0f;
};

enum class LifecycleEvent : int32_t {
    WILL_RESIGN_ACTIVE = 0,
    DID_ENTER_BACKGROUND = 1,
    WILL_ENTER_FOREGROUND = 2,
    DID_BECOME_ACTIVE = 3,
    WILL_TERMINATE = 4,
};

// An interruption of the application's sound by the system (a call, an alarm, another application's
// audio); the values are those of the system's interruption types.
enum class AudioSessionInterruption : int32_t {
    ENDED = 0,
    BEGAN = 1,
};

enum class ApplicationState : int32_t {
    ACTIVE = 0,
    INACTIVE = 1,
    BACKGROUND = 2,
    TERMINATED = 3,
};

enum class KeyboardNotificationKind : int32_t {
    WILL_SHOW = 0,
    DID_SHOW = 1,
    WILL_HIDE = 2,
    DID_HIDE = 3,
};

// The on-screen keyboard's frame before and after a change, in window points.
struct KeyboardNotification {
    KeyboardNotificationKind kind = KeyboardNotificationKind::WILL_SHOW;
    Rect beginFrame;
    Rect endFrame;
    double duration = 0.0;
};

// In units of gravity, axes of a device held upright in portrait (x right, y up, z out of the
// screen); at rest upright y is −1. The timestamp is in seconds.
struct AccelerometerReading {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

struct PlatformEvent {
    enum class Type : int32_t {
        TOUCHES,
        TEXT_INPUT,
        TEXT_EDITING,
        DELETE_BACKWARD,
        KEYBOARD,
        LIFECYCLE,
        ACCELEROMETER,
        WINDOW_RESIZED,
        AUDIO_SESSION_INTERRUPTION,
        KEY,
    };

    static PlatformEvent touches(TouchPhase phase, std::vector<PlatformTouch> touches);
    static PlatformEvent textInput(std::string text);
    // Text being composed by an input method; empty when the composition ends.
    static PlatformEvent textEditing(std::string text);
    static PlatformEvent deleteBackward();
    static PlatformEvent keyboard(const KeyboardNotification& notification);
    static PlatformEvent lifecycle(LifecycleEvent lifecycleEvent);
    static PlatformEvent accelerometer(const AccelerometerReading& reading);
    static PlatformEvent windowResized(const Size& sizeInPoints);
    static PlatformEvent audioSessionInterruption(AudioSessionInterruption interruption);
    // A key pressed while the text input is on (an SDL key code): the editing keys that are not
    // text (arrows, Home, End, Delete, Escape); only an overlay view holding the focus uses them.
    static PlatformEvent key(int32_t keyCode);

    Type type = Type::TOUCHES;
    TouchPhase touchPhase = TouchPhase::BEGAN;
    std::vector<PlatformTouch> touchList;
    std::string text;
    KeyboardNotification keyboardNotification;
    LifecycleEvent lifecycleEvent = LifecycleEvent::DID_BECOME_ACTIVE;
    AccelerometerReading reading;
    Size windowSize;
    AudioSessionInterruption interruption = AudioSessionInterruption::ENDED;
    int32_t keyCode = 0;
};

// A receiver of platform events; every handler gets every event, in registration order. The
// defaults ignore everything. Main thread only.
class PlatformEventHandler {
public:
    virtual ~PlatformEventHandler();

    virtual void onTouches(TouchPhase /*phase*/, const PlatformTouch* /*touches*/, int /*count*/) {}
    virtual void onTextInput(const std::string& /*text*/) {}
    virtual void onTextEditing(const std::string& /*text*/) {}
    virtual void onDeleteBackward() {}
    virtual void onKeyboardNotification(const KeyboardNotification& /*notification*/) {}
    virtual void onLifecycle(LifecycleEvent /*event*/) {}
    virtual void onAccelerometer(const AccelerometerReading& /*reading*/) {}
    virtual void onWindowResized(const Size& /*sizeInPoints*/) {}
    virtual void onAudioSessionInterruption(AudioSessionInterruption /*interruption*/) {}
    // After every delivery of a batch of events: the place for work deferred to the run loop.
    virtual void onEventsDelivered() {}
};

// The process-wide notification centre of the platform layer. Handlers are not owned; a handler
// removed while an event is delivered gets no further calls. Main thread only.
namespace PlatformEvents {

void addHandler(PlatformEventHandler* handler);
void removeHandler(PlatformEventHandler* handler);
bool hasHandler(const PlatformEventHandler* handler);
// Delivers the event to every handler at once (lifecycle events update the application state first).
// Text, composition, deletion and key events go to the overlay view holding the keyboard focus
// instead, when there is one.
void post(const PlatformEvent& event);
// Calls onEventsDelivered on every handler.
void finishDelivery();

// INACTIVE at start; the lifecycle events move it (resign: INACTIVE, background: BACKGROUND,
// foreground: INACTIVE, active: ACTIVE, terminate: TERMINATED).
ApplicationState getApplicationState();
// For tests and the run loop's start.
void setApplicationState(ApplicationState state);

} // namespace PlatformEvents

} // namespace qf
