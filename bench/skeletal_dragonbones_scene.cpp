// DragonBones armatures in the scene: 100 armatures (41 bones, 20 image slots and 20 meshes, half
// of them skinned, each) advanced and drawn per frame, against the bare runtime's advance loop in
// the same run. bareAdvance: the runtime alone (headless factory, armature advanceTime).
// displayUpdate: the displays' per-frame update through the scheduler (the runtime's advance plus
// the engine's slot hooks: transforms, mesh vertices, colours). displayFrame: update plus the
// scene's draw (culling, triangle commands, batching, upload and GL draw). Counters:
// time_per_armature (printed with its unit), draw_calls per frame. Runtime share of the engine's
// update: bareAdvance / displayUpdate.

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/headless/HeadlessFactory.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"

#include "BenchDirector.h"
#include "SceneFrameLoop.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kArmatures = 100;
constexpr int kLimbs = 4;
constexpr int kBonesPerLimb = 10;
constexpr float kFrameTime = 1.f / 60.f;
constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;

// Four limbs of ten bones under a root; each bone has one slot: an image on even bones, a mesh on
// odd ones (skinned over the bone and its parent every other time). One looping animation turns
// every bone.
std::string makeSkeleton()
{
    std::string bones = R"({"name":"root"})", slots, skins, timelines;
    for (int limb = 0; limb < kLimbs; ++limb) {
        for (int i = 0; i < kBonesPerLimb; ++i) {
            const int fileIndex = 1 + limb * kBonesPerLimb + i;
            const std::string name = "l" + std::to_string(limb) + "b" + std::to_string(i);
            const std::string parent = i == 0 ? "root" : "l" + std::to_string(limb) + "b" + std::to_string(i - 1);
            bones += R"(,{"name":")" + name + R"(","parent":")" + parent + R"(","transform":{"x":6,"skX":)" +
                     std::to_string(limb * 90) + R"(,"skY":)" + std::to_string(limb * 90) + "}}";
            timelines += std::string(timelines.empty() ? "" : ",") + R"({"name":")" + name +
                         R"(","frame":[{"duration":15,"tweenEasing":0,"transform":{}},{"duration":15,"tweenEasing":0,"transform":{"skX":20,"skY":20}},{"duration":0}]})";
            slots += std::string(slots.empty() ? "" : ",") + R"({"name":"s)" + name + R"(","parent":")" + name + R"("})";
            std::string display;
            if (i % 2 == 0) {
                display = R"({"name":"img"})";
            } else if (i % 4 == 1) {
                const std::string a = std::to_string(fileIndex - 1), b = std::to_string(fileIndex);
                display = R"({"type":"mesh","name":"m","vertices":[0,-3,6,-3,6,3,0,3],"uvs":[0,0,1,0,1,1,0,1],
                  "triangles":[0,1,2,0,2,3],"weights":[1,)" + a + ",1,2," + a + ",0.5," + b + ",0.5,1," + b + ",1,1," + a +
                          R"(,1],"bonePose":[)" + a + ",1,0,0,1,0,0," + b + ",1,0,0,1,6,0]}";
            } else {
                display = R"({"type":"mesh","name":"m","vertices":[0,-3,6,-3,6,3,0,3],"uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]})";
            }
            skins += std::string(skins.empty() ? "" : ",") + R"({"name":"s)" + name + R"(","display":[)" + display + "]}";
        }
    }
    return R"({"name":"Bench","version":"4.5","frameRate":30,"armature":[{"name":"body","bone":[)" + bones +
           R"(],"slot":[)" + slots + R"(],"skin":[{"slot":[)" + skins +
           R"(]}],"animation":[{"name":"walk","duration":30,"playTimes":0,"bone":[)" + timelines + "]}]}]}";
}

const std::string& skeletonText()
{
    static const std::string text = makeSkeleton();
    return text;
}

const char* const kAtlas = R"({"name":"Bench","imagePath":"bench-dragonbones-page","SubTexture":[
{"name":"img","x":0,"y":0,"width":8,"height":8},{"name":"m","x":8,"y":0,"width":8,"height":8}]})";

// The scene with its armature displays, built once; null without GL ES 2.
qf::Director* sceneDirector()
{
    static qf::Director* director = [] {
        qf::Director* d = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!d) {
            return d;
        }
        std::vector<unsigned char> white(16 * 8 * 4, 255);
        auto* image = new qf::Image();
        image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 16, 8, 8, true);
        d->getTextureCache()->addImage(image, "bench-dragonbones-page");
        image->release();
        dragonBones::QFFactory* factory = dragonBones::QFFactory::getFactory();
        factory->parseDragonBonesData(skeletonText().c_str(), "Bench", 1.f);
        factory->parseTextureAtlasData(std::string(kAtlas), "bench-dragonbones-page", "Bench", 0.f);
        qf::Scene* scene = qf::Scene::create();
        for (int i = 0; i < kArmatures; ++i) {
            dragonBones::QFArmatureDisplay* display = factory->buildArmatureDisplay("body", "Bench");
            display->setPosition(qf::Vec2(60.0f + (i % 10) * 90.0f, 40.0f + (i / 10) * 60.0f));
            display->getAnimation().play("walk");
            display->getArmature()->advanceTime(i * 0.01f);
            scene->addChild(display);
        }
        d->runWithScene(scene);
        d->mainLoop();
        // The benchmarks step the scheduler themselves.
        d->pause();
        return d;
    }();
    return director;
}

// Seconds per armature: the reporter prints it with its unit (for example "12.3us").
void perArmature(benchmark::State& state)
{
    state.counters["time_per_armature"] =
        benchmark::Counter(kArmatures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BareAdvance(benchmark::State& state)
{
    dragonBones::HeadlessFactory factory;
    if (!factory.parseDragonBonesData(skeletonText().c_str(), "Bench", 1.f)
        || !factory.parseTextureAtlasData(kAtlas, nullptr, "Bench", 0.f)) {
        state.SkipWithError("the benchmark skeleton did not parse");
        return;
    }
    std::vector<dragonBones::Armature*> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        dragonBones::Armature* armature = factory.buildArmature("body", "Bench");
        armature->getAnimation()->play("walk");
        armature->advanceTime(i * 0.01f);
        armatures.push_back(armature);
    }
    for (auto _ : state) {
        for (dragonBones::Armature* armature : armatures) {
            armature->advanceTime(kFrameTime);
        }
    }
    perArmature(state);
    for (dragonBones::Armature* armature : armatures) {
        armature->dispose();
    }
}
BENCHMARK(BM_BareAdvance)->Unit(benchmark::kMicrosecond);

void sceneBenchmark(benchmark::State& state, bool draw)
{
    qf::Director* director = sceneDirector();
    if (!director) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const uint32_t drawCalls = runSceneFrames(state, director, kFrameTime, draw);
    perArmature(state);
    if (draw) {
        state.counters["draw_calls"] = drawCalls;
    }
}

void BM_DisplayUpdate(benchmark::State& state)
{
    sceneBenchmark(state, false);
}
BENCHMARK(BM_DisplayUpdate)->Unit(benchmark::kMicrosecond);

void BM_DisplayFrame(benchmark::State& state)
{
    sceneBenchmark(state, true);
}
BENCHMARK(BM_DisplayFrame)->Unit(benchmark::kMicrosecond);

} // namespace
