#include "platform/ios/X11WindowWatch.h"

#include "core/base/Log.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <thread>

namespace qf {

namespace {

// GLX's errors about a drawable, counted from the extension's first error number.
constexpr int kGlxDrawableErrors[] = {
    2,  // GLXBadDrawable
    5,  // GLXBadCurrentWindow
    12, // GLXBadWindow
};

// What the handlers (plain functions, called by Xlib from inside any call) need. One watch at a time.
struct WatchedWindow {
    Display* display = nullptr;
    Window window = 0;
    // Zero when the server has no GLX.
    int glxFirstError = 0;
    XErrorHandler previousErrorHandler = nullptr;
    XIOErrorHandler previousIOErrorHandler = nullptr;
    std::atomic<bool> destroyed{false};
};

WatchedWindow s_watched;
void (*s_lossHandler)(WindowLoss) = nullptr;
std::atomic<bool> s_ending{false};

// Ends the process through the loss handler, once, whichever thread comes first; the line says why.
void endForLoss(WindowLoss loss)
{
    if (!s_ending.exchange(true)) {
        log(loss == WindowLoss::DESTROYED ? "PlatformWindow: the window was destroyed by another program; quitting"
                                          : "PlatformWindow: the connection to the display was lost; quitting");
        s_lossHandler(loss);
    }
    // Another thread is ending the process.
    for (;;) {
        pause();
    }
}

bool isAboutTheWindow(Display* display, const XErrorEvent& error)
{
    if (display != s_watched.display || error.resourceid != s_watched.window) {
        return false;
    }
    if (error.error_code == BadWindow || error.error_code == BadDrawable) {
        return true;
    }
    const int glxError = error.error_code - s_watched.glxFirstError;
    return s_watched.glxFirstError > 0
        && std::find(std::begin(kGlxDrawableErrors), std::end(kGlxDrawableErrors), glxError)
        != std::end(kGlxDrawableErrors);
}

int onXError(Display* display, XErrorEvent* error)
{
    if (isAboutTheWindow(display, *error)) {
        s_watched.destroyed = true;
        // Mesa's GLX reads the window's size from this request and goes on with what it did not
        // get: nothing may draw after it.
        if (error->request_code == X_GetGeometry && s_lossHandler) {
            endForLoss(WindowLoss::DESTROYED);
        }
        return 0;
    }
    return s_watched.previousErrorHandler ? s_watched.previousErrorHandler(display, error) : 0;
}

int onXIOError(Display* display)
{
    if (display == s_watched.display && s_lossHandler) {
        endForLoss(WindowLoss::CONNECTION_LOST);
    }
    return s_watched.previousIOErrorHandler(display);
}

} // namespace

// Waits on its own thread for the server to hang up on the connection. Xlib notices a hang-up only
// in its own calls, and a GL driver that meets it first may never return to one (Mesa's EGL keeps
// resending the frame to a closed connection).
class X11WindowWatch::ConnectionMonitor {
public:
    explicit ConnectionMonitor(int connection) : _connection(connection)
    {
        if (pipe2(_wakePipe, O_CLOEXEC) == 0) {
            _thread = std::thread([this] { watch(); });
        }
    }

    ~ConnectionMonitor()
    {
        if (_thread.joinable()) {
            const char wake = 'e';
            while (write(_wakePipe[1], &wake, 1) < 0 && errno == EINTR) {
            }
            _thread.join();
        }
        for (int end : _wakePipe) {
            if (end >= 0) {
                close(end);
            }
        }
    }

private:
    void watch()
    {
        pollfd waits[] = {{_connection, POLLRDHUP, 0}, {_wakePipe[0], POLLIN, 0}};
        for (;;) {
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (waits[1].revents != 0) {
                return;
            }
            if (waits[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
                endForLoss(WindowLoss::CONNECTION_LOST);
            }
        }
    }

    int _connection;
    int _wakePipe[2] = {-1, -1};
    std::thread _thread;
};

std::unique_ptr<X11WindowWatch> X11WindowWatch::create(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (s_watched.display || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    std::unique_ptr<X11WindowWatch> watch(new X11WindowWatch());
    s_watched.display = info.info.x11.display;
    s_watched.window = info.info.x11.window;
    s_watched.destroyed = false;
    int opcode = 0;
    int firstEvent = 0;
    if (!XQueryExtension(s_watched.display, "GLX", &opcode, &firstEvent, &s_watched.glxFirstError)) {
        s_watched.glxFirstError = 0;
    }
    s_watched.previousErrorHandler = XSetErrorHandler(onXError);
    s_watched.previousIOErrorHandler = XSetIOErrorHandler(onXIOError);
    watch->_previousWindowEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE) == SDL_ENABLE;
    if (s_lossHandler) {
        watch->_connectionMonitor = std::make_unique<ConnectionMonitor>(ConnectionNumber(s_watched.display));
    }
    return watch;
}

X11WindowWatch::~X11WindowWatch()
{
    _connectionMonitor.reset();
    SDL_EventState(SDL_SYSWMEVENT, _previousWindowEvents ? SDL_ENABLE : SDL_DISABLE);
    // A handler installed after this one (a library's own) stays; it may still pass errors on to
    // this one, which then passes them to the one before it.
    const XErrorHandler current = XSetErrorHandler(s_watched.previousErrorHandler);
    if (current != onXError) {
        XSetErrorHandler(current);
    }
    const XIOErrorHandler currentIO = XSetIOErrorHandler(s_watched.previousIOErrorHandler);
    if (currentIO != onXIOError) {
        XSetIOErrorHandler(currentIO);
    }
    s_watched.display = nullptr;
    s_watched.window = 0;
}

bool X11WindowWatch::isWindowDestroyed() const
{
    return s_watched.destroyed;
}

void X11WindowWatch::setLossHandler(void (*handler)(WindowLoss))
{
    s_lossHandler = handler;
}

void X11WindowWatch::notice(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& native = event.syswm.msg->msg.x11.event;
    if (native.type == DestroyNotify && native.xdestroywindow.window == s_watched.window) {
        s_watched.destroyed = true;
    }
}

void X11WindowWatch::settle()
{
    XSync(s_watched.display, False);
}

} // namespace qf
