/*
 * Searches an X server's window tree depth first for a viewable window that passes a caller's
 * test, and picks out the game by its size.
 */
#include "ui/GameWindows.h"

namespace qf::test {

Display* openDisplayForWalking()
{
    // Xlib keeps one error handler per process, so this one serves every connection, not just the
    // one opened here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return XOpenDisplay(nullptr);
}

Window findWindow(Display* display, Window window, const std::function<bool(Window, const XWindowAttributes&)>& test)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        // A window destroyed after its parent listed it ends here, and the caller's loop goes on
        // to its siblings.
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && test(children[i], attributes)) {
            found = children[i];
        } else {
            found = findWindow(display, children[i], test);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

Window findGameWindow(Display* display)
{
    // Only descendants are tested, so a root window of 960 × 640 is not itself taken for the game.
    return findWindow(display, DefaultRootWindow(display),
                      [](Window, const XWindowAttributes& a) { return a.width == 960 && a.height == 640; });
}

} // namespace qf::test
