#include "platform/ios/PlatformWindow.h"

#include "core/base/Log.h"
#include "platform/ios/X11WindowWatch.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace qf {

namespace {

// The left mouse button plays one finger; finger identifiers are never negative.
constexpr intptr_t kMouseTouchId = -1;

intptr_t fingerTouchId(SDL_TouchID touchId, SDL_FingerID fingerId)
{
    const uint64_t mixed = static_cast<uint64_t>(touchId) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(fingerId);
    return static_cast<intptr_t>(mixed & static_cast<uint64_t>(INTPTR_MAX));
}

InterfaceOrientation orientationOf(SDL_DisplayOrientation orientation)
{
    switch (orientation) {
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return InterfaceOrientation::PORTRAIT_UPSIDE_DOWN;
    // SDL names the side that is up: right side up puts the device's bottom on the right.
    case SDL_ORIENTATION_LANDSCAPE:
        return InterfaceOrientation::LANDSCAPE_RIGHT;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return InterfaceOrientation::LANDSCAPE_LEFT;
    default:
        // Displays that report no orientation show the sensor's axes unrotated.
        return InterfaceOrientation::PORTRAIT;
    }
}

// SDL's video drivers that show nothing on any screen.
constexpr const char* kDisplaylessDrivers[] = {"offscreen", "dummy", "evdev"};

bool isDisplaylessDriver(const char* driver)
{
    return driver && std::any_of(std::begin(kDisplaylessDrivers), std::end(kDisplaylessDrivers),
                                 [driver](const char* name) { return SDL_strcasecmp(driver, name) == 0; });
}

// Whether SDL_VIDEODRIVER (a driver name or a comma-separated list of them) names the driver.
bool isRequestedDriver(const char* driver)
{
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (!requested || !driver) {
        return false;
    }
    const std::string list = requested;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (SDL_strcasecmp(list.substr(start, comma - start).c_str(), driver) == 0) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// Starts SDL's video for the settings. False, with a log line, when no display is reachable: SDL
// finds no driver, or falls back to one that shows nothing although a visible window is wanted.
bool startVideo(const WindowSettings& settings)
{
    // Under X11, SDL makes the GL ES context through GLX with an ES profile where the server offers
    // GLX_EXT_create_context_es2_profile, and through EGL where it does not: presenting through GLX
    // costs far less per frame on the same server. SDL_VIDEO_X11_FORCE_EGL=1 still asks for EGL.
    // The offscreen driver always uses EGL.
    SDL_ResetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
    if (settings.offscreen) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("PlatformWindow: cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!settings.offscreen && isDisplaylessDriver(driver) && !isRequestedDriver(driver)) {
        log("PlatformWindow: no display is reachable (SDL would use its %s driver, which shows nothing)", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

void setGLAttributes(const WindowSettings& settings)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The window shows no transparency.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, settings.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, settings.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

class SdlWindow : public PlatformWindow {
public:
    SdlWindow() = default;
    ~SdlWindow() override;

    bool open(const WindowSettings& settings);

    Size getSizeInPoints() const override;
    float getScreenScale() const override;
    EdgeInsets getSafeAreaInsets() const override { return EdgeInsets(); }
    InterfaceOrientation getInterfaceOrientation() const override;

    ContextHandle createContext(ContextHandle shareWith) override;
    void destroyContext(ContextHandle context) override;
    bool makeCurrent(ContextHandle context) override;
    bool getDrawableSize(int* width, int* height) const override;
    void swapWindow() override;

    bool pollNativeEvent(PlatformEvent* event) override;
    void setNativeTextInput(bool active) override;
    void setNativeTextInputRect(const Rect& rectInPoints) override;
    bool setNativeAccelerometer(bool enabled) override;

private:
    void translate(const SDL_Event& event);
    void translateWindowEvent(const SDL_WindowEvent& event);
    void translateMouse(TouchPhase phase, int x, int y);
    void translateFinger(TouchPhase phase, const SDL_TouchFingerEvent& event);
    void translateKey(const SDL_KeyboardEvent& event);
    void translateSensor(const SDL_SensorEvent& event);
    void emit(PlatformEvent event) { _translated.push_back(std::move(event)); }
    void closeAccelerometer();
    void reportWindowDestroyed();
    bool isDestroyed() const { return _watch && _watch->isWindowDestroyed(); }

    SDL_Window* _window = nullptr;
    // Null for a window of another driver than X11's.
    std::unique_ptr<X11WindowWatch> _watch;
    bool _windowDestroyedReported = false;
    SDL_Sensor* _accelerometer = nullptr;
    bool _videoStarted = false;
    // A driver that shows nothing (the offscreen one of a headless run).
    bool _showsNothing = false;
    bool _sensorsStarted = false;
    bool _mouseDown = false;
    bool _minimised = false;
    // One native event may become several (minimising resigns and enters the background).
    std::deque<PlatformEvent> _translated;
};

SdlWindow::~SdlWindow()
{
    closeAccelerometer();
    if (_window) {
        SDL_DestroyWindow(_window);
    }
    if (_watch) {
        _watch->settle();
        _watch.reset();
    }
    if (_sensorsStarted) {
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
    }
    if (_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool SdlWindow::open(const WindowSettings& settings)
{
    if (!startVideo(settings)) {
        return false;
    }
    _videoStarted = true;
    _showsNothing = isDisplaylessDriver(SDL_GetCurrentVideoDriver());
    setGLAttributes(settings);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    _window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               settings.width, settings.height, flags);
    if (!_window) {
        log("PlatformWindow: cannot create the window: %s", SDL_GetError());
        return false;
    }
    _watch = X11WindowWatch::create(_window);
    // SDL starts with text input on; the keyboard opens only when a text field asks.
    SDL_StopTextInput();
    return true;
}

Size SdlWindow::getSizeInPoints() const
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(_window, &width, &height);
    return Size(static_cast<float>(width), static_cast<float>(height));
}

float SdlWindow::getScreenScale() const
{
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(_window, &width, &height);
    SDL_GL_GetDrawableSize(_window, &pixelWidth, &pixelHeight);
    if (width <= 0 || pixelWidth <= 0) {
        return 1.0f;
    }
    return static_cast<float>(pixelWidth) / static_cast<float>(width);
}

InterfaceOrientation SdlWindow::getInterfaceOrientation() const
{
    const int display = SDL_GetWindowDisplayIndex(_window);
    return orientationOf(display < 0 ? SDL_ORIENTATION_UNKNOWN : SDL_GetDisplayOrientation(display));
}

PlatformWindow::ContextHandle SdlWindow::createContext(ContextHandle shareWith)
{
    if (shareWith) {
        SDL_GL_MakeCurrent(_window, shareWith);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    SDL_GLContext context = SDL_GL_CreateContext(_window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context) {
        log("PlatformWindow: cannot create a GL ES 2.0 context: %s", SDL_GetError());
        return nullptr;
    }
    // Frames are paced by the display link, not by waiting in the swap.
    SDL_GL_SetSwapInterval(0);
    return context;
}

void SdlWindow::destroyContext(ContextHandle context)
{
    if (context) {
        SDL_GL_DeleteContext(context);
    }
}

bool SdlWindow::makeCurrent(ContextHandle context)
{
    return !_windowDestroyedReported && SDL_GL_MakeCurrent(_window, context) == 0;
}

bool SdlWindow::getDrawableSize(int* width, int* height) const
{
    *width = 0;
    *height = 0;
    if (!_windowDestroyedReported) {
        SDL_GL_GetDrawableSize(_window, width, height);
    }
    return *width > 0 && *height > 0;
}

void SdlWindow::swapWindow()
{
    if (!_windowDestroyedReported) {
        SDL_GL_SwapWindow(_window);
    }
    if (_showsNothing) {
        // A screen's swap waits for the frame before; a swap that shows nothing waits for nothing,
        // and the game then runs ahead of a driver that draws on threads of its own, which queues
        // every frame it is behind with its commands and vertex data (hundreds of megabytes for
        // scenes of many draws, the more the busier the machine). Each frame is drawn here instead.
        glFinish();
    }
}

bool SdlWindow::pollNativeEvent(PlatformEvent* event)
{
    SDL_Event native;
    while (_translated.empty() && SDL_PollEvent(&native)) {
        translate(native);
    }
    if (_translated.empty()) {
        reportWindowDestroyed();
    }
    if (_translated.empty()) {
        return false;
    }
    *event = std::move(_translated.front());
    _translated.pop_front();
    return true;
}

void SdlWindow::translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_TERMINATE));
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_RESIGN_ACTIVE));
        break;
    case SDL_APP_DIDENTERBACKGROUND:
        emit(PlatformEvent::lifecycle(LifecycleEvent::DID_ENTER_BACKGROUND));
        break;
    case SDL_APP_WILLENTERFOREGROUND:
        emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_ENTER_FOREGROUND));
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        emit(PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE));
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window);
        break;
    // Mouse events that SDL makes up from touches are already there as fingers.
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && !_mouseDown) {
            _mouseDown = true;
            translateMouse(TouchPhase::BEGAN, event.button.x, event.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (_mouseDown && event.motion.which != SDL_TOUCH_MOUSEID) {
            translateMouse(TouchPhase::MOVED, event.motion.x, event.motion.y);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID && _mouseDown) {
            _mouseDown = false;
            translateMouse(TouchPhase::ENDED, event.button.x, event.button.y);
        }
        break;
    case SDL_FINGERDOWN:
        translateFinger(TouchPhase::BEGAN, event.tfinger);
        break;
    case SDL_FINGERMOTION:
        translateFinger(TouchPhase::MOVED, event.tfinger);
        break;
    case SDL_FINGERUP:
        translateFinger(TouchPhase::ENDED, event.tfinger);
        break;
    case SDL_TEXTINPUT:
        emit(PlatformEvent::textInput(event.text.text));
        break;
    case SDL_TEXTEDITING:
        emit(PlatformEvent::textEditing(event.edit.text));
        break;
    case SDL_KEYDOWN:
        translateKey(event.key);
        break;
    case SDL_SENSORUPDATE:
        translateSensor(event.sensor);
        break;
    case SDL_SYSWMEVENT:
        if (_watch) {
            _watch->notice(event);
        }
        break;
    default:
        break;
    }
}

// A window destroyed under the game ends it as closing the window does. Nothing draws into it
// from then on: the GL calls of the frames left go nowhere (no context is current).
void SdlWindow::reportWindowDestroyed()
{
    if (!isDestroyed() || _windowDestroyedReported) {
        return;
    }
    log("PlatformWindow: the window was destroyed by another program; quitting");
    _windowDestroyedReported = true;
    SDL_GL_MakeCurrent(_window, nullptr);
    emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_TERMINATE));
}

void SdlWindow::translateWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        emit(PlatformEvent::windowResized(Size(static_cast<float>(event.data1), static_cast<float>(event.data2))));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!_minimised) {
            _minimised = true;
            emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_RESIGN_ACTIVE));
            emit(PlatformEvent::lifecycle(LifecycleEvent::DID_ENTER_BACKGROUND));
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        if (_minimised) {
            _minimised = false;
            emit(PlatformEvent::lifecycle(LifecycleEvent::WILL_ENTER_FOREGROUND));
            emit(PlatformEvent::lifecycle(LifecycleEvent::DID_BECOME_ACTIVE));
        }
        break;
    default:
        break;
    }
}

void SdlWindow::translateMouse(TouchPhase phase, int x, int y)
{
    PlatformTouch touch;
    touch.id = kMouseTouchId;
    touch.x = static_cast<float>(x);
    touch.y = static_cast<float>(y);
    emit(PlatformEvent::touches(phase, {touch}));
}

void SdlWindow::translateFinger(TouchPhase phase, const SDL_TouchFingerEvent& event)
{
    const Size size = getSizeInPoints();
    PlatformTouch touch;
    touch.id = fingerTouchId(event.touchId, event.fingerId);
    touch.x = event.x * size.width;
    touch.y = event.y * size.height;
    if (phase == TouchPhase::MOVED) {
        // SDL normalises the pressure to 0..1.
        touch.force = event.pressure;
        touch.maxForce = 1.0f;
    }
    emit(PlatformEvent::touches(phase, {touch}));
}

void SdlWindow::translateKey(const SDL_KeyboardEvent& event)
{
    // The keys a text field needs beyond the text itself, as an on-screen keyboard sends them.
    if (!SDL_IsTextInputActive()) {
        return;
    }
    switch (event.keysym.sym) {
    case SDLK_BACKSPACE:
        emit(PlatformEvent::deleteBackward());
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        emit(PlatformEvent::textInput("\n"));
        break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_DELETE:
    case SDLK_ESCAPE:
        emit(PlatformEvent::key(event.keysym.sym));
        break;
    case SDLK_v:
        // Paste arrives as typed text, so it meets the same checks.
        if ((event.keysym.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
            char* clipboard = SDL_GetClipboardText();
            emit(PlatformEvent::textInput(clipboard ? clipboard : ""));
            SDL_free(clipboard);
        }
        break;
    default:
        break;
    }
}

void SdlWindow::translateSensor(const SDL_SensorEvent& event)
{
    if (!_accelerometer || event.which != SDL_SensorGetInstanceID(_accelerometer)) {
        return;
    }
    // SDL measures m/s² pointing away from the earth; readings here are in units of gravity
    // pointing towards it.
    AccelerometerReading reading;
    reading.x = -event.data[0] / SDL_STANDARD_GRAVITY;
    reading.y = -event.data[1] / SDL_STANDARD_GRAVITY;
    reading.z = -event.data[2] / SDL_STANDARD_GRAVITY;
    reading.timestamp = event.timestamp_us != 0 ? static_cast<double>(event.timestamp_us) / 1e6
                                                : static_cast<double>(event.timestamp) / 1e3;
    emit(PlatformEvent::accelerometer(reading));
}

void SdlWindow::setNativeTextInput(bool active)
{
    if (active) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void SdlWindow::setNativeTextInputRect(const Rect& rectInPoints)
{
    SDL_Rect rect{static_cast<int>(rectInPoints.origin.x), static_cast<int>(rectInPoints.origin.y),
                   static_cast<int>(rectInPoints.size.width), static_cast<int>(rectInPoints.size.height)};
    SDL_SetTextInputRect(&rect);
}

bool SdlWindow::setNativeAccelerometer(bool enabled)
{
    if (!enabled) {
        closeAccelerometer();
        return true;
    }
    if (_accelerometer) {
        return true;
    }
    if (!_sensorsStarted) {
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
            log("PlatformWindow: cannot start SDL sensors: %s", SDL_GetError());
            return false;
        }
        _sensorsStarted = true;
    }
    for (int index = 0; index < SDL_NumSensors(); ++index) {
        if (SDL_SensorGetDeviceType(index) == SDL_SENSOR_ACCEL) {
            _accelerometer = SDL_SensorOpen(index);
            if (_accelerometer) {
                return true;
            }
        }
    }
    return false;
}

void SdlWindow::closeAccelerometer()
{
    if (_accelerometer) {
        SDL_SensorClose(_accelerometer);
        _accelerometer = nullptr;
    }
}

} // namespace

void PlatformWindow::setWindowLossHandler(void (*handler)(WindowLoss loss))
{
    X11WindowWatch::setLossHandler(handler);
}

std::unique_ptr<PlatformWindow> PlatformWindow::createSdlWindow(const WindowSettings& settings)
{
    auto window = std::make_unique<SdlWindow>();
    if (!window->open(settings)) {
        return nullptr;
    }
    return window;
}

VideoProbe PlatformWindow::probeSdlVideo(const WindowSettings& settings)
{
    VideoProbe probe;
    if (!startVideo(settings)) {
        return probe;
    }
    setGLAttributes(settings);
    probe.result = VideoProbe::Result::NO_GL_CONTEXT;
    SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1,
                                          1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) {
        GLint maxRenderbufferSize = 0;
        GLint maxViewport[2] = {};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbufferSize);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
        probe.maxSurfaceSide = std::min({maxRenderbufferSize, maxViewport[0], maxViewport[1]});
        int pixelWidth = 0;
        int pixelHeight = 0;
        SDL_GL_GetDrawableSize(window, &pixelWidth, &pixelHeight);
        probe.screenScale = pixelWidth > 0 ? static_cast<float>(pixelWidth) : 1.0f;
        probe.result = VideoProbe::Result::READY;
        SDL_GL_DeleteContext(context);
    } else {
        log("PlatformWindow: cannot create a GL ES 2.0 context: %s", SDL_GetError());
    }
    if (window) {
        SDL_DestroyWindow(window);
    }
    // A reachable display stays connected: an X server resets when its last client leaves, and
    // would refuse the game's window that follows the probe while it does.
    if (probe.result != VideoProbe::Result::READY) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return probe;
}

} // namespace qf
