// What showing frames costs: processor time per frame (all threads, the software rasteriser's
// included) of the idle sample game and of a bare SDL program that clears and swaps a window of
// the same settings at 60 frames a second, at 960 × 640 and 1280 × 800.
//
// Run it under an X server without a screen (xvfb-run build/bench/bench_frame_present); without a
// display both run on SDL's offscreen driver. The label says which. Counters: cpu_ms_per_frame,
// fps, and for the game vs_bare, its time per frame over the bare program's (target: at most 1.3).
//
// The game is the real executable on the sample bundle: its cost per frame is the difference
// between a run of 1260 frames and one of 60 (start-up and the screenshot that ends each run cancel
// out), divided by the 1200 frames between.

#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int kFrames = 1200;
constexpr int kWarmUpFrames = 60;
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

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Milliseconds per frame of the bare program, by screen size, for the game's ratio.
std::map<std::pair<int, int>, double>& bareMilliseconds()
{
    static std::map<std::pair<int, int>, double> measured;
    return measured;
}

// The game window's settings: the depth and stencil bits the game asks for.
qf::WindowSettings windowSettings(int width, int height)
{
    qf::WindowSettings settings;
    settings.title = "bare";
    settings.width = width;
    settings.height = height;
    settings.depthBits = 24;
    settings.stencilBits = 8;
    settings.offscreen = !hasDisplay();
    return settings;
}

void bareClearAndSwap(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<qf::PlatformWindow> window = qf::PlatformWindow::createSdlWindow(windowSettings(width, height));
    qf::PlatformWindow::ContextHandle context = window ? window->createContext(nullptr) : nullptr;
    if (!context) {
        state.SkipWithError("no SDL window with a GL ES context");
        return;
    }
    // What the engine clears every frame.
    auto frame = [&window] {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window->swapWindow();
    };
    Clock::time_point next = Clock::now();
    auto paced = [&] {
        frame();
        next += kFrameInterval;
        std::this_thread::sleep_until(next);
    };
    for (auto _ : state) {
        for (int i = 0; i < kWarmUpFrames; ++i) {
            paced();
        }
        const double cpuStart = processCpuSeconds();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            paced();
        }
        const double cpuMilliseconds = (processCpuSeconds() - cpuStart) * 1000.0 / kFrames;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(cpuMilliseconds / 1000.0);
        state.counters["cpu_ms_per_frame"] = cpuMilliseconds;
        state.counters["fps"] = kFrames / seconds;
        bareMilliseconds()[{width, height}] = cpuMilliseconds;
    }
    window->destroyContext(context);
    state.SetLabel(videoLabel());
}

struct GameRun {
    bool finished = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
};

// The game executable on the sample bundle until it has saved its frame number `frames`.
GameRun runGame(int width, int height, int frames)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height);
    const std::string frameCount = std::to_string(frames);
    char folder[] = "/tmp/qf_bench_present_XXXXXX";
    GameRun run;
    if (!mkdtemp(folder)) {
        return run;
    }
    const std::string screenshot = std::string(folder) + "/frame.png";
    const std::string documents = std::string(folder) + "/Documents";
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(126);
        }
        const char* headless = hasDisplay() ? nullptr : "--headless";
        execl(QF_QUILLFEN_EXECUTABLE, QF_QUILLFEN_EXECUTABLE, "--documents", documents.c_str(), "--screen",
              screen.c_str(), "--frames", frameCount.c_str(), "--screenshot", screenshot.c_str(), "--timeout", "120",
              headless, static_cast<char*>(nullptr));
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
    std::remove(screenshot.c_str());
    rmdir(documents.c_str());
    rmdir(folder);
    return run;
}

void idleSampleGame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const GameRun shortRun = runGame(width, height, kWarmUpFrames);
        const GameRun longRun = runGame(width, height, kWarmUpFrames + kFrames);
        if (!shortRun.finished || !longRun.finished) {
            state.SkipWithError("the game did not save its frame");
            return;
        }
        const double cpuMilliseconds = (longRun.cpuSeconds - shortRun.cpuSeconds) * 1000.0 / kFrames;
        state.SetIterationTime(cpuMilliseconds / 1000.0);
        state.counters["cpu_ms_per_frame"] = cpuMilliseconds;
        state.counters["fps"] = kFrames / (longRun.wallSeconds - shortRun.wallSeconds);
        const auto bare = bareMilliseconds().find({width, height});
        if (bare != bareMilliseconds().end() && bare->second > 0.0) {
            state.counters["vs_bare"] = cpuMilliseconds / bare->second;
        }
    }
    state.SetLabel(videoLabel());
}

// The bare program first: the game's ratio needs its figure.
BENCHMARK(bareClearAndSwap)->Args({960, 640})->Args({1280, 800})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(idleSampleGame)->Args({960, 640})->Args({1280, 800})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
