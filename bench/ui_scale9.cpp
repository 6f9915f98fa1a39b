// Nine-slice sprites per frame: 1,000 qf::ui::Scale9Sprite nodes of one texture, each sliced into nine
// cells (16 vertices, 54 indices), visited (transform, culling test, one triangles command each) and
// rendered (sorted, batched into the vertex buffer with each model-view transform applied, uploaded,
// drawn). "still": the meshes are built once; "resized": every node changes its preferred size each
// frame, so each mesh is rebuilt. bareFrame writes the same 16,000 vertices straight into a buffer
// (positions moved to each node's place, the same texture coordinates) and draws them with plain GL
// and one static index buffer: the floor the nine-slice sprite is compared with. sliceVisit is the
// visit alone (the commands are dropped).
// Counters: ns_per_sprite, draw_calls per frame, allocations_per_frame.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"
#include "scene/sprites/Sprite.h"
#include "ui/Scale9Sprite.h"

#include "AllocationCounter.h"
#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSprites = 1000;
constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;
const qf::Size kPreferred(40.0f, 24.0f);

qf::Vec2 homeOf(int index)
{
    return qf::Vec2(static_cast<float>(index * 97 % 900 + 30), static_cast<float>(index * 53 % 600 + 20));
}

struct SliceScene {
    qf::Director* director = nullptr;
    qf::Texture2D* texture = nullptr;
    qf::Scene* scene = nullptr;
    std::vector<qf::ui::Scale9Sprite*> sprites;
};

SliceScene* buildScene()
{
    qf::Director* director = makeBenchDirector(qf::Size(kWidth, kHeight));
    if (!director) {
        return nullptr;
    }
    const std::vector<unsigned char> white(30 * 30 * 4, 255);
    auto* image = new qf::Image();
    image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 30, 30, 8, true);
    auto* built = new SliceScene();
    built->director = director;
    built->texture = director->getTextureCache()->addImage(image, "bench-slices");
    image->release();
    built->scene = qf::Scene::create();
    built->scene->retain();
    qf::Node* parent = qf::Node::create();
    built->scene->addChild(parent);
    for (int i = 0; i < kSprites; ++i) {
        qf::Sprite* sprite = qf::Sprite::createWithTexture(built->texture);
        auto* node = qf::ui::Scale9Sprite::create();
        node->init(sprite, qf::Rect(0, 0, 30, 30), qf::Rect(10, 10, 10, 10));
        node->setPreferredSize(kPreferred);
        node->setPosition(homeOf(i));
        parent->addChild(node);
        built->sprites.push_back(node);
    }
    built->scene->onEnter();
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return built;
}

SliceScene* sharedScene()
{
    static SliceScene* made = buildScene();
    return made;
}

template <class Frame>
void measureFrames(benchmark::State& state, qf::Renderer* renderer, Frame frame)
{
    int frameIndex = 0;
    frame(frameIndex++);
    int64_t allocations = 0;
    uint32_t drawCalls = 0;
    for (auto _ : state) {
        renderer->clearDrawStats();
        const int64_t allocationsBefore = allocationCount();
        frame(frameIndex++);
        allocations += allocationCount() - allocationsBefore;
        drawCalls = renderer->getDrawnBatches();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["ns_per_sprite"] = benchmark::Counter(
        kSprites * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = drawCalls;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// range(0): 1 when every node changes its preferred size each frame.
void sliceFrame(benchmark::State& state)
{
    SliceScene* scene = sharedScene();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool resized = state.range(0) != 0;
    qf::Renderer* renderer = scene->director->getRenderer();
    measureFrames(state, renderer, [&](int frame) {
        if (resized) {
            const float grow = static_cast<float>(frame & 1);
            for (qf::ui::Scale9Sprite* sprite : scene->sprites) {
                sprite->setPreferredSize(qf::Size(kPreferred.width + grow, kPreferred.height));
            }
        }
        scene->scene->render(renderer);
    });
}

// The visit alone (transforms, culling, one command per node queued, then dropped): the nodes' share
// before the renderer batches.
void sliceVisit(benchmark::State& state)
{
    SliceScene* scene = sharedScene();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Renderer* renderer = scene->director->getRenderer();
    measureFrames(state, renderer, [&](int) {
        scene->scene->visit(renderer, qf::Mat4::IDENTITY, 0);
        renderer->clean();
    });
}

// The same sliced quads without the scene graph or the renderer.
void bareFrame(benchmark::State& state)
{
    SliceScene* scene = sharedScene();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    // One node's mesh in its own space, as the nine-slice sprite builds it.
    const std::vector<qf::V3F_C4B_T2F> mesh = scene->sprites[0]->getSprite()->getPolygonInfo().triangles.vertexCount
                                                      == 16
                                                  ? std::vector<qf::V3F_C4B_T2F>(
                                                        scene->sprites[0]->getSprite()->getPolygonInfo().triangles.vertices,
                                                        scene->sprites[0]->getSprite()->getPolygonInfo().triangles.vertices + 16)
                                                  : std::vector<qf::V3F_C4B_T2F>();
    if (mesh.empty()) {
        state.SkipWithError("the nine-slice mesh was not built");
        return;
    }
    const std::vector<uint16_t>& cellIndices = scene->sprites[0]->getMeshIndices();
    std::vector<qf::V3F_C4B_T2F> vertices(kSprites * 16);
    std::vector<uint16_t> indices(kSprites * 54);
    for (int i = 0; i < kSprites; ++i) {
        for (int k = 0; k < 54; ++k) {
            indices[i * 54 + k] = static_cast<uint16_t>(i * 16 + cellIndices[k]);
        }
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    qf::GLProgramState* programState = qf::GLProgramState::getOrCreateWithGLProgramName(
        qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    qf::GL::bindVAO(0);
    const qf::Vec2 anchor(kPreferred.width / 2, kPreferred.height / 2);
    measureFrames(state, scene->director->getRenderer(), [&](int) {
        for (int i = 0; i < kSprites; ++i) {
            const qf::Vec2 origin = homeOf(i) - anchor;
            qf::V3F_C4B_T2F* out = &vertices[i * 16];
            for (int k = 0; k < 16; ++k) {
                out[k] = mesh[k];
                out[k].position.x += origin.x;
                out[k].position.y += origin.y;
            }
        }
        programState->apply(qf::Mat4::IDENTITY);
        qf::GL::bindTexture2D(scene->texture);
        qf::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(qf::V3F_C4B_T2F)),
                     vertices.data(), GL_DYNAMIC_DRAW);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        qf::pointVertexAttribsAtV3F_C4B_T2F();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glDrawElements(GL_TRIANGLES, kSprites * 54, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
    glDeleteBuffers(2, buffers);
}

BENCHMARK(sliceFrame)->ArgName("resized")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(sliceVisit)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareFrame)->Unit(benchmark::kMicrosecond);

} // namespace
