// Spine skeletons in the scene: 100 animated skeleton nodes (about 50 bones, 2 IK constraints and 10
// weighted meshes each) updated and drawn per frame, against the bare runtime's pose loop in the same
// run.
//
// BM_BarePose: the runtime alone (state update and apply, world transforms, mesh world vertices).
// BM_NodeUpdate: the nodes' per-frame update through the scheduler (the runtime's pose without the
// mesh vertices). BM_NodeFrame: update plus the scene's draw.
// BM_FrameSplit/<pages>: one frame of each, bare and engine in turns, with the engine's CPU per
// skeleton split into its phases (all in µs per skeleton):
//   bare_pose       the bare runtime's pose loop, mesh world vertices included
//   pose            the nodes' scheduled update (runtime state update, apply, world transforms)
//   visit           the scene's visit, in which each node's draw does the next three
//   world_vertices  the runtime's mesh world vertices the draws compute
//   vertex_fill     tints, positions and colours written into the attachments' vertex arrays
//   record          the skeleton batch: per-attachment vertex copy, triangles command, queueing
//                   (these three measured on their own after the frame, on the frame's pose: the
//                   rest of the visit is the scene graph's own work)
//   render          the renderer: clearing, sorting, merging commands into the batch buffers, upload,
//                   GL draws (GL ES through Mesa: the driver's CPU work on this thread counts, its
//                   rasteriser threads do not)
//   frame           pose + visit + render; ratio = frame / bare_pose
// draw_calls per frame: one per run of attachments sharing texture and blend. With 2 pages every
// other skeleton samples a second texture, so no two neighbours merge.
//
// Run: build-rel/bench/bench_skeletal_spine_scene (Release build directory build-rel).

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonBatch.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"

#include "BenchDirector.h"
#include "SceneFrameLoop.h"
#include "SpineRig.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace spine_bench;
using Clock = std::chrono::steady_clock;

constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;
constexpr float kFrameTime = 1 / 60.0f;

qf::Texture2D* s_pages[2] = {nullptr, nullptr};
std::vector<spine::SkeletonAnimation*> s_nodes;

void* pageLoader(const char*)
{
    return s_pages[0];
}

qf::Texture2D* whitePage(qf::Director* director, const char* key)
{
    std::vector<unsigned char> white(8 * 8 * 4, 255);
    auto* image = new qf::Image();
    image->initWithRawData(white.data(), static_cast<ssize_t>(white.size()), 8, 8, 8, true);
    qf::Texture2D* texture = director->getTextureCache()->addImage(image, key);
    image->release();
    return texture;
}

// The scene with its skeletons, built once; null without GL ES 2.
qf::Director* sceneDirector()
{
    static qf::Director* director = [] {
        qf::Director* d = makeBenchDirector(qf::Size(kWidth, kHeight));
        if (!d) {
            return d;
        }
        s_pages[0] = whitePage(d, "bench-spine-page");
        s_pages[1] = whitePage(d, "bench-spine-page-2");
        // Sampled as the atlas sets up the first page: only the texture differs.
        s_pages[1]->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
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
            s_nodes.push_back(node);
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

// The render data of every region and mesh attachment a node draws, in draw order.
template <typename Visit>
void forEachDrawnAttachment(spine::SkeletonAnimation* node, Visit&& visit)
{
    spSkeleton* skeleton = node->getSkeleton();
    for (int s = 0; skeleton && s < skeleton->slotsCount; ++s) {
        spSlot* slot = skeleton->drawOrder[s];
        spAttachment* attachment = slot->attachment;
        if (attachment && attachment->type == SP_ATTACHMENT_MESH) {
            auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
            visit(slot, attachment, static_cast<spine::AttachmentVertices*>(mesh->rendererObject));
        } else if (attachment && attachment->type == SP_ATTACHMENT_REGION) {
            auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
            visit(slot, attachment, static_cast<spine::AttachmentVertices*>(region->rendererObject));
        }
    }
}

// Every other skeleton samples the second page (pages == 2) or all sample the first (pages == 1).
void usePages(int pages)
{
    for (size_t i = 0; i < s_nodes.size(); ++i) {
        qf::Texture2D* page = s_pages[pages > 1 ? i % 2 : 0];
        forEachDrawnAttachment(s_nodes[i], [&](spSlot*, spAttachment*, spine::AttachmentVertices* vertices) {
            vertices->texture = page;
        });
    }
}

// 100 skeletons of the rig over the bare runtime, each playing "run".
class BareSkeletons {
public:
    BareSkeletons()
    {
        _loader = createLoader();
        spSkeletonBinary* reader = spSkeletonBinary_createWithLoader(_loader);
        _data = spSkeletonBinary_readSkeletonData(reader, rig().binary.data(), static_cast<int>(rig().binary.size()));
        spSkeletonBinary_dispose(reader);
        if (!_data) {
            return;
        }
        _stateData = spAnimationStateData_create(_data);
        for (int i = 0; i < SKELETONS; ++i) {
            _skeletons.push_back(spSkeleton_create(_data));
            _states.push_back(spAnimationState_create(_stateData));
            spAnimationState_setAnimationByName(_states.back(), 0, "run", 1)->trackTime = i * 0.01f;
        }
        _world.resize(MESH_VERTICES * 2);
    }
    ~BareSkeletons()
    {
        for (spAnimationState* animationState : _states) spAnimationState_dispose(animationState);
        for (spSkeleton* skeleton : _skeletons) spSkeleton_dispose(skeleton);
        if (_stateData) spAnimationStateData_dispose(_stateData);
        if (_data) spSkeletonData_dispose(_data);
        spAttachmentLoader_dispose(_loader);
    }
    BareSkeletons(const BareSkeletons&) = delete;
    BareSkeletons& operator=(const BareSkeletons&) = delete;

    bool loaded() const { return _data != nullptr; }

    void pose()
    {
        for (size_t i = 0; i < _skeletons.size(); ++i) {
            spAnimationState_update(_states[i], kFrameTime);
            spAnimationState_apply(_states[i], _skeletons[i]);
            spSkeleton_updateWorldTransform(_skeletons[i]);
            for (int s = 0; s < _skeletons[i]->slotsCount; ++s) {
                spSlot* slot = _skeletons[i]->drawOrder[s];
                spMeshAttachment_computeWorldVertices(reinterpret_cast<spMeshAttachment*>(slot->attachment), slot,
                                                      _world.data());
                _sink += _world[0];
            }
        }
        benchmark::DoNotOptimize(_sink);
    }

private:
    spAttachmentLoader* _loader = nullptr;
    spSkeletonData* _data = nullptr;
    spAnimationStateData* _stateData = nullptr;
    std::vector<spSkeleton*> _skeletons;
    std::vector<spAnimationState*> _states;
    std::vector<float> _world;
    float _sink = 0;
};

benchmark::Counter perSkeleton(double seconds, benchmark::IterationCount iterations)
{
    return benchmark::Counter(1e6 * seconds / (static_cast<double>(iterations) * SKELETONS));
}

void BM_BarePose(benchmark::State& state)
{
    BareSkeletons bare;
    if (!bare.loaded()) {
        state.SkipWithError("the benchmark skeleton did not load");
        return;
    }
    for (auto _ : state) {
        bare.pose();
    }
    state.counters["us_per_skeleton"] = benchmark::Counter(static_cast<double>(state.iterations()) * SKELETONS * 1e-6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BarePose)->Unit(benchmark::kMicrosecond);

void sceneBenchmark(benchmark::State& state, bool draw)
{
    qf::Director* director = sceneDirector();
    if (!director) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    const uint32_t drawCalls = runSceneFrames(state, director, kFrameTime, draw);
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

// Seconds spent in each phase, summed over the iterations.
struct Phases {
    double barePose = 0;
    double pose = 0;
    double visit = 0;
    double render = 0;
    double worldVertices = 0;
    double fill = 0;
    double record = 0;
};

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The world vertices of every drawn attachment, as the nodes' draws compute them; one array per
// attachment, kept for the fill pass.
void computeWorldVertices(std::vector<std::vector<float>>* world)
{
    size_t index = 0;
    for (spine::SkeletonAnimation* node : s_nodes) {
        forEachDrawnAttachment(node, [&](spSlot* slot, spAttachment* attachment, spine::AttachmentVertices*) {
            if (world->size() <= index) {
                world->emplace_back();
            }
            std::vector<float>& out = (*world)[index++];
            if (attachment->type == SP_ATTACHMENT_MESH) {
                auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
                out.resize(static_cast<size_t>(mesh->super.worldVerticesLength));
                spMeshAttachment_computeWorldVertices(mesh, slot, out.data());
            } else {
                out.resize(8);
                spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(attachment), slot->bone,
                                                        out.data());
            }
        });
    }
}

uint8_t colorByte(float value)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xffu);
}

// What the draws do with those vertices: the tint of node, skeleton, slot and attachment, and the
// positions and colours written into each attachment's vertex array.
void fillVertices(const std::vector<std::vector<float>>& world)
{
    size_t index = 0;
    for (spine::SkeletonAnimation* node : s_nodes) {
        spSkeleton* skeleton = node->getSkeleton();
        const qf::Color3B& color = node->getColor();
        skeleton->r = color.r / 255.0f;
        skeleton->g = color.g / 255.0f;
        skeleton->b = color.b / 255.0f;
        skeleton->a = node->getDisplayedOpacity() / 255.0f;
        const bool premultiplied = node->isOpacityModifyRGB();
        forEachDrawnAttachment(node, [&](spSlot* slot, spAttachment* attachment, spine::AttachmentVertices* vertices) {
            float r = 1, g = 1, b = 1, a = 1;
            if (attachment->type == SP_ATTACHMENT_MESH) {
                auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
                r = mesh->r, g = mesh->g, b = mesh->b, a = mesh->a;
            } else {
                auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
                r = region->r, g = region->g, b = region->b, a = region->a;
            }
            const float alpha = ((skeleton->a * slot->a) * 255) * a;
            const float multiplier = premultiplied ? alpha : 255;
            const qf::Color4B vertexColor{colorByte((multiplier * (skeleton->r * slot->r)) * r),
                                          colorByte((multiplier * (skeleton->g * slot->g)) * g),
                                          colorByte((multiplier * (skeleton->b * slot->b)) * b), colorByte(alpha)};
            const std::vector<float>& positions = world[index++];
            qf::TrianglesCommand::Triangles* triangles = vertices->triangles;
            for (int k = 0; k < triangles->vertexCount && 2 * k + 1 < static_cast<int>(positions.size()); ++k) {
                triangles->vertices[k].position.x = positions[2 * k];
                triangles->vertices[k].position.y = positions[2 * k + 1];
                triangles->vertices[k].color = vertexColor;
            }
        });
    }
}

// The frame's commands once more through the skeleton batch (vertex copy, command, queueing).
void recordCommands(qf::Renderer* renderer, const std::vector<qf::Mat4>& transforms)
{
    spine::SkeletonBatch* batch = spine::SkeletonBatch::getInstance();
    for (size_t i = 0; i < s_nodes.size(); ++i) {
        spine::SkeletonAnimation* node = s_nodes[i];
        forEachDrawnAttachment(node, [&](spSlot*, spAttachment*, spine::AttachmentVertices* vertices) {
            batch->addCommand(renderer, node->getGlobalZOrder(), vertices->texture->getName(), node->getGLProgramState(),
                              GL_ONE, GL_ONE_MINUS_SRC_ALPHA, *vertices->triangles, transforms[i], 0);
        });
    }
}

// One frame as the director draws it (Director::drawScene, Scene::render), with a clock between the
// scene's visit and the renderer's work.
void drawFrame(qf::Director* director, Phases* phases)
{
    qf::Renderer* renderer = director->getRenderer();
    qf::Scene* scene = director->getRunningScene();
    const Clock::time_point start = Clock::now();
    renderer->clear();
    const Clock::time_point cleared = Clock::now();
    renderer->clearDrawStats();
    director->pushMatrix(qf::Director::MatrixStackKind::MODELVIEW);
    director->pushMatrix(qf::Director::MatrixStackKind::PROJECTION);
    scene->visit(renderer, scene->getNodeToParentTransform(), 0);
    const Clock::time_point visited = Clock::now();
    renderer->render();
    director->popMatrix(qf::Director::MatrixStackKind::PROJECTION);
    director->popMatrix(qf::Director::MatrixStackKind::MODELVIEW);
    director->getEventDispatcher()->dispatchCustomEvent(qf::Director::EVENT_AFTER_DRAW);
    const Clock::time_point drawn = Clock::now();
    phases->visit += seconds(cleared, visited);
    phases->render += seconds(start, cleared) + seconds(visited, drawn);
}

void BM_FrameSplit(benchmark::State& state)
{
    qf::Director* director = sceneDirector();
    BareSkeletons bare;
    if (!director || !bare.loaded()) {
        state.SkipWithError(director ? "the benchmark skeleton did not load" : "no GL ES 2 context");
        return;
    }
    usePages(static_cast<int>(state.range(0)));
    qf::Renderer* renderer = director->getRenderer();
    std::vector<qf::Mat4> transforms;
    for (spine::SkeletonAnimation* node : s_nodes) {
        transforms.push_back(node->getNodeToWorldTransform());
    }
    std::vector<std::vector<float>> world;
    Phases phases;
    uint32_t drawCalls = 0;
    bool bareFirst = true;
    const auto barePose = [&] {
        const Clock::time_point start = Clock::now();
        bare.pose();
        phases.barePose += seconds(start, Clock::now());
    };
    for (auto _ : state) {
        if (bareFirst) {
            barePose();
        }
        const Clock::time_point start = Clock::now();
        director->getScheduler()->update(kFrameTime);
        phases.pose += seconds(start, Clock::now());
        drawFrame(director, &phases);
        drawCalls = renderer->getDrawnBatches();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        if (!bareFirst) {
            barePose();
        }
        bareFirst = !bareFirst;

        // The parts of the nodes' draws, each measured on its own.
        const Clock::time_point again = Clock::now();
        computeWorldVertices(&world);
        const Clock::time_point computed = Clock::now();
        fillVertices(world);
        const Clock::time_point filled = Clock::now();
        recordCommands(renderer, transforms);
        phases.worldVertices += seconds(again, computed);
        phases.fill += seconds(computed, filled);
        phases.record += seconds(filled, Clock::now());
        // The replayed commands are not drawn; the batch rewinds as after a frame.
        renderer->clean();
        director->getEventDispatcher()->dispatchCustomEvent(qf::Director::EVENT_AFTER_DRAW);
    }
    usePages(1);

    const benchmark::IterationCount n = state.iterations();
    const double frame = phases.pose + phases.visit + phases.render;
    state.counters["bare_pose"] = perSkeleton(phases.barePose, n);
    state.counters["pose"] = perSkeleton(phases.pose, n);
    state.counters["world_vertices"] = perSkeleton(phases.worldVertices, n);
    state.counters["vertex_fill"] = perSkeleton(phases.fill, n);
    state.counters["record"] = perSkeleton(phases.record, n);
    state.counters["visit"] = perSkeleton(phases.visit, n);
    state.counters["render"] = perSkeleton(phases.render, n);
    state.counters["frame"] = perSkeleton(frame, n);
    state.counters["ratio"] = phases.barePose > 0 ? frame / phases.barePose : 0;
    state.counters["draw_calls"] = drawCalls;
}
BENCHMARK(BM_FrameSplit)->ArgName("pages")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
