#pragma once

#include "core/math/Geometry.h"
#include "platform/ios/PlatformEvents.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace qf {

struct WindowSettings {
    std::string title = "Quillfen";
    // Points.
    int width = 900;
    int height = 640;
    bool resizable = true;
    // Of the window's own framebuffer. With as many as a view's depth format asks for, the view can
    // draw straight into that framebuffer.
    int depthBits = 0;
    int stencilBits = 0;
    // No window on a display: SDL's offscreen driver, whatever SDL_VIDEODRIVER says. Otherwise a
    // driver that shows nothing is taken only when SDL_VIDEODRIVER names it.
    bool offscreen = false;
};

// The most memory one buffer of a GL surface may take: the engine keeps several of the surface's
// size (its colour, depth and stencil buffers and the window's own), so a larger screen would cost
// gigabytes.
constexpr int64_t kMaxSurfaceBytes = int64_t(256) << 20;

// What SDL's video driver can give a window, learnt before the window is made.
struct VideoProbe {
    enum class Result {
        READY,
        // No display is reachable (or SDL would fall back to a driver that shows nothing).
        NO_DISPLAY,
        NO_GL_CONTEXT,
    };
    Result result = Result::NO_DISPLAY;
    // The longest side a GL surface may have: the smaller of the maximum renderbuffer size and
    // the maximum viewport dimensions.
    int maxSurfaceSide = 0;
    float screenScale = 1.0f;

    // Whether a surface for a screen of that many points stays within maxSurfaceSide and
    // kMaxSurfaceBytes (4 bytes a pixel).
    bool holdsScreen(int widthInPoints, int heightInPoints) const;
};

// The parts of the window that system decorations cover, in points.
struct EdgeInsets {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
};

enum class WindowLoss {
    // Another program destroyed the window.
    DESTROYED,
    // The connection to the window's display is gone.
    CONNECTION_LOST,
};

enum class InterfaceOrientation : int32_t {
    UNKNOWN = 0,
    PORTRAIT = 1,
    PORTRAIT_UPSIDE_DOWN = 2,
    // Home button (the device's bottom) on the right.
    LANDSCAPE_RIGHT = 3,
    LANDSCAPE_LEFT = 4,
};

// The seam between the engine's platform classes and the machine: one window with its GL ES 2.0
// contexts, its input, text input and the accelerometer. The pure virtual entries are the driver
// table: the SDL driver (createSdlWindow) runs a real window, or SDL's offscreen one; HeadlessWindow
// runs without any, for tests. The rest is shared behaviour on top of the driver. Main thread only.
class PlatformWindow {
public:
    using ContextHandle = void*;

    PlatformWindow();
    virtual ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    virtual Size getSizeInPoints() const = 0;
    // Pixels per point of the screen the window is on.
    virtual float getScreenScale() const = 0;
    virtual EdgeInsets getSafeAreaInsets() const = 0;
    virtual InterfaceOrientation getInterfaceOrientation() const = 0;

    // A GL ES 2.0 context sharing its objects with shareWith (when given), current on return; null
    // on failure. The caller destroys it with destroyContext.
    virtual ContextHandle createContext(ContextHandle shareWith) = 0;
    virtual void destroyContext(ContextHandle context) = 0;
    // Null leaves no context current.
    virtual bool makeCurrent(ContextHandle context) = 0;
    // The pixel size of the window's own framebuffer (framebuffer 0); false when there is nothing to
    // present to.
    virtual bool getDrawableSize(int* width, int* height) const = 0;
    // Shows what was drawn into framebuffer 0.
    virtual void swapWindow() = 0;

    // The next native event, translated; false when none waits. Only pumpEvents calls it.
    virtual bool pollNativeEvent(PlatformEvent* event) = 0;
    virtual void setNativeTextInput(bool active) = 0;
    virtual void setNativeTextInputRect(const Rect& rectInPoints) { (void)rectInPoints; }
    // False when the machine has no accelerometer (then there are no readings).
    virtual bool setNativeAccelerometer(bool enabled) = 0;

    // Delivers every waiting event to the PlatformEvents handlers, then lets them finish their
    // deferred work. Consecutive touch events of one phase reach them as one call of at most
    // kMaxTouchesPerCall touches, each finger at most once.
    void pumpEvents();

    // Starts or stops the native text input. The desktop has no on-screen keyboard: the keyboard
    // notifications are simulated (will and did show, or will and did hide) for a keyboard of the
    // simulated height (0 by default) at the bottom edge of the window, delivered at the next pump.
    // Repeats change nothing.
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive() const { return _textInputActive; }
    // Where the text being edited is (window points), so that an input method's candidate window
    // can follow it.
    void setTextInputRect(const Rect& rectInPoints);
    const Rect& getTextInputRect() const { return _textInputRect; }
    // The height (points) of the simulated keyboard the notifications describe; 0 by default.
    void setSimulatedKeyboardHeight(float points) { _simulatedKeyboardHeight = points > 0.0f ? points : 0.0f; }
    float getSimulatedKeyboardHeight() const { return _simulatedKeyboardHeight; }

    // Readings are delivered only while enabled. Enabling answers false when the machine has no
    // accelerometer (there will be no readings of its own).
    bool setAccelerometerEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    // Readings that follow the last delivered one by less than the interval (seconds) are dropped.
    void setAccelerometerInterval(double seconds) { _accelerometerInterval = seconds; }
    double getAccelerometerInterval() const { return _accelerometerInterval; }

    // The window the platform classes use, or null. Owned by the layer.
    static PlatformWindow* getMain();
    // Replaces (and destroys) the main window; null just closes it.
    static void setMain(std::unique_ptr<PlatformWindow> window);
    // A window of SDL's current video driver (see WindowSettings::offscreen), asking for GL ES 2.0
    // through GLX's ES profile under X11 when the server has it and through EGL otherwise; null, with a
    // log line, when SDL cannot open one.
    static std::unique_ptr<PlatformWindow> createSdlWindow(const WindowSettings& settings);
    // Called, on any thread, once a log line has said why, when the SDL window is lost in a way
    // that leaves nothing to end the game with: the connection to its display is lost (its server
    // ended, or killed the game's connection), or the window, destroyed by another program, was
    // met while drawing. The handler ends the process. Without one, the window system's own
    // handling ends it (status 1). A window destroyed between frames reports WILL_TERMINATE, as
    // when it is closed, and draws nothing from then on.
    static void setWindowLossHandler(void (*handler)(WindowLoss loss));
    // Opens and closes a hidden window of 1 × 1 point with a GL ES 2.0 context, as createSdlWindow
    // would for the settings (their size aside), to learn what a window would get. When the
    // display answers, SDL's video stays started (its connection open) for the window to come.
    static VideoProbe probeSdlVideo(const WindowSettings& settings);

protected:
    // Delivered at the next pump, before the native events.
    void queueEvent(const PlatformEvent& event);

private:
    bool takeEvent(PlatformEvent* event);
    bool acceptReading(const AccelerometerReading& reading);
    void queueKeyboardNotifications(KeyboardNotificationKind will, KeyboardNotificationKind did);

    std::deque<PlatformEvent> _queuedEvents;
    bool _textInputActive = false;
    Rect _textInputRect;
    float _simulatedKeyboardHeight = 0.0f;
    bool _accelerometerEnabled = false;
    double _accelerometerInterval = 0.0;
    bool _hasDeliveredReading = false;
    double _lastReadingTimestamp = 0.0;
};

} // namespace qf
