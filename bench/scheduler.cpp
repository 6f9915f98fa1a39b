// Scheduler::update cost per target, for per-frame updates and for interval timers.
// Compare the time_per_target counter across sizes: it should stay flat as targets grow.

#include "core/base/Scheduler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;

void reportPerTarget(benchmark::State& state, int64_t targetCount)
{
    state.SetItemsProcessed(state.iterations() * targetCount);
    // Seconds per target, printed with an SI prefix ("3.1n" is 3.1 ns).
    state.counters["time_per_target"] = benchmark::Counter(
        static_cast<double>(targetCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void perFrameUpdates(benchmark::State& state)
{
    const int64_t targetCount = state.range(0);
    std::vector<char> targets(static_cast<size_t>(targetCount));
    int64_t calls = 0;
    qf::Scheduler scheduler;
    for (int64_t i = 0; i < targetCount; ++i) {
        // Spread over the three lists: negative, zero and positive priorities.
        const int priority = static_cast<int>(i % 3) - 1;
        scheduler.schedulePerFrame([&calls](float) { ++calls; }, &targets[static_cast<size_t>(i)], priority, false);
    }
    for (auto _ : state) {
        scheduler.update(kFrameTime);
    }
    benchmark::DoNotOptimize(calls);
    reportPerTarget(state, targetCount);
}

void intervalTimers(benchmark::State& state)
{
    const int64_t targetCount = state.range(0);
    std::vector<char> targets(static_cast<size_t>(targetCount));
    int64_t firings = 0;
    qf::Scheduler scheduler;
    for (int64_t i = 0; i < targetCount; ++i) {
        scheduler.schedule([&firings](float) { ++firings; }, &targets[static_cast<size_t>(i)], 0.01f,
                           qf::Scheduler::REPEAT_ALWAYS, 0.0f, false, "tick");
    }
    for (auto _ : state) {
        scheduler.update(kFrameTime);
    }
    benchmark::DoNotOptimize(firings);
    reportPerTarget(state, targetCount);
}

BENCHMARK(perFrameUpdates)->Arg(100)->Arg(10000);
BENCHMARK(intervalTimers)->Arg(100)->Arg(10000);

} // namespace
