// The textmark: text that changes every frame, drop shadows and particles, each workload of
// Workloads.h in the game shell on the bundle beside this file (main.js), unpaced, every update given
// 1/60 s, 180 warm-up and 300 measured frames, timed as the bunnymark times them (script_ms, engine_ms,
// gl_ms; ShellRun.h). The bare program (BareTextmark) runs first in a child process, and in a window
// LÖVE then runs the same workload (love/main.lua: `love.graphics.print`, a ParticleSystem) when the
// `love` program is installed; it is for comparison only (apt-get install love). compare.sh runs every
// workload, interleaved, in one X server and prints the table of ratios.
//
//   bench_textmark --workload NAME [--headless] [--frames M] [--only-ours] [--snapshot PNG]
// Without --headless (and with a DISPLAY) they run in an SDL window; with it, or without a display,
// on SDL's offscreen driver (LÖVE is then not run). --frames measures M frames after min(180, M)
// warm-up frames, --only-ours skips the bare program and LÖVE (for callgrind), and --snapshot writes
// our last frame's picture: with fixed steps a run draws the same picture every time, so two builds
// can be held against each other byte for byte.

#include "BareTextmark.h"
#include "ShellRun.h"
#include "TextmarkAssets.h"
#include "Workloads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool writeDocuments(const std::string& folder, const Workload& workload)
{
    std::ofstream config(folder + "/textmark.json");
    config << "{\"workload\": \"" << workload.name << "\", \"font\": \"" << kTrueTypeFont << "\"}\n";
    config.close();
    return config && writeTextmarkAssets(folder);
}

bool runEngine(const Workload& workload, bool headless, RunLength length, const std::string& snapshot,
               FrameTimes* times)
{
    ShellRun run;
    run.bundle = QF_TEXTMARK_BUNDLE_DIR;
    run.writeDocuments = [&workload](const std::string& folder) { return writeDocuments(folder, workload); };
    run.headless = headless;
    run.length = length;
    run.fixedDeltaTime = 1.0f / 60.0f;
    run.snapshot = snapshot;
    return runGameShell(run, "textmark", times);
}

// LÖVE's line for the workload (love/main.lua reads the assets from a folder of its own).
std::string loveLine(const Workload& workload)
{
    char folder[] = "/tmp/qf_textmark_love_XXXXXX";
    if (!mkdtemp(folder) || !writeTextmarkAssets(folder)) {
        return "";
    }
    const std::string line =
        lastLineStartingWith(std::string("love '") + QF_TEXTMARK_LOVE_DIR + "' " + workload.name + " '" + folder +
                                 "' '" + kTrueTypeFont + "' 2>/dev/null",
                             "love ");
    std::filesystem::remove_all(folder);
    return line;
}

std::string what(const Workload& workload)
{
    return std::string("workload=") + workload.name;
}

} // namespace

int main(int argc, char** argv)
{
    const Workload* workload = &kWorkloads[0];
    bool headless = !std::getenv("DISPLAY") || !*std::getenv("DISPLAY");
    bool bare = false;
    bool onlyOurs = false;
    std::string snapshot;
    RunLength length{kTextmarkWarmUpFrames, kMeasuredFrames};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--workload" && i + 1 < argc) {
            workload = findWorkload(argv[++i]);
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--bare") {
            bare = true;
        } else if (argument == "--only-ours") {
            onlyOurs = true;
        } else if (argument == "--snapshot" && i + 1 < argc) {
            snapshot = argv[++i];
        } else if (argument == "--frames" && i + 1 < argc) {
            length.measured = std::atoi(argv[++i]);
            length.warmUp = std::min(kTextmarkWarmUpFrames, length.measured);
        } else {
            workload = nullptr;
        }
        if (!workload) {
            std::fprintf(stderr, "usage: %s --workload NAME [--headless] [--frames M] [--only-ours] [--snapshot PNG]\nworkloads:",
                         argv[0]);
            for (const Workload& known : kWorkloads) {
                std::fprintf(stderr, " %s", known.name);
            }
            std::fprintf(stderr, "\n");
            return 64;
        }
    }
    if (length.measured < 1 || length.measured > 100000) {
        std::fprintf(stderr, "textmark: --frames takes 1 to 100000\n");
        return 64;
    }
    FrameTimes times;
    if (bare) {
        if (!runBareTextmark(*workload, headless, &times)) {
            return 1;
        }
        std::printf("%s\n", times.line("bare", what(*workload)).c_str());
        return 0;
    }
    const std::string self = quotedSelf();
    const std::string bareFigures =
        onlyOurs || self.empty()
            ? std::string()
            : lastLineStartingWith(self + " --bare --workload " + workload->name + (headless ? " --headless" : ""),
                                   "bare ");
    if (!runEngine(*workload, headless, length, snapshot, &times)) {
        return 1;
    }
    const std::string engineFigures = times.line("textmark", what(*workload));
    std::printf("%s\n", engineFigures.c_str());
    if (onlyOurs) {
        return 0;
    }
    const double engineMedian = fieldOf(engineFigures, "median_frame_ms");
    printBareRatio(engineMedian, bareFigures, headless);
    if (loveCanRun(headless)) {
        const std::string loveFigures = loveLine(*workload);
        const double loveMedian = fieldOf(loveFigures, "median_frame_ms");
        if (loveFigures.empty() || loveMedian <= 0) {
            std::printf("love: did not run\n");
        } else {
            std::printf("%s\nratio frame_vs_love=%.3f\n", loveFigures.c_str(), engineMedian / loveMedian);
        }
    }
    std::fflush(nullptr);
    return 0;
}
