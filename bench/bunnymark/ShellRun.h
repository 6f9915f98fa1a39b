#pragma once

// What the JavaScript frame benchmarks (bunnymark, textmark, tilemark) share: running the game shell on a
// bundle of their own with its frames timed, and reading the lines of the programs they compare with.

#include "FrameTimes.h"

#include <functional>
#include <string>

// How many frames are run before the measured ones, and how many are measured.
struct RunLength {
    int warmUp = kWarmUpFrames;
    int measured = kMeasuredFrames;
};

struct ShellRun {
    // The bundle with main.js, and what the runner writes into the game's Documents folder (a fresh
    // temporary folder, removed afterwards) for main.js to read; false when it cannot.
    std::string bundle;
    std::function<bool(const std::string& folder)> writeDocuments;
    // SDL's offscreen driver instead of a window.
    bool headless = false;
    RunLength length;
    // Seconds each frame's update is given; 0 for the time that passed.
    float fixedDeltaTime = 0.0f;
    // When set, the last frame's picture is written there as PNG (to tell that a change draws the same).
    std::string snapshot;
};

// Runs the game shell unpaced, each frame finished (glFinish) and timed from the director's frame
// events: script_ms the scheduler's update, engine_ms visit and render, gl_ms presenting and
// finishing. False (logged under name) when the Documents could not be written, the game did not
// start or ran no scene.
bool runGameShell(const ShellRun& run, const char* name, FrameTimes* times);

// How the last game's GL ES context was made: "egl", "glx" (an ES profile context of GLX) or "none".
const char* shellContextKind();

// The last line a command prints that starts with prefix, without its newline; empty when none.
std::string lastLineStartingWith(const std::string& command, const char* prefix);

// This program's own path, quoted for a shell command; empty when unknown.
std::string quotedSelf();

// Whether an executable of that name is on the PATH.
bool onPath(const std::string& name);

// The number after " name=" in a line; 0 when missing.
double fieldOf(const std::string& line, const char* name);

// Prints the bare program's line, then "ratio frame_vs_bare=…" (the engine's median frame over the
// bare one's) with how the game was shown, and flushes.
void printBareRatio(double engineMedianMs, const std::string& bareFigures, bool headless);

// Whether LÖVE (Debian's love package, a comparison only, never a dependency) can be run for the
// comparison; when it cannot, a line saying why is printed.
bool loveCanRun(bool headless);
