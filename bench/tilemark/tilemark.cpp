// The tilemark: a map of side × side tiles (bench/TilemapFiles.h: four layers of 32-pixel tiles,
// base64 + zlib) scrolled 3 pixels right and 2 up a frame in a 960 × 640 view, wrapping inside the
// map: in the game shell on the bundle beside this file (main.js, which logs its load time), timed as
// the bunnymark times it (script_ms, engine_ms, gl_ms; ShellRun.h); in the bare program
// (BareTilemark), first, in a child process; and in LÖVE (love/main.lua: the layers in SpriteBatches,
// "static" with every cell added once and "view" refilled with the cells in view) when the `love`
// program is installed, for comparison only (apt-get install love). 60 warm-up and 300 measured
// frames. compare.sh runs every size, interleaved, in one X server and prints the table.
//
//   bench_tilemark --side N [--headless] [--frames M] [--only-ours] [--love-static]
// --frames measures M frames after min(60, M) warm-up frames instead of 300 after 60 (ours and the
// bare program; LÖVE keeps its 300): with callgrind.sh, a run short enough for callgrind.
// --love-static adds LÖVE's static batches (which hold every cell of the map: about 180 bytes a filled
// cell, so not for the largest maps on a small machine).

#include "BareTilemark.h"
#include "ShellRun.h"
#include "TilemapFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool writeMap(const std::string& folder, int side)
{
    std::ofstream map(folder + "/map.tmx");
    map << tilemap_bench::mapXml(side);
    map.close();
    return map && tilemap_bench::writeTileset(folder + "/");
}

std::string what(int side)
{
    return "side=" + std::to_string(side);
}

// LÖVE's line for the map in the folder.
std::string loveLine(const std::string& folder, const char* mode)
{
    return lastLineStartingWith(std::string("love '") + QF_TILEMARK_LOVE_DIR + "' '" + folder + "/map.tmx' " + mode +
                                    " 2>/dev/null",
                                "love ");
}

} // namespace

int main(int argc, char** argv)
{
    int side = 256;
    bool headless = !std::getenv("DISPLAY") || !*std::getenv("DISPLAY");
    bool bare = false;
    bool onlyOurs = false;
    bool loveStatic = false;
    RunLength length;
    std::string bareMap;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--side" && i + 1 < argc) {
            side = std::atoi(argv[++i]);
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--bare" && i + 1 < argc) {
            bare = true;
            bareMap = argv[++i];
        } else if (argument == "--only-ours") {
            onlyOurs = true;
        } else if (argument == "--love-static") {
            loveStatic = true;
        } else if (argument == "--frames" && i + 1 < argc) {
            length.measured = std::atoi(argv[++i]);
            length.warmUp = std::min(kWarmUpFrames, length.measured);
        } else {
            side = 0;
        }
    }
    if (side < 32 || side > 4096 || length.measured < 1 || length.measured > 100000) {
        std::fprintf(stderr,
                     "usage: %s --side N (32 to 4096) [--headless] [--frames M (1 to 100000)] [--only-ours] "
                     "[--love-static]\n",
                     argv[0]);
        return 64;
    }
    FrameTimes times;
    if (bare) {
        if (!runBareTilemark(bareMap, headless, length, &times)) {
            return 1;
        }
        std::printf("%s\n", times.line("bare", what(side)).c_str());
        return 0;
    }
    char pattern[] = "/tmp/qf_tilemark_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || !writeMap(made, side)) {
        std::fprintf(stderr, "tilemark: cannot write the map\n");
        return 1;
    }
    const std::string folder = made;
    const std::string self = quotedSelf();
    const std::string bareFigures =
        onlyOurs || self.empty()
            ? std::string()
            : lastLineStartingWith(self + " --side " + std::to_string(side) + " --frames " +
                                       std::to_string(length.measured) + " --bare '" + folder + "/map.tmx'" +
                                       (headless ? " --headless" : ""),
                                   "bare ");
    ShellRun run;
    run.bundle = QF_TILEMARK_BUNDLE_DIR;
    run.writeDocuments = [side](const std::string& documents) { return writeMap(documents, side); };
    run.headless = headless;
    run.fixedDeltaTime = 1.0f / 60.0f;
    run.length = length;
    if (!runGameShell(run, "tilemark", &times)) {
        std::filesystem::remove_all(folder);
        return 1;
    }
    const std::string engineFigures = times.line("tilemark", what(side));
    std::printf("%s\n", engineFigures.c_str());
    if (!onlyOurs) {
        const double engineMedian = fieldOf(engineFigures, "median_frame_ms");
        printBareRatio(engineMedian, bareFigures, headless);
        if (loveCanRun(headless)) {
            for (const char* mode : {"view", "static"}) {
                if (std::string(mode) == "static" && !loveStatic) {
                    continue;
                }
                const std::string loveFigures = loveLine(folder, mode);
                const double loveMedian = fieldOf(loveFigures, "median_frame_ms");
                if (loveFigures.empty() || loveMedian <= 0) {
                    std::printf("love: did not run (%s)\n", mode);
                } else {
                    std::printf("%s\nratio frame_vs_love_%s=%.3f\n", loveFigures.c_str(), mode,
                                engineMedian / loveMedian);
                }
            }
        }
    }
    std::fflush(nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
