// Renderer cost per quad: init and queue one single-quad command per quad, then render (sort, batch,
// copy into the vertex buffer, upload, draw calls). The quads are empty, so the GL driver has next to
// nothing to rasterise. Counters: time_per_quad, draw_calls per frame (one per filled vertex buffer when
// all quads share a material), allocations per frame (none once the queues have grown).

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/QuadCommand.h"
#include "renderer/Renderer.h"

#include "AllocationCounter.h"
#include "HeadlessGlesContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace {

// The director's renderer with its GL buffers made; GPU extensions in use.
qf::Renderer* sharedRenderer()
{
    static qf::Renderer* renderer = [] {
        if (!makeHeadlessContext()) {
            return static_cast<qf::Renderer*>(nullptr);
        }
        qf::Configuration::getInstance()->gatherGPUInfo();
        qf::Renderer* made = qf::Director::getInstance()->getRenderer();
        made->initGLView();
        return made;
    }();
    return renderer;
}

GLuint makeTexture()
{
    GLuint texture = 0;
    const uint8_t texel[4] = {255, 255, 255, 255};
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// range(0): quads per frame; range(1): materials, alternating from one quad to the next.
void renderQuads(benchmark::State& state)
{
    qf::Renderer* renderer = sharedRenderer();
    if (!renderer) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const int quadCount = static_cast<int>(state.range(0));
    const int materialCount = static_cast<int>(state.range(1));
    std::vector<GLuint> textures;
    for (int i = 0; i < materialCount; ++i) {
        textures.push_back(makeTexture());
    }
    qf::GLProgramState* programState =
        qf::GLProgramState::getOrCreateWithGLProgramName(qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    std::vector<qf::V3F_C4B_T2F_Quad> quads(quadCount);
    std::deque<qf::QuadCommand> commands(quadCount);
    const auto frame = [&] {
        for (int i = 0; i < quadCount; ++i) {
            // Global order 1: the commands go through the sorted group.
            commands[i].init(1.0f, textures[i % materialCount], programState, qf::BlendFunc::ALPHA_PREMULTIPLIED,
                             &quads[i], 1, qf::Mat4::IDENTITY, 0);
            renderer->addCommand(&commands[i]);
        }
        renderer->render();
    };
    frame(); // grows the queues once

    int64_t allocations = 0;
    uint32_t drawCalls = 0;
    for (auto _ : state) {
        renderer->clearDrawStats();
        const int64_t allocationsBefore = allocationCount();
        frame();
        allocations += allocationCount() - allocationsBefore;
        drawCalls = renderer->getDrawnBatches();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * quadCount);
    state.counters["time_per_quad"] = benchmark::Counter(
        quadCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = drawCalls;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

BENCHMARK(renderQuads)
    ->ArgNames({"quads", "materials"})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({40000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
