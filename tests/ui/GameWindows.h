#pragma once

// Walking the X windows of a game run in a window on the tests' X display: the game's own, and the
// child windows it holds (a web page's).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace qf::test {

// A connection to the test's X server for walking the game's windows. Windows come and go while the
// game runs, so a request about one that is already gone fails that request (it reads as "not found"),
// never the test process, as Xlib's default handler would make it.
Display* openDisplayForWalking();

// The first mapped window, depth first under window, whose attributes pass the test.
Window findWindow(Display* display, Window window, const std::function<bool(Window, const XWindowAttributes&)>& test);

// The game's window: the 960 × 640 one.
Window findGameWindow(Display* display);

} // namespace qf::test
