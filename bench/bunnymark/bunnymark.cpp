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

#include "BareQuads.h"
#include "FrameTimes.h"
#include "ShellRun.h"

#include "renderer/Image.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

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

bool runEngine(int sprites, bool headless, RunLength length, FrameTimes* times)
{
    ShellRun run;
    run.bundle = QF_BUNNYMARK_BUNDLE_DIR;
    run.writeDocuments = [sprites](const std::string& folder) { return writeDocuments(folder, sprites); };
    run.headless = headless;
    run.length = length;
    return runGameShell(run, "bunnymark", times);
}

// The bare program's line, from a child process of this executable.
std::string bareLine(int sprites, bool headless)
{
    const std::string self = quotedSelf();
    return self.empty() ? ""
                        : lastLineStartingWith(self + " --bare --sprites " + std::to_string(sprites) +
                                                   (headless ? " --headless" : ""),
                                               "bare ");
}

// LÖVE's line for the same workload (love/main.lua), in the same display; empty when it did not run.
std::string loveLine(int sprites)
{
    return lastLineStartingWith(
        std::string("love '") + QF_BUNNYMARK_LOVE_DIR + "' " + std::to_string(sprites) + " 2>/dev/null", "love ");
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
        std::printf("%s\n", times.line("bare", "sprites=" + std::to_string(sprites)).c_str());
        return 0;
    }
    const std::string bareFigures = onlyOurs ? std::string() : bareLine(sprites, headless);
    if (!runEngine(sprites, headless, length, &times)) {
        return 1;
    }
    const std::string engineFigures = times.line("bunnymark", "sprites=" + std::to_string(sprites));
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
                engineCpu * 1000.0 / sprites, headless ? "offscreen" : "x11", shellContextKind());
    std::fflush(nullptr);
    if (loveCanRun(headless)) {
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
