// What showing frames costs: processor time per frame (all threads, the software rasteriser's
// included) of the idle sample game and of a bare SDL program that clears and swaps a window of
// the same settings at 60 frames a second, at 960 × 640 and 1280 × 800.
//
// Run it under an X server without a screen (xvfb-run -a build/bench/bench_frame_present); without
// a display both run on SDL's offscreen driver. The label says which. Counters: cpu_ms_per_frame,
// fps, and for the game vs_bare, its time per frame over the bare program's (target: at most 1.3).
//
// Both are processes of their own, measured alike: the cost per frame is the difference between a
// run of 1260 frames and one of 60 (start-up and the end of a run cancel out), divided by the 1200
// frames between. The bare program is this executable started with --bare. A first throwaway run
// takes the place of a fresh X server's first client, which Xvfb serves slowly for its whole life.

#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kFrames = 1200;
constexpr int kShortRunFrames = 60;
constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);

using Clock = std::chrono::steady_clock;

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

std::string videoLabel()
{
    return hasDisplay() ? std::string("x11 DISPLAY=") + std::getenv("DISPLAY") : "SDL offscreen";
}

// The bare program: a window of the game's settings (the depth and stencil bits it asks for), its
// events taken, cleared as the engine clears a frame and swapped, 60 times a second. The exit
// status.
int runBareProgram(int width, int height, int frames)
{
    qf::WindowSettings settings;
    settings.title = "bare";
    settings.width = width;
    settings.height = height;
    settings.depthBits = 24;
    settings.stencilBits = 8;
    settings.offscreen = !hasDisplay();
    std::unique_ptr<qf::PlatformWindow> window = qf::PlatformWindow::createSdlWindow(settings);
    qf::PlatformWindow::ContextHandle context = window ? window->createContext(nullptr) : nullptr;
    if (!context) {
        return 1;
    }
    Clock::time_point next = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        // Every SDL program takes its window's events.
        window->pumpEvents();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window->swapWindow();
        next += kFrameInterval;
        std::this_thread::sleep_until(next);
    }
    window->destroyContext(context);
    return 0;
}

struct ChildRun {
    bool finished = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
};

// Runs the program with the arguments, its output thrown away, and waits for it.
ChildRun runChild(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ChildRun run;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return run;
}

ChildRun runBare(int width, int height, int frames)
{
    return runChild({"/proc/self/exe", "--bare", std::to_string(width), std::to_string(height),
                     std::to_string(frames)});
}

// The game executable on the sample bundle until it has saved its frame number `frames`.
ChildRun runGame(int width, int height, int frames)
{
    char folder[] = "/tmp/qf_bench_present_XXXXXX";
    if (!mkdtemp(folder)) {
        return ChildRun();
    }
    const std::string screenshot = std::string(folder) + "/frame.png";
    const std::string documents = std::string(folder) + "/Documents";
    std::vector<std::string> arguments = {QF_QUILLFEN_EXECUTABLE, "--documents", documents, "--screen",
                                          std::to_string(width) + "x" + std::to_string(height), "--frames",
                                          std::to_string(frames), "--screenshot", screenshot, "--timeout", "300"};
    if (!hasDisplay()) {
        arguments.push_back("--headless");
    }
    const ChildRun run = runChild(arguments);
    std::remove(screenshot.c_str());
    rmdir(documents.c_str());
    rmdir(folder);
    return run;
}

// Milliseconds per frame of the bare program, by screen size, for the game's ratio.
std::map<std::pair<int, int>, double>& bareMilliseconds()
{
    static std::map<std::pair<int, int>, double> measured;
    return measured;
}

// Measures runs of kShortRunFrames and of kShortRunFrames + kFrames frames; the milliseconds per
// frame between, or a negative number when a run failed.
template <typename Run>
double measure(benchmark::State& state, Run run)
{
    // A fresh X server's first client stays slow: let a throwaway run be that client.
    static const bool serverWarmed = runBare(320, 200, kShortRunFrames).finished;
    (void)serverWarmed;
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const ChildRun shortRun = run(width, height, kShortRunFrames);
    const ChildRun longRun = run(width, height, kShortRunFrames + kFrames);
    if (!shortRun.finished || !longRun.finished) {
        state.SkipWithError("a run did not finish");
        return -1.0;
    }
    const double milliseconds = (longRun.cpuSeconds - shortRun.cpuSeconds) * 1000.0 / kFrames;
    state.SetIterationTime(milliseconds / 1000.0);
    state.counters["cpu_ms_per_frame"] = milliseconds;
    state.counters["fps"] = kFrames / (longRun.wallSeconds - shortRun.wallSeconds);
    state.SetLabel(videoLabel());
    return milliseconds;
}

void bareClearAndSwap(benchmark::State& state)
{
    for (auto _ : state) {
        const double milliseconds = measure(state, runBare);
        if (milliseconds > 0.0) {
            bareMilliseconds()[{state.range(0), state.range(1)}] = milliseconds;
        }
    }
}

void idleSampleGame(benchmark::State& state)
{
    for (auto _ : state) {
        const double milliseconds = measure(state, runGame);
        const auto bare = bareMilliseconds().find({state.range(0), state.range(1)});
        if (milliseconds > 0.0 && bare != bareMilliseconds().end()) {
            state.counters["vs_bare"] = milliseconds / bare->second;
        }
    }
}

// The bare program first: the game's ratio needs its figure.
BENCHMARK(bareClearAndSwap)->Args({960, 640})->Args({1280, 800})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(idleSampleGame)->Args({960, 640})->Args({1280, 800})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--bare") {
        return runBareProgram(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
