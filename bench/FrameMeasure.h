#pragma once

// The measuring loop of benchmarks that draw whole frames. Include it in the one source file of the
// program (it brings the allocation counter).

#include "AllocationCounter.h"

#include "renderer/Renderer.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

// Draws one frame to warm up, then one per iteration with the GL work finished inside the measured
// time; reports the draw calls of a frame and the heap allocations per frame.
template <class Frame>
void measureFrames(benchmark::State& state, qf::Renderer* renderer, Frame frame)
{
    frame();
    glFinish();
    int64_t allocations = 0;
    uint32_t drawCalls = 0;
    for (auto _ : state) {
        renderer->clearDrawStats();
        const int64_t before = allocationCount();
        frame();
        glFinish();
        allocations += allocationCount() - before;
        drawCalls = renderer->getDrawnBatches();
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
