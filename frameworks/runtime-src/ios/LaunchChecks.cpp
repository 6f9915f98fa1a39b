/*
 * Decides whether the game can start and turns the first failed check into a message on the
 * standard error and an exit status. The bundle is checked first, then the display is probed, and
 * the screen size comes last because its limits are taken from the probe.
 */
#include "LaunchChecks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The entry script and its compiled form, which the script loader prefers.
constexpr const char* kEntryScripts[] = {"main.js", "main.jsc"};

// A variable that is set but empty counts as unset. With DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0
// the result is "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0 cannot be reached".
std::string displayDescription()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    std::string description;
    if (display && *display) {
        description = std::string("DISPLAY=") + display;
    }
    if (wayland && *wayland) {
        description += std::string(description.empty() ? "" : ", ") + "WAYLAND_DISPLAY=" + wayland;
    }
    return description + " cannot be reached";
}

} // namespace

bool checkBundle(const std::string& bundlePath, std::string* problem)
{
    namespace fs = std::filesystem;
    // Passing an error_code keeps these calls from throwing. Its value is not read: a path that
    // cannot be examined gives false and is reported like a missing one.
    std::error_code error;
    if (!fs::exists(bundlePath, error)) {
        *problem = "the bundle folder " + bundlePath + " does not exist";
        return false;
    }
    if (!fs::is_directory(bundlePath, error)) {
        *problem = "the bundle " + bundlePath + " is not a folder";
        return false;
    }
    // One of the two is enough. A folder named main.js does not count, but a link to a regular
    // file does.
    for (const char* script : kEntryScripts) {
        if (fs::is_regular_file(fs::path(bundlePath) / script, error)) {
            return true;
        }
    }
    *problem = "the bundle " + bundlePath + " has no main.js (nor main.jsc) to run";
    return false;
}

int checkLaunch(const std::string& bundlePath, const qf::WindowSettings& screen, const char* program)
{
    std::string problem;
    // Needs no display, so a wrong bundle is reported even on a machine without one.
    if (!checkBundle(bundlePath, &problem)) {
        std::fprintf(stderr, "quillfen: %s\n", problem.c_str());
        return kExitNoBundle;
    }
    const qf::VideoProbe probe = qf::PlatformWindow::probeSdlVideo(screen);
    switch (probe.result) {
    case qf::VideoProbe::Result::READY:
        break;
    case qf::VideoProbe::Result::NO_DISPLAY:
        // Offscreen video uses no display, so the display variables and the --headless hint would
        // not help here.
        if (screen.offscreen) {
            std::fprintf(stderr, "quillfen: SDL's offscreen video cannot be started\n");
        } else {
            std::fprintf(stderr, "quillfen: no display to open the game window on (%s); use --headless to run "
                                 "without a window\n",
                         displayDescription().c_str());
        }
        return kExitNoDisplay;
    case qf::VideoProbe::Result::NO_GL_CONTEXT:
        std::fprintf(stderr, "quillfen: the display gives no OpenGL ES 2.0 context\n");
        return kExitNoDisplay;
    }
    // The option parser only applies a fixed limit to each side; this one depends on what the
    // probe found.
    if (!probe.holdsScreen(screen.width, screen.height)) {
        // The division comes before the shift: bytes / 4 gives pixels at four bytes each, and >>
        // 20 gives units of 1048576. A limit of 268435456 bytes would print as 64 megapixels and
        // 256 MiB.
        std::fprintf(stderr,
                     "invalid value for --screen: %dx%d is larger than a GL surface here can be (at most %d pixels "
                     "a side and %lld megapixels, %lld MiB a buffer)\n%s",
                     screen.width, screen.height, probe.maxSurfaceSide,
                     static_cast<long long>(qf::kMaxSurfaceBytes / 4 >> 20),
                     static_cast<long long>(qf::kMaxSurfaceBytes >> 20), launchUsage(program).c_str());
        return kExitUsage;
    }
    return 0;
}
