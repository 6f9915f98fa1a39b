// Spine runtime speed: the pose update of 100 skeletons (about 50 bones, 2 IK constraints and 10
// weighted meshes each: animation state update and apply, world transforms, mesh world vertices),
// and loading the same skeleton from JSON and from binary.
#include <spine/spine.h>

#include "SpineRig.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace spine_bench;

// Returns null if parsing fails; otherwise the caller owns the data. The loader stays the caller's
// too: disposing a reader made with createWithLoader leaves it alive, which lets loadBenchmark
// reuse one loader for each read.
spSkeletonData* readJson(spAttachmentLoader* loader) {
    spSkeletonJson* reader = spSkeletonJson_createWithLoader(loader);
    spSkeletonData* data = spSkeletonJson_readSkeletonDataWithLength(reader, rig().json.data(), static_cast<int>(rig().json.size()));
    spSkeletonJson_dispose(reader);
    return data;
}

spSkeletonData* readBinary(spAttachmentLoader* loader) {
    spSkeletonBinary* reader = spSkeletonBinary_createWithLoader(loader);
    spSkeletonData* data = spSkeletonBinary_readSkeletonData(reader, rig().binary.data(), static_cast<int>(rig().binary.size()));
    spSkeletonBinary_dispose(reader);
    return data;
}

void BM_PoseUpdate(benchmark::State& state) {
    spAttachmentLoader* loader = createLoader();
    spSkeletonData* data = readBinary(loader);
    if (!data) {
        state.SkipWithError("the benchmark skeleton did not load");
        return;
    }
    spAnimationStateData* stateData = spAnimationStateData_create(data);
    // All skeletons share one read-only data and one state data; only pose and playback state are
    // per instance.
    std::vector<spSkeleton*> skeletons;
    std::vector<spAnimationState*> states;
    for (int i = 0; i < SKELETONS; ++i) {
        skeletons.push_back(spSkeleton_create(data));
        states.push_back(spAnimationState_create(stateData));
        // Start times are staggered so that skeletons sample different points of "run": index 0
        // starts at 0 s, index 50 at 0.5 s.
        spAnimationState_setAnimationByName(states.back(), 0, "run", 1)->trackTime = i * 0.01f;
    }
    // Holds an x and a y per vertex; allocated once, and each mesh overwrites the last one's
    // result.
    std::vector<float> world(MESH_VERTICES * 2);
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < SKELETONS; ++i) {
            // The order matters: update advances time, apply writes local bone poses, the world
            // transform derives bone matrices from those, and the weighted vertices need these
            // matrices.
            spAnimationState_update(states[static_cast<size_t>(i)], 1 / 60.0f);
            spAnimationState_apply(states[static_cast<size_t>(i)], skeletons[static_cast<size_t>(i)]);
            spSkeleton_updateWorldTransform(skeletons[static_cast<size_t>(i)]);
            spSkeleton* skeleton = skeletons[static_cast<size_t>(i)];
            for (int s = 0; s < skeleton->slotsCount; ++s) {
                spSlot* slot = skeleton->drawOrder[s];
                // The cast relies on each slot holding a mesh attachment of at most MESH_VERTICES
                // vertices.
                spMeshAttachment_computeWorldVertices(reinterpret_cast<spMeshAttachment*>(slot->attachment), slot,
                                                      world.data());
                sink += world[0];
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    // Inverting the rate gives time per skeleton: with 100 skeletons, a 1 ms iteration reports 10
    // µs.
    state.counters["per_skeleton"] = benchmark::Counter(static_cast<double>(state.iterations()) * SKELETONS,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bones"] = data->bonesCount;
    state.counters["meshes"] = data->slotsCount;
    // Users go before what they point to: states and skeletons, then the shared data, and the
    // loader last because disposing attachments goes through it.
    for (spAnimationState* animationState : states) spAnimationState_dispose(animationState);
    for (spSkeleton* skeleton : skeletons) spSkeleton_dispose(skeleton);
    spAnimationStateData_dispose(stateData);
    spSkeletonData_dispose(data);
    spAttachmentLoader_dispose(loader);
}
BENCHMARK(BM_PoseUpdate)->Unit(benchmark::kMicrosecond);

// The reader is a template argument, so it is called directly and can be compared below to pick
// the byte count.
template <spSkeletonData* (*Read)(spAttachmentLoader*)>
void loadBenchmark(benchmark::State& state) {
    spAttachmentLoader* loader = createLoader();
    for (auto _ : state) {
        spSkeletonData* data = Read(loader);
        if (!data) {
            state.SkipWithError("the benchmark skeleton did not load");
            break;
        }
        // Freeing happens inside the timed loop, so the result covers load plus dispose.
        spSkeletonData_dispose(data);
    }
    state.counters["bytes"] = static_cast<double>(Read == readJson ? rig().json.size() : rig().binary.size());
    spAttachmentLoader_dispose(loader);
}

void BM_LoadJson(benchmark::State& state) { loadBenchmark<readJson>(state); }
void BM_LoadBinary(benchmark::State& state) { loadBenchmark<readBinary>(state); }
BENCHMARK(BM_LoadJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMicrosecond);

}  // namespace
