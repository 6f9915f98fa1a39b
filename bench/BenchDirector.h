#pragma once

// Shared by the scene benchmarks and the particle fuzz target: the director on a windowless GL ES 2
// context, and the frame loop the scene benchmarks time.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "platform/ios/GLView.h"
#include "renderer/Renderer.h"

#include "HeadlessGlesContext.h"

#include <benchmark/benchmark.h>

// A view without a window; its design size is the visible area nodes are culled against.
class BenchGLView : public qf::GLView {
public:
    explicit BenchGLView(const qf::Size& size)
    {
        _frameSize = size;
        _designResolutionSize = size;
        _viewPortRect = qf::Rect(0, 0, size.width, size.height);
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool /*open*/) override {}
};

// The director with a view of that many points in 2D projection, on a context current for the whole
// program; null when there is no GL ES 2.
inline qf::Director* makeBenchDirector(const qf::Size& size)
{
    if (!makeHeadlessContext()) {
        return nullptr;
    }
    qf::Director* director = qf::Director::getInstance();
    auto* view = new BenchGLView(size);
    director->setOpenGLView(view);
    view->release();
    director->setProjection(qf::Director::ProjectionKind::ORTHOGRAPHIC_2D);
    return director;
}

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
