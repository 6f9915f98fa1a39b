#pragma once

#include "platform/ios/PlatformWindow.h"

#include <memory>

struct SDL_Window;
union SDL_Event;

namespace qf {

// Notices when another program destroys the X11 window of an SDL window (XDestroyWindow). Xlib's
// own answer to the errors that the window's requests then meet is to end the process with status
// 1, from inside whatever call met them: while a watch lives, errors about its window only mark it
// destroyed, so that the game can end as it does when the window is closed; errors about anything
// else go to the handler installed before. Where nothing can go on, the loss handler (when one is
// set) ends the process: when the whole connection is lost (xkill, `xdotool windowkill`, the server
// ending), met by an Xlib call or by the watch's own thread, which waits for the server to hang up;
// and when the destroyed window's size was asked for while drawing, since Mesa's GLX then draws
// with a size it never got. Main thread only; one watch at a time.
class X11WindowWatch {
public:
    // Null for a window of another video driver (SDL's offscreen one, Wayland).
    static std::unique_ptr<X11WindowWatch> create(SDL_Window* window);
    // Restores the error handlers and the delivery of window-system events as they were.
    ~X11WindowWatch();
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    // Whether the window is known to be destroyed.
    bool isWindowDestroyed() const;

    // Called, on any thread, after a log line, as said above; it must end the process. None:
    // Xlib's handling.
    static void setLossHandler(void (*handler)(WindowLoss loss));

    // Looks at an event from SDL's queue: the window-system events (switched on while a watch lives)
    // carry the window's destroy notification.
    void notice(const SDL_Event& event);

    // Call once the SDL window is destroyed, before SDL's video quits: waits for the server's answer
    // to every request sent so far, so that the errors about the gone window still come here.
    void settle();

private:
    class ConnectionMonitor;

    X11WindowWatch() = default;
    bool _previousWindowEvents = false;
    // Only while a connection-lost handler is set.
    std::unique_ptr<ConnectionMonitor> _connectionMonitor;
};

} // namespace qf
