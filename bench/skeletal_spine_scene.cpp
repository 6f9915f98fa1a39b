// Spine skeletons in the scene: 100 animated skeleton nodes (about 50 bones, 2 IK constraints and 10
// weighted meshes each) updated and drawn per frame, against the bare runtime's pose loop in the same
// run. barePose: the runtime alone (state update and apply, world transforms, mesh world vertices).
// nodeUpdate: the nodes' per-frame update through the scheduler (the runtime's pose without the mesh
// vertices). nodeFrame: update plus the scene's draw (mesh vertices, vertex fill, batching, upload
// and GL draw). Counters: us_per_skeleton, draw_calls per frame (one per texture and blend run).

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"

#include "BenchDirector.h"
#include "SpineRig.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace spine_bench;

constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;

qf::Texture2D* s_page = nullptr;

void* pageLoader(const char*)
{
    return s_page;
}

// The scene with its skeletons, built once; null without GL ES 2.
qf::Director* sceneDirector()
{
    static qf::Director* director = [] {
        qf::Director* d = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!d) {
            return d;
        }
        std::vector<unsigned char> white(8 * 8 * 4, 255);
        auto* image = new qf::Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
        s_page = d->getTextureCache()->addImage(image, "bench-spine-page");
        image->release();
        const std::string path = "/tmp/qf-bench-spine-" + std::to_string(getpid()) + ".skel";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(rig().binary.data()), static_cast<std::streamsize>(rig().binary.size()));
        const std::string atlasText = "\npage.png\nsize: 8,8\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                      "m\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
        qf::Scene* scene = qf::Scene::create();
        for (int i = 0; i < SKELETONS; ++i) {
            spAtlasPage_setCustomTextureLoader(pageLoader);
            spAtlas* atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr);
            spAtlasPage_setCustomTextureLoader(nullptr);
            auto* node = spine::SkeletonAnimation::create();
            node->initWithBinaryFile(path, atlas, 1);
            node->setPosition(qf::Vec2(60.0f + (i % 10) * 90.0f, 40.0f + (i / 10) * 60.0f));
            node->setScale(0.5f);
            if (spTrackEntry* entry = node->setAnimation(0, "run", true)) {
                entry->trackTime = i * 0.01f;
            }
            scene->addChild(node);
        }
        std::remove(path.c_str());
        d->runWithScene(scene);
        d->mainLoop();
        // The benchmarks step the scheduler themselves.
        d->pause();
        return d;
    }();
    return director;
}

void BM_BarePose(benchmark::State& state)
{
    spAttachmentLoader* loader = createLoader();
    spSkeletonBinary* reader = spSkeletonBinary_createWithLoader(loader);
    spSkeletonData* data =
        spSkeletonBinary_readSkeletonData(reader, rig().binary.data(), static_cast<int>(rig().binary.size()));
    spSkeletonBinary_dispose(reader);
    if (!data) {
        state.SkipWithError("the benchmark skeleton did not load");
        return;
    }
    spAnimationStateData* stateData = spAnimationStateData_create(data);
    std::vector<spSkeleton*> skeletons;
    std::vector<spAnimationState*> states;
    for (int i = 0; i < SKELETONS; ++i) {
        skeletons.push_back(spSkeleton_create(data));
        states.push_back(spAnimationState_create(stateData));
        spAnimationState_setAnimationByName(states.back(), 0, "run", 1)->trackTime = i * 0.01f;
    }
    std::vector<float> world(MESH_VERTICES * 2);
    float sink = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < skeletons.size(); ++i) {
            spAnimationState_update(states[i], 1 / 60.0f);
            spAnimationState_apply(states[i], skeletons[i]);
            spSkeleton_updateWorldTransform(skeletons[i]);
            for (int s = 0; s < skeletons[i]->slotsCount; ++s) {
                spSlot* slot = skeletons[i]->drawOrder[s];
                spMeshAttachment_computeWorldVertices(reinterpret_cast<spMeshAttachment*>(slot->attachment), slot,
                                                      world.data());
                sink += world[0];
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["us_per_skeleton"] = benchmark::Counter(static_cast<double>(state.iterations()) * SKELETONS * 1e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (spAnimationState* animationState : states) spAnimationState_dispose(animationState);
    for (spSkeleton* skeleton : skeletons) spSkeleton_dispose(skeleton);
    spAnimationStateData_dispose(stateData);
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(loader);
}
BENCHMARK(BM_BarePose)->Unit(benchmark::kMicrosecond);

void sceneBenchmark(benchmark::State& state, bool draw)
{
    qf::Director* director = sceneDirector();
    if (!director) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    qf::Renderer* renderer = director->getRenderer();
    uint32_t drawCalls = 0;
    for (auto _ : state) {
        director->getScheduler()->update(1 / 60.0f);
        if (draw) {
            director->drawScene();
            drawCalls = renderer->getDrawnBatches();
            qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
    state.counters["us_per_skeleton"] = benchmark::Counter(static_cast<double>(state.iterations()) * SKELETONS * 1e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (draw) {
        state.counters["draw_calls"] = drawCalls;
    }
}

void BM_NodeUpdate(benchmark::State& state)
{
    sceneBenchmark(state, false);
}
BENCHMARK(BM_NodeUpdate)->Unit(benchmark::kMicrosecond);

void BM_NodeFrame(benchmark::State& state)
{
    sceneBenchmark(state, true);
}
BENCHMARK(BM_NodeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
