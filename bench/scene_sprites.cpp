// Scene-graph cost per sprite and frame: 10,000 sprites of one texture under one parent node, visited
// (transform, culling test, triangles command queued) and rendered (sorted, batched into the vertex
// buffer with each model-view transform applied, uploaded, drawn). "moved": every sprite gets a new
// position each frame; "still": nothing changes. sceneVisit stops after the visit (the commands are
// dropped): the engine's share before batching. batchFrame draws the same sprites from one
// SpriteBatchNode (each moved sprite refreshes its quad in the batch node's atlas, which is drawn with
// one command). bareFrame writes the same vertices straight into a buffer and draws them with plain
// GL: the floor the scene graph is compared with.
// Counters: ns_per_sprite, draw_calls per frame (one per filled vertex buffer), allocations_per_frame.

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
#include "scene/sprites/SpriteBatchNode.h"

#include "AllocationCounter.h"
#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSprites = 10000;
constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;
constexpr float kSpriteSize = 8.0f;

// Every sprite inside the visible area.
qf::Vec2 homeOf(int index)
{
    return qf::Vec2(static_cast<float>(index * 97 % 940 + 10), static_cast<float>(index * 53 % 620 + 10));
}

struct SpriteScene {
    qf::Director* director = nullptr;
    qf::Texture2D* texture = nullptr;
    qf::Scene* scene = nullptr;
    std::vector<qf::Sprite*> sprites;
};

// The director, its view and the sprites' texture, made once for the program.
qf::Texture2D* sharedTexture()
{
    static qf::Texture2D* made = []() -> qf::Texture2D* {
        qf::Director* director = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!director) {
            return nullptr;
        }

        const std::vector<unsigned char> white(8 * 8 * 4, 255);
        auto* image = new qf::Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
        qf::Texture2D* texture = director->getTextureCache()->addImage(image, "bench-sprite");
        image->release();
        return texture;
    }();
    return made;
}

// The sprites under a plain node (self-rendered) or under a batch node.
SpriteScene* buildScene(bool batched)
{
    qf::Texture2D* texture = sharedTexture();
    if (!texture) {
        return nullptr;
    }
    auto* built = new SpriteScene();
    built->director = qf::Director::getInstance();
    built->texture = texture;
    built->scene = qf::Scene::create();
    built->scene->retain();
    qf::Node* parent = batched ? static_cast<qf::Node*>(qf::SpriteBatchNode::createWithTexture(texture, kSprites))
                               : qf::Node::create();
    built->scene->addChild(parent);
    for (int i = 0; i < kSprites; ++i) {
        qf::Sprite* sprite = qf::Sprite::createWithTexture(texture);
        sprite->setPosition(homeOf(i));
        parent->addChild(sprite);
        built->sprites.push_back(sprite);
    }
    built->scene->onEnter();
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return built;
}

SpriteScene* sharedScene()
{
    static SpriteScene* made = buildScene(false);
    return made;
}

SpriteScene* sharedBatchScene()
{
    static SpriteScene* made = buildScene(true);
    return made;
}

void moveSprites(SpriteScene& scene, int frame)
{
    const float shift = static_cast<float>(frame & 1);
    for (int i = 0; i < kSprites; ++i) {
        const qf::Vec2 home = homeOf(i);
        scene.sprites[i]->setPosition(home.x + shift, home.y);
    }
}

// Runs frame() once to warm up, then per iteration, and reports the counters.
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

// range(0): 1 when every sprite moves each frame. rendered: the commands are drawn, else dropped.
void runScene(benchmark::State& state, SpriteScene* scene, bool rendered)
{
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const bool moved = state.range(0) != 0;
    qf::Renderer* renderer = scene->director->getRenderer();
    measureFrames(state, renderer, [&](int frame) {
        if (moved) {
            moveSprites(*scene, frame);
        }
        if (rendered) {
            scene->scene->render(renderer);
        } else {
            scene->scene->visit(renderer, qf::Mat4::IDENTITY, 0);
            renderer->clean();
        }
    });
}

void sceneFrame(benchmark::State& state)
{
    runScene(state, sharedScene(), true);
}

void sceneVisit(benchmark::State& state)
{
    runScene(state, sharedScene(), false);
}

void batchFrame(benchmark::State& state)
{
    runScene(state, sharedBatchScene(), true);
}

// The same quads written and drawn without the scene graph or the renderer.
void bareFrame(benchmark::State& state)
{
    SpriteScene* scene = sharedScene();
    if (!scene) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    std::vector<qf::V3F_C4B_T2F_Quad> quads(kSprites);
    std::vector<uint16_t> indices(kSprites * 6);
    for (int i = 0; i < kSprites * 6; ++i) {
        indices[i] = static_cast<uint16_t>(i / 6 * 4 + qf::kQuadIndexPattern[i % 6]);
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    qf::GLProgramState* programState = qf::GLProgramState::getOrCreateWithGLProgramName(
        qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    qf::GL::bindVAO(0);
    const float half = kSpriteSize / 2;
    measureFrames(state, scene->director->getRenderer(), [&](int frame) {
        const float shift = static_cast<float>(frame & 1);
        for (int i = 0; i < kSprites; ++i) {
            const qf::Vec2 home = homeOf(i);
            const float left = home.x + shift - half;
            const float right = home.x + shift + half;
            const float bottom = home.y - half;
            const float top = home.y + half;
            const qf::Color4B white(255, 255, 255, 255);
            quads[i] = {{qf::Vec3(left, top, 0), white, qf::Tex2F(0, 0)},
                        {qf::Vec3(left, bottom, 0), white, qf::Tex2F(0, 1)},
                        {qf::Vec3(right, top, 0), white, qf::Tex2F(1, 0)},
                        {qf::Vec3(right, bottom, 0), white, qf::Tex2F(1, 1)}};
        }
        programState->apply(qf::Mat4::IDENTITY);
        qf::GL::bindTexture2D(scene->texture);
        qf::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(qf::V3F_C4B_T2F_Quad)),
                     quads.data(), GL_DYNAMIC_DRAW);
        qf::GL::enableVertexAttribs(qf::GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        qf::pointVertexAttribsAtV3F_C4B_T2F();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    });
    glDeleteBuffers(2, buffers);
}

BENCHMARK(sceneFrame)->ArgName("moved")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(sceneVisit)->ArgName("moved")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(batchFrame)->ArgName("moved")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareFrame)->Unit(benchmark::kMicrosecond);

} // namespace
