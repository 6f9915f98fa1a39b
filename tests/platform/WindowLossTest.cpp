// The game's window taken away by another program, as a window manager, xkill or `xdotool
// windowkill` would: destroyed, the game ends as when its window is closed (status 0); its whole
// connection killed, the game ends at once with the status of an unreachable display (69). Either
// way with a line saying so, and never with Xlib's own error report.

#include "platform/GameProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// After every other header: Xlib's macros (None, Bool, Status) clash with names in them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using qf::test::GameProcess;

// A connection of the test's own to the server.
class XConnection {
public:
    explicit XConnection(const std::string& display) : _display(XOpenDisplay(display.c_str())) {}
    ~XConnection()
    {
        if (_display) {
            XCloseDisplay(_display);
        }
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return _display; }

    // The viewable window whose _NET_WM_PID is pid, or 0.
    Window findViewableWindowOf(pid_t pid) const { return search(DefaultRootWindow(_display), pid); }

private:
    Window search(Window window, pid_t pid) const
    {
        if (ownerPid(window) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(_display, window, &attributes) && attributes.map_state == IsViewable) {
                return window;
            }
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(_display, window, &root, &parent, &children, &count)) {
            return 0;
        }
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            found = search(children[i], pid);
        }
        if (children) {
            XFree(children);
        }
        return found;
    }

    long ownerPid(Window window) const
    {
        const Atom pidAtom = XInternAtom(_display, "_NET_WM_PID", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (pidAtom != None
            && XGetWindowProperty(_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                  &data)
                == Success
            && data && items == 1 && format == 32) {
            pid = *reinterpret_cast<long*>(data);
        }
        if (data) {
            XFree(data);
        }
        return pid;
    }

    Display* _display;
};

struct Loss {
    const char* name;
    void (*takeAway)(Display* display, Window window);
    int exitStatus;
    const char* line;
};

const Loss kLosses[] = {
    {"window destroyed", [](Display* display, Window window) { XDestroyWindow(display, window); }, 0,
     "PlatformWindow: the window was destroyed by another program; quitting"},
    {"connection killed", [](Display* display, Window window) { XKillClient(display, window); }, 69,
     "PlatformWindow: the connection to the display was lost; quitting"},
};

TEST(WindowLossTest, AGameWhoseWindowIsTakenAwayEndsWithTheStatusTheReadmeGives)
{
    const qf::test::XServer server;
    if (server.display().empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    const XConnection connection(server.display());
    ASSERT_NE(connection.get(), nullptr);
    for (const Loss& loss : kLosses) {
        // GLX by default, EGL when asked for: their drivers meet the loss in different calls.
        for (const char* forceEgl : {static_cast<const char*>(nullptr), "1"}) {
            SCOPED_TRACE(std::string(loss.name) + (forceEgl ? ", EGL context" : ", GLX context"));
            qf::test::TempDir folder;
            folder.write("bundle/main.js", "var scene = new qf.Scene(); scene.init();\n"
                                           "qf.Director.getInstance().runWithScene(scene);\n"
                                           "log('running');\n");
            GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--screen", "320x200", "--timeout", "120"},
                             {{"DISPLAY", server.display().c_str()},
                              {"WAYLAND_DISPLAY", nullptr},
                              {"SDL_VIDEODRIVER", nullptr},
                              {"SDL_VIDEO_X11_FORCE_EGL", forceEgl}});
            ASSERT_TRUE(game.waitForOutput("JS: running", 60s)) << game.output();
            Window window = 0;
            for (const auto deadline = std::chrono::steady_clock::now() + 60s;
                 !window && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
                window = connection.findViewableWindowOf(game.pid());
            }
            ASSERT_NE(window, 0u) << game.output();
            // A few frames into the game, so that the loss meets it while it draws.
            std::this_thread::sleep_for(300ms);
            loss.takeAway(connection.get(), window);
            XSync(connection.get(), False);
            EXPECT_EQ(game.waitForExit(120s), loss.exitStatus) << game.output();
            const std::string output = game.output();
            EXPECT_NE(output.find(loss.line), std::string::npos) << output;
            EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
            EXPECT_EQ(output.find("XIO"), std::string::npos) << output;
            EXPECT_EQ(output.find("X connection to"), std::string::npos) << output;
        }
    }
}

} // namespace
