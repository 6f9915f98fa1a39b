// The JavaScript bunnymark: the game shell runs the bundle beside this file (main.js) with N
// bunnies, unpaced, and the frames are timed from the director's own frame events:
//   script_ms  the scheduler's update (the script update and the native calls it makes);
//   engine_ms  visit, batching, vertex upload and the GL calls of the render;
//   gl_ms      presenting the frame and waiting for it to be drawn (swap and glFinish: the
//              software rasteriser draws there).
// The bare program (BareQuads) runs first in a child process of the same window settings, so both
// lines and the ratio come from one run. In a window, LÖVE then runs the same workload (love/main.lua:
// one sprite batch per frame) when the `love` program is installed; it is for comparison only and
// not installed by scripts/setup (apt-get install love). Without it only ours is measured.
// compare.sh runs both at 1,000, 10,000 and 50,000 sprites, interleaved, in one X server.
//
//   bench_bunnymark --sprites N [--headless] [--frames M] [--only-ours]
// Without --headless (and with a DISPLAY) both run in an SDL window, for example under
// `xvfb-run -a`; with it, or without a display, on SDL's offscreen driver. --frames measures M frames
// after min(60, M) warm-up frames instead of 300 after 60, and --only-ours skips the bare program and
// LÖVE: together they make a run short enough for callgrind (see compare.sh --callgrind).

#include "AppController.h"
#include "BareQuads.h"
#include "FrameTimes.h"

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
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The bunny texture and the bunny count where main.js reads them.
bool writeDocuments(const std::string& folder, int sprites)
{
    std::ofstream config(folder + "/bunnymark.json");
    config << "{\"sprites\": " << sprites << "}\n";
    if (!config) {
        return false;
    }
    std::vector<unsigned char> pixels = bunnyPixels();
    auto* image = new qf::Image();
    const bool saved = image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kBunnyWidth,
                                              kBunnyHeight, 8, false)
        && image->saveToFile(folder + "/bunny.png", false);
    image->release();
    return saved;
}

// How the game's GL ES context was made: "egl", or "glx" (an ES profile context of GLX).
const char* contextKind = "none";

// The director's frame events, as time points of the frame being run.
struct FrameMarks {
    Clock::time_point beforeUpdate;
    Clock::time_point afterUpdate;
    Clock::time_point afterDraw;
};

// How many frames are run before the measured ones, and how many are measured.
struct RunLength {
    int warmUp = kWarmUpFrames;
    int measured = kMeasuredFrames;
};

bool runEngine(int sprites, bool headless, RunLength length, FrameTimes* times)
{
    char folder[] = "/tmp/qf_bunnymark_XXXXXX";
    if (!mkdtemp(folder) || !writeDocuments(folder, sprites)) {
        std::fprintf(stderr, "bunnymark: cannot write the Documents folder\n");
        return false;
    }
    qf::MainBundle::setBundlePath(QF_BUNNYMARK_BUNDLE_DIR);
    qf::MainBundle::setDocumentsPath(folder);
    qf::WindowSettings screen;
    screen.width = kViewWidth;
    screen.height = kViewHeight;
    screen.offscreen = headless;

    bool ran = false;
    {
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
        ran = launched && director->getOpenGLView();
        if (ran) {
            // As the frame driver does before every frame.
            auto* view = static_cast<qf::QFEAGLView*>(director->getOpenGLView()->getEAGLView());
            ran = view && qf::PlatformGLContext::setCurrentContext(view->context());
        }
        FrameMarks marks;
        qf::EventDispatcher* dispatcher = director->getEventDispatcher();
        qf::EventListenerCustom* listeners[] = {
            dispatcher->addCustomEventListener(qf::Director::EVENT_BEFORE_UPDATE,
                                               [&marks](qf::EventCustom*) { marks.beforeUpdate = Clock::now(); }),
            dispatcher->addCustomEventListener(qf::Director::EVENT_AFTER_UPDATE,
                                               [&marks](qf::EventCustom*) { marks.afterUpdate = Clock::now(); }),
            dispatcher->addCustomEventListener(qf::Director::EVENT_AFTER_DRAW,
                                               [&marks](qf::EventCustom*) { marks.afterDraw = Clock::now(); }),
        };
        if (ran) {
            contextKind = eglGetCurrentContext() != EGL_NO_CONTEXT ? "egl" : "glx";
        }
        for (int frame = 0; ran && frame < length.warmUp + length.measured; ++frame) {
            if (frame == length.warmUp) {
                // Under callgrind --instr-atstart=no, only the measured frames are counted.
                CALLGRIND_START_INSTRUMENTATION;
            }
            const Clock::time_point start = Clock::now();
            {
                const qf::Application::ShellCall call;
                director->mainLoop();
            }
            // Both programs wait for the frame to be drawn: a software rasteriser may otherwise
            // defer the drawing past the frame it belongs to.
            glFinish();
            const Clock::time_point end = Clock::now();
            if (frame >= length.warmUp) {
                times->frameMs.push_back(millisecondsBetween(start, end));
                times->scriptMs.push_back(millisecondsBetween(marks.beforeUpdate, marks.afterUpdate));
                times->engineMs.push_back(millisecondsBetween(marks.afterUpdate, marks.afterDraw));
                times->glMs.push_back(millisecondsBetween(marks.afterDraw, end));
                times->drawCalls = director->getRenderer()->getDrawnBatches();
            }
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        // main.js runs the scene; without it nothing was measured.
        ran = ran && director->getRunningScene();
        for (qf::EventListenerCustom* listener : listeners) {
            dispatcher->removeEventListener(listener);
        }
        const qf::Application::ShellCall call;
        qf::PlatformEvents::post(qf::PlatformEvent::lifecycle(qf::LifecycleEvent::WILL_TERMINATE));
    }
    std::filesystem::remove_all(folder);
    if (!ran) {
        std::fprintf(stderr, "bunnymark: the game did not start\n");
    }
    return ran;
}

// The bare program's line, from a child process of this executable.
std::string bareLine(int sprites, bool headless)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        return "";
    }
    const std::string command =
        std::string("'") + self + "' --bare --sprites " + std::to_string(sprites) + (headless ? " --headless" : "");
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        return "";
    }
    std::string line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) {
        if (std::strncmp(buffer, "bare ", 5) == 0) {
            line = buffer;
        }
    }
    pclose(child);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// Whether an executable of that name is on the PATH.
bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path) {
        return false;
    }
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, colon - start) + "/" + name;
        if (colon > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

// LÖVE's line for the same workload (love/main.lua), in the same display; empty when it did not run.
std::string loveLine(int sprites)
{
    const std::string command =
        std::string("love '") + QF_BUNNYMARK_LOVE_DIR + "' " + std::to_string(sprites) + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        return "";
    }
    std::string line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) {
        if (std::strncmp(buffer, "love ", 5) == 0) {
            line = buffer;
        }
    }
    pclose(child);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

double fieldOf(const std::string& line, const char* name)
{
    const size_t at = line.find(std::string(" ") + name + "=");
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::strlen(name) + 2);
}

} // namespace

int main(int argc, char** argv)
{
    int sprites = 1000;
    bool headless = !std::getenv("DISPLAY") || !*std::getenv("DISPLAY");
    bool bare = false;
    bool onlyOurs = false;
    RunLength length;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sprites" && i + 1 < argc) {
            sprites = std::atoi(argv[++i]);
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--bare") {
            bare = true;
        } else if (argument == "--only-ours") {
            onlyOurs = true;
        } else if (argument == "--frames" && i + 1 < argc) {
            length.measured = std::atoi(argv[++i]);
            length.warmUp = std::min(kWarmUpFrames, length.measured);
        } else {
            std::fprintf(stderr, "usage: %s --sprites N [--headless] [--frames M] [--only-ours]\n", argv[0]);
            return 64;
        }
    }
    if (sprites < 1 || sprites > 1000000) {
        std::fprintf(stderr, "bunnymark: --sprites takes 1 to 1000000\n");
        return 64;
    }
    if (length.measured < 1 || length.measured > 100000) {
        std::fprintf(stderr, "bunnymark: --frames takes 1 to 100000\n");
        return 64;
    }
    FrameTimes times;
    if (bare) {
        if (!runBareQuads(sprites, headless, &times)) {
            return 1;
        }
        std::printf("%s\n", times.line("bare", sprites).c_str());
        return 0;
    }
    const std::string bareFigures = onlyOurs ? std::string() : bareLine(sprites, headless);
    if (!runEngine(sprites, headless, length, &times)) {
        return 1;
    }
    const std::string engineFigures = times.line("bunnymark", sprites);
    if (onlyOurs) {
        const double cpu = FrameTimes::percentile(times.scriptMs, 0.5) + FrameTimes::percentile(times.engineMs, 0.5);
        std::printf("%s\nengine_cpu_us_per_sprite=%.3f\n", engineFigures.c_str(), cpu * 1000.0 / sprites);
        return 0;
    }
    std::printf("%s\n%s\n", engineFigures.c_str(), bareFigures.c_str());
    const double bareMedian = fieldOf(bareFigures, "median_frame_ms");
    const double engineCpu = FrameTimes::percentile(times.scriptMs, 0.5) + FrameTimes::percentile(times.engineMs, 0.5);
    std::printf("ratio frame_vs_bare=%.3f engine_cpu_us_per_sprite=%.3f video=%s context=%s\n",
                bareMedian > 0 ? fieldOf(engineFigures, "median_frame_ms") / bareMedian : 0.0,
                engineCpu * 1000.0 / sprites, headless ? "offscreen" : "x11", contextKind);
    std::fflush(nullptr);
    // LÖVE (Debian's love package) is a comparison only: it is not a dependency of the project.
    if (headless) {
        std::printf("love: not run (it needs a display)\n");
    } else if (!onPath("love")) {
        std::printf("love: not installed (Debian package love); only ours was measured\n");
    } else {
        const std::string loveFigures = loveLine(sprites);
        const double loveMedian = fieldOf(loveFigures, "median_frame_ms");
        if (loveFigures.empty() || loveMedian <= 0) {
            std::printf("love: did not run\n");
        } else {
            std::printf("%s\nratio frame_vs_love=%.3f\n", loveFigures.c_str(),
                        fieldOf(engineFigures, "median_frame_ms") / loveMedian);
        }
    }
    std::fflush(nullptr);
    return 0;
}
