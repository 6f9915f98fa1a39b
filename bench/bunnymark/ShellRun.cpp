/*
 * Launches the game shell, runs a fixed number of frames and turns clock readings into per-frame
 * times. Listeners on the director's events fill one set of marks while a frame runs, and the loop
 * reads them once that frame has finished. Launch, context, listeners, frames, listener removal
 * and termination follow in that order, around a temporary Documents folder that has to exist
 * before launch. The remaining helpers run other programs, pick figures out of their printed lines
 * and print the comparison.
 */
#include "ShellRun.h"

#include "AppController.h"

#include "core/base/Director.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerCustom.h"
#include "platform/ios/Application.h"
#include "platform/ios/GLView.h"
#include "platform/ios/MainBundle.h"
#include "platform/ios/PlatformEvents.h"
#include "platform/ios/PlatformGLContext.h"
#include "platform/ios/QFEAGLView.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"

#include "../CallgrindMarks.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set once a game's context is current and read through shellContextKind(). A later run that fails
// to start leaves the earlier value in place.
const char* contextKind = "none";

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The director's frame events, as time points of the frame being run.
struct FrameMarks {
    Clock::time_point beforeUpdate;
    Clock::time_point afterUpdate;
    Clock::time_point afterDraw;
};

// The frame drawn so far (before it is presented) as a PNG file, rows from the top.
bool saveSnapshot(const std::string& path)
{
    // Four bytes per pixel keep every row a multiple of four, so GL's default pack alignment adds
    // no padding between rows.
    std::vector<unsigned char> rows(static_cast<size_t>(kViewWidth) * kViewHeight * 4);
    glReadPixels(0, 0, kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<unsigned char> flipped(rows.size());
    const size_t stride = static_cast<size_t>(kViewWidth) * 4;
    for (int y = 0; y < kViewHeight; ++y) {
        // GL returns the bottom row first, so output row 0 is taken from row kViewHeight - 1.
        std::copy_n(&rows[(kViewHeight - 1 - y) * stride], stride, &flipped[y * stride]);
    }
    auto* image = new qf::Image();
    const bool saved = image->initWithRawData(flipped.data(), static_cast<ssize_t>(flipped.size()), kViewWidth,
                                              kViewHeight, 8, false) &&
                       image->saveToFile(path, false);
    image->release();
    return saved;
}

} // namespace

namespace {

// Gives true only if the shell launched with a GL view, its context became current, a scene was
// running after the last frame and any requested snapshot was written. A failed start skips the
// frame loop but still goes through the cleanup below.
bool runInDocuments(const ShellRun& run, const char* name, const std::string& documents, FrameTimes* times)
{
    // Both paths are set before the controller exists, so the launch already finds this run's
    // bundle and Documents.
    qf::MainBundle::setBundlePath(run.bundle);
    qf::MainBundle::setDocumentsPath(documents);
    qf::WindowSettings screen;
    screen.width = kViewWidth;
    screen.height = kViewHeight;
    screen.offscreen = run.headless;

    AppController controller(screen);
    bool launched = false;
    {
        const qf::Application::ShellCall call;
        launched = controller.applicationDidFinishLaunching();
        if (launched) {
            qf::PlatformEvents::post(qf::PlatformEvent::lifecycle(qf::LifecycleEvent::DID_BECOME_ACTIVE));
            // Lays the game view out in the window, as the end of a run-loop pass does.
            qf::PlatformEvents::finishDelivery();
        }
    }
    qf::Director* director = qf::Director::getInstance();
    bool ran = launched && director->getOpenGLView();
    if (ran) {
        // As the frame driver does before every frame.
        auto* view = static_cast<qf::QFEAGLView*>(director->getOpenGLView()->getEAGLView());
        ran = view && qf::PlatformGLContext::setCurrentContext(view->context());
    }
    director->setFixedDeltaTime(run.fixedDeltaTime);
    FrameMarks marks;
    bool lastFrame = false;
    bool snapshotFailed = false;
    qf::EventDispatcher* dispatcher = director->getEventDispatcher();
    // Kept so that they can be removed below: the callbacks hold references to locals of this
    // function and must not outlive it.
    qf::EventListenerCustom* listeners[] = {
        dispatcher->addCustomEventListener(qf::Director::EVENT_BEFORE_UPDATE,
                                           [&marks](qf::EventCustom*) { marks.beforeUpdate = Clock::now(); }),
        dispatcher->addCustomEventListener(qf::Director::EVENT_AFTER_UPDATE,
                                           [&marks](qf::EventCustom*) { marks.afterUpdate = Clock::now(); }),
        dispatcher->addCustomEventListener(qf::Director::EVENT_AFTER_DRAW,
                                           [&](qf::EventCustom*) {
                                               // The time is taken before the snapshot, so reading
                                               // back and encoding the picture count towards the
                                               // last frame's gl_ms and frame_ms, not its
                                               // engine_ms.
                                               marks.afterDraw = Clock::now();
                                               if (lastFrame && !run.snapshot.empty()) {
                                                   snapshotFailed = !saveSnapshot(run.snapshot);
                                               }
                                           }),
    };
    if (ran) {
        contextKind = eglGetCurrentContext() != EGL_NO_CONTEXT ? "egl" : "glx";
    }
    const RunLength length = run.length;
    // With 60 warm-up and 300 measured frames, indices 0 to 59 are run only, 60 is the first
    // recorded and 359 the last.
    for (int frame = 0; ran && frame < length.warmUp + length.measured; ++frame) {
        if (frame == length.warmUp) {
            // Under callgrind --instr-atstart=no, only the measured frames are counted.
            CALLGRIND_START_INSTRUMENTATION;
        }
        // Set before mainLoop(), because the after-draw listener reads it during the frame.
        lastFrame = frame + 1 == length.warmUp + length.measured;
        const Clock::time_point start = Clock::now();
        {
            const qf::Application::ShellCall call;
            director->mainLoop();
        }
        // Every program compared waits for the frame to be drawn: a software rasteriser may
        // otherwise defer the drawing past the frame it belongs to.
        glFinish();
        const Clock::time_point end = Clock::now();
        // The three parts can add up to less than frameMs: the time between start and the
        // before-update event belongs to none of them.
        if (frame >= length.warmUp) {
            times->frameMs.push_back(millisecondsBetween(start, end));
            times->scriptMs.push_back(millisecondsBetween(marks.beforeUpdate, marks.afterUpdate));
            times->engineMs.push_back(millisecondsBetween(marks.afterUpdate, marks.afterDraw));
            times->glMs.push_back(millisecondsBetween(marks.afterDraw, end));
            // Overwritten by each measured frame, so the last frame's count remains.
            times->drawCalls = director->getRenderer()->getDrawnBatches();
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    // main.js runs the scene; without it nothing was measured.
    ran = ran && director->getRunningScene();
    for (qf::EventListenerCustom* listener : listeners) {
        dispatcher->removeEventListener(listener);
    }
    {
        const qf::Application::ShellCall call;
        qf::PlatformEvents::post(qf::PlatformEvent::lifecycle(qf::LifecycleEvent::WILL_TERMINATE));
    }
    if (!ran) {
        std::fprintf(stderr, "%s: the game did not start\n", name);
    } else if (snapshotFailed) {
        std::fprintf(stderr, "%s: the snapshot could not be written to %s\n", name, run.snapshot.c_str());
    }
    return ran && !snapshotFailed;
}

} // namespace

bool runGameShell(const ShellRun& run, const char* name, FrameTimes* times)
{
    // mkdtemp replaces the six X characters in place, so folder holds the real path afterwards.
    // The name becomes part of that path and must not contain a slash.
    std::string folder = std::string("/tmp/qf_") + name + "_XXXXXX";
    if (!mkdtemp(folder.data()) || !run.writeDocuments(folder)) {
        std::fprintf(stderr, "%s: cannot write the Documents folder\n", name);
        return false;
    }
    const bool ran = runInDocuments(run, name, folder, times);
    std::filesystem::remove_all(folder);
    return ran;
}

const char* shellContextKind()
{
    return contextKind;
}

std::string lastLineStartingWith(const std::string& command, const char* prefix)
{
    // popen hands the command to a shell, so callers may use quotes and redirections in it.
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        return "";
    }
    std::string line;
    // A line has to fit in 511 characters; fgets returns a longer one in pieces, and each piece is
    // tested against the prefix.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) {
        if (std::strncmp(buffer, prefix, std::strlen(prefix)) == 0) {
            // A later match replaces an earlier one, which is how the last line wins.
            line = buffer;
        }
    }
    pclose(child);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

std::string quotedSelf()
{
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        return "";
    }
    return std::string("'") + self + "'";
}

bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path) {
        return false;
    }
    const std::string folders = path;
    size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) the colon is at 8 and the next start is 9. No further
    // colon is found, so the end is clamped to 13, and start becomes 14 and ends the loop.
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, colon - start) + "/" + name;
        // Empty entries are skipped rather than taken as the current folder.
        if (colon > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

double fieldOf(const std::string& line, const char* name)
{
    // The leading space and the equals sign keep a name from matching inside a longer one. In
    // "bare median_frame_ms=2.5" the match is at 4 and the name has 15 characters, so the number
    // starts at 4 + 15 + 2 = 21.
    const size_t at = line.find(std::string(" ") + name + "=");
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::strlen(name) + 2);
}

void printBareRatio(double engineMedianMs, const std::string& bareFigures, bool headless)
{
    const double bareMedian = fieldOf(bareFigures, "median_frame_ms");
    // An empty bare line gives a median of 0, and the ratio is then printed as 0.000 instead of
    // dividing by zero.
    std::printf("%s\nratio frame_vs_bare=%.3f video=%s context=%s\n", bareFigures.c_str(),
                bareMedian > 0 ? engineMedianMs / bareMedian : 0.0, headless ? "offscreen" : "x11", shellContextKind());
    std::fflush(nullptr);
}

bool loveCanRun(bool headless)
{
    if (headless) {
        std::printf("love: not run (it needs a display)\n");
        return false;
    }
    if (!onPath("love")) {
        std::printf("love: not installed (Debian package love); only ours was measured\n");
        return false;
    }
    return true;
}
