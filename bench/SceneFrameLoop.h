#pragma once

// Shared by the skeletal scene benchmarks: the timed frame loop over the bench director.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// Runs the benchmark's iterations as scene frames of frameTime: the scheduler's update, and with draw
// the drawing too. Gives the draw calls of the last frame drawn (0 without drawing).
inline uint32_t runSceneFrames(benchmark::State& state, qf::Director* director, float frameTime, bool draw)
{
    uint32_t drawCalls = 0;
    for (auto _ : state) {
        director->getScheduler()->update(frameTime);
        if (draw) {
            director->drawScene();
            drawCalls = director->getRenderer()->getDrawnBatches();
            qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
    return drawCalls;
}
