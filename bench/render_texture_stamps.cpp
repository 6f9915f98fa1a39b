// A painting game's frame: a brush visited along a path, range(0) times between one begin and end of
// a 512 × 512 render texture, then the frame rendered. Every stamp is a copy of the brush's command
// with what it draws, kept until the texture's end has drawn it. "sprite": a sprite brush (triangles,
// batched); "drawNode": a draw node brush (a custom command whose vertices are kept). A frame like the
// one before allocates nothing.
// Counters: ns_per_stamp, allocations_per_frame, storage_bytes (what the renderer holds for copies).

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"
#include "scene/draw/DrawNode.h"
#include "scene/draw/RenderTexture.h"
#include "scene/sprites/Sprite.h"

#include "AllocationCounter.h"
#include "BenchDirector.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;
constexpr int kCanvas = 512;

struct Painting {
    qf::Scene* scene = nullptr;
    qf::RenderTexture* canvas = nullptr;
    qf::Node* sprite = nullptr;
    qf::Node* drawNode = nullptr;
};

// The director, the scene with its canvas and the two brushes, made once for the program.
Painting* sharedPainting()
{
    static Painting* made = []() -> Painting* {
        qf::Director* director = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!director) {
            return nullptr;
        }
        auto* painting = new Painting();
        painting->scene = qf::Scene::create();
        painting->scene->retain();
        painting->canvas = qf::RenderTexture::create(kCanvas, kCanvas);
        painting->canvas->setPosition(kWidth / 2, kHeight / 2);
        painting->scene->addChild(painting->canvas);
        const std::vector<unsigned char> white(8 * 8 * 4, 255);
        auto* image = new qf::Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
        qf::Texture2D* texture = director->getTextureCache()->addImage(image, "bench-brush");
        image->release();
        painting->sprite = qf::Sprite::createWithTexture(texture);
        painting->sprite->retain();
        auto* drawNode = qf::DrawNode::create();
        drawNode->drawDot(qf::Vec2(0, 0), 4, qf::Color4F(1, 1, 1, 1));
        drawNode->retain();
        painting->drawNode = drawNode;
        painting->scene->onEnter();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        return painting;
    }();
    return made;
}

// One frame: the brush stamped along a diagonal path, then the scene rendered.
void paintFrame(Painting& painting, qf::Node* brush, int stamps, int frame)
{
    qf::Renderer* renderer = qf::Director::getInstance()->getRenderer();
    painting.canvas->begin();
    for (int stamp = 0; stamp < stamps; ++stamp) {
        const int step = frame * 7 + stamp;
        brush->setPosition(static_cast<float>(step % kCanvas), static_cast<float>(step * 3 % kCanvas));
        brush->visit(renderer, qf::Mat4::IDENTITY, qf::Node::FLAGS_TRANSFORM_DIRTY);
    }
    painting.canvas->end();
    painting.scene->render(renderer);
}

void runPainting(benchmark::State& state, qf::Node* Painting::*brush)
{
    Painting* painting = sharedPainting();
    if (!painting) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const int stamps = static_cast<int>(state.range(0));
    int frame = 0;
    // Warm-up: the storage and the queues grow to what such a frame needs.
    for (; frame < 3; ++frame) {
        paintFrame(*painting, painting->*brush, stamps, frame);
    }
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = allocationCount();
        paintFrame(*painting, painting->*brush, stamps, frame++);
        allocations += allocationCount() - before;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["ns_per_stamp"] = benchmark::Counter(
        stamps * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["storage_bytes"] =
        static_cast<double>(qf::Director::getInstance()->getRenderer()->getVisitStorage().heldBytes());
}

void sprite(benchmark::State& state)
{
    runPainting(state, &Painting::sprite);
}

void drawNode(benchmark::State& state)
{
    runPainting(state, &Painting::drawNode);
}

BENCHMARK(sprite)->Arg(1)->Arg(5)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(drawNode)->Arg(1)->Arg(5)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
