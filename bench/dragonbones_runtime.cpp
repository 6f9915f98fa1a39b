// DragonBones runtime: pose update per armature for 100 armatures of 40 bones with meshes, and the
// parse time of their skeleton. Baselines in the same run: the bare RapidJSON parse of the same
// text, and a bare loop doing the same bone-matrix and skinning arithmetic without the runtime.
// Compare parse_ratio and update_ratio (runtime / bare).

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/core/DragonBones.h"
#include "dragonBones/runtime/headless/HeadlessFactory.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/parser/JSONDataParser.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Used by the runtime benchmark, the bare loop and the per-armature counter alike, so the two
// update times stay comparable when it changes.
constexpr int kArmatures = 100;
constexpr int kLimbs = 4;
constexpr int kBonesPerLimb = 10; // with the root: 41 bones
constexpr float kFrameTime = 1.f / 60.f;

// Four limbs of ten bones; per limb five image slots and five meshes (alternately skinned over two
// bones, and plain with a deformation timeline); one looping animation turning every bone.
std::string makeSkeleton()
{
    // The root is already in the list, so each bone added later can start with a comma; the other
    // lists add one only when they are not empty.
    std::string bones = R"({"name":"root"})", slots, skins, boneTimelines, ffd;
    for (int limb = 0; limb < kLimbs; ++limb) {
        for (int i = 0; i < kBonesPerLimb; ++i) {
            const std::string name = "l" + std::to_string(limb) + "b" + std::to_string(i);
            const std::string parent = i == 0 ? "root" : "l" + std::to_string(limb) + "b" + std::to_string(i - 1);
            bones += R"(,{"name":")" + name + R"(","parent":")" + parent + R"(","length":20,"transform":{"x":20,"skX":)" +
                     std::to_string(limb * 90) + R"(,"skY":)" + std::to_string(limb * 90) + "}}";
            // The key frames last 15 + 15 + 0 = 30, the duration of the animation. One interval is
            // eased linearly and the other by a curve, so both kinds of tween are exercised.
            boneTimelines += std::string(boneTimelines.empty() ? "" : ",") + R"({"name":")" + name +
                             R"(","frame":[{"duration":15,"tweenEasing":0,"transform":{}},{"duration":15,"curve":[0.3,0,0.7,1],"transform":{"skX":20,"skY":20,"scX":1.1}},{"duration":0}]})";
            const std::string slot = "s" + name;
            slots += std::string(slots.empty() ? "" : ",") + R"({"name":")" + slot + R"(","parent":")" + name + R"("})";
            std::string display;
            // Over i = 0 to 9 the even bones get an image, 1, 5 and 9 a skinned mesh, and 3 and 7
            // a plain mesh with deformation: 20, 12 and 8 slots per armature.
            if (i % 2 == 0) {
                display = R"({"name":"img","transform":{"x":5}})";
            } else if (i % 4 == 1) {
                // The root is bone 0, so bone i of a limb is at 1 + limb * 10 + i and its parent
                // one before. For limb 1 and i = 5 that gives 15 for the parent and 16 for the
                // bone. It holds only for i above 0, which this branch ensures.
                const int parentIndex = limb * kBonesPerLimb + i; // file index of the parent bone of this one
                const int boneIndex = parentIndex + 1;
                // Each vertex's weights are a bone count followed by index and weight pairs that
                // add up to 1; vertices 1 and 4 are split evenly between both bones. A bonePose
                // entry is a bone index and six matrix values, with the second bone 20 along x,
                // the length of the first.
                display = R"({"type":"mesh","name":"m","vertices":[0,-5,20,-5,20,5,0,5,10,0],"uvs":[0,0,1,0,1,1,0,1,0.5,0.5],
                  "triangles":[0,1,4,1,2,4,2,3,4,3,0,4],"weights":[1,)" + std::to_string(parentIndex) + ",1,2," +
                          std::to_string(parentIndex) + ",0.5," + std::to_string(boneIndex) + ",0.5,1," +
                          std::to_string(boneIndex) + ",1,1," + std::to_string(parentIndex) + ",1,2," +
                          std::to_string(parentIndex) + ",0.5," + std::to_string(boneIndex) + R"(,0.5],
                  "bonePose":[)" + std::to_string(parentIndex) + ",1,0,0,1,0,0," + std::to_string(boneIndex) + ",1,0,0,1,20,0]}";
            } else {
                display = R"({"type":"mesh","name":"m","vertices":[0,-5,20,-5,20,5,0,5,10,0],"uvs":[0,0,1,0,1,1,0,1,0.5,0.5],"triangles":[0,1,4,1,2,4,2,3,4,3,0,4]})";
                // Offset 8 in the list of ten coordinates is the x of the fifth vertex, so the
                // middle key moves only the centre point, by 2 and 3. The entry finds its mesh by
                // slot and display name, which must match the skin.
                ffd += std::string(ffd.empty() ? "" : ",") + R"({"name":"m","slot":")" + slot +
                       R"(","frame":[{"duration":15,"tweenEasing":0},{"duration":15,"tweenEasing":0,"offset":8,"vertices":[2,3]},{"duration":0}]})";
            }
            skins += std::string(skins.empty() ? "" : ",") + R"({"name":")" + slot + R"(","display":[)" + display + "]}";
        }
    }
    // Thirty frames at a rate of 30 make a loop of one second, and playTimes 0 repeats it without
    // end.
    return R"({"name":"Bench","version":"4.5","frameRate":30,"armature":[{"name":"body","bone":[)" + bones + R"(],"slot":[)" +
           slots + R"(],"skin":[{"slot":[)" + skins + R"(]}],"animation":[{"name":"walk","duration":30,"playTimes":0,"bone":[)" +
           boneTimelines + R"(],"ffd":[)" + ffd + "]}]}]}";
}

// Built on the first call and then kept, so the parsers read the same bytes and the pointer stays
// valid.
const std::string& skeletonText()
{
    static const std::string text = makeSkeleton();
    return text;
}

// The texture names have to match the display names in the skeleton, "img" and "m".
const char* const kAtlas = R"({"name":"Bench","imagePath":"b.png","SubTexture":[{"name":"img","width":16,"height":16},{"name":"m","x":16,"width":32,"height":32}]})";

void parseSkeleton(benchmark::State& state)
{
    dragonBones::JSONDataParser parser;
    for (auto _ : state) {
        dragonBones::DragonBonesData* data = parser.parseDragonBonesData(skeletonText().c_str());
        benchmark::DoNotOptimize(data);
        // Handing the data back in each iteration lets the pool reuse the objects; without it
        // every parse would leave another skeleton in memory.
        data->returnToPool();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(skeletonText().size()));
}
BENCHMARK(parseSkeleton)->Unit(benchmark::kMicrosecond);

void parseBareRapidJson(benchmark::State& state)
{
    for (auto _ : state) {
        // Created inside the loop, so building and freeing the document's memory is part of the
        // measured time.
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(skeletonText().c_str(), skeletonText().size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(skeletonText().size()));
}
BENCHMARK(parseBareRapidJson)->Unit(benchmark::kMicrosecond);

void reportPerArmature(benchmark::State& state)
{
    // The rate is armatures per second over all iterations, and the inversion makes it seconds per
    // armature: an iteration of 200 microseconds for 100 armatures reports 2 microseconds.
    state.counters["time_per_armature"] = benchmark::Counter(
        kArmatures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// advanceTime of 100 armatures, then the mesh vertices a renderer would read.
void updateArmatures(benchmark::State& state)
{
    dragonBones::HeadlessFactory factory;
    // The atlas and the skeleton are both loaded before the first buildArmature, which looks up
    // "body" by name. All of this setup stays outside the timed loop.
    factory.parseTextureAtlasData(kAtlas, nullptr);
    factory.parseDragonBonesData(skeletonText().c_str());
    std::vector<dragonBones::Armature*> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        dragonBones::Armature* armature = factory.buildArmature("body");
        armature->getAnimation()->play("walk");
        // Armature 50 starts at 0.185 s and the last just below 0.37 s, so they do not all cross a
        // key frame in the same iteration.
        armature->advanceTime(0.37f * float(i) / kArmatures); // spread the phases
        armatures.push_back(armature);
    }
    std::vector<float> vertices;
    for (auto _ : state) {
        for (dragonBones::Armature* armature : armatures) {
            armature->advanceTime(kFrameTime);
            for (dragonBones::Slot* slot : armature->getSlots()) {
                // Image slots have no mesh data and are passed over.
                if (slot->_meshData != nullptr) {
                    slot->computeMeshVertices(vertices);
                    benchmark::DoNotOptimize(vertices.data());
                }
            }
        }
    }
    reportPerArmature(state);
    // These should read 41 and 40; other values mean the skeleton no longer matches the sizes used
    // by the bare loop.
    state.counters["bones"] = double(armatures.front()->getBones().size());
    state.counters["slots"] = double(armatures.front()->getSlots().size());
    for (dragonBones::Armature* armature : armatures) {
        // Comes after the counters, which still read the first armature.
        armature->dispose();
    }
}
BENCHMARK(updateArmatures)->Unit(benchmark::kMicrosecond);

// The same arithmetic by hand: per bone a local matrix from sines and cosines and a product with
// its parent; per slot one product; per skinned vertex two weighted products.
void updateBareLoop(benchmark::State& state)
{
    // A point is mapped to x' = a * x + c * y + tx and y' = b * x + d * y + ty.
    struct M {
        float a, b, c, d, tx, ty;
    };
    const int boneCount = 1 + kLimbs * kBonesPerLimb;
    const int slotCount = kLimbs * kBonesPerLimb;
    // All armatures lie in one block, 41 bones and 40 slots apart, and are allocated once before
    // timing.
    std::vector<M> bones(std::size_t(boneCount) * kArmatures), slots(std::size_t(slotCount) * kArmatures);
    std::vector<float> vertices(10);
    float time = 0.f;
    for (auto _ : state) {
        time += kFrameTime;
        for (int armature = 0; armature < kArmatures; ++armature) {
            M* bone = &bones[std::size_t(armature) * boneCount];
            bone[0] = {1, 0, 0, 1, 0, 0};
            for (int i = 1; i < boneCount; ++i) {
                // The remainder is below 1, so the angle stays under 0.35 radians, about 20
                // degrees, however long the benchmark runs.
                const float angle = std::fmod(time + float(i), 1.f) * 0.35f;
                const float scale = 1.f + 0.1f * angle;
                const M local = {std::cos(angle) * scale, std::sin(angle) * scale, -std::sin(angle), std::cos(angle), 20, 0};
                // Bones 1, 11, 21 and 31 start a limb and hang on the root; any other hangs on the
                // one before it, as 12 does on 11. Going upwards matters, since the parent's
                // matrix must already be this frame's.
                const M& parent = bone[(i - 1) % kBonesPerLimb == 0 ? 0 : i - 1];
                bone[i] = {parent.a * local.a + parent.c * local.b, parent.b * local.a + parent.d * local.b,
                           parent.a * local.c + parent.c * local.d, parent.b * local.c + parent.d * local.d,
                           parent.a * local.tx + parent.c * local.ty + parent.tx,
                           parent.b * local.tx + parent.d * local.ty + parent.ty};
            }
            M* slot = &slots[std::size_t(armature) * slotCount];
            for (int i = 0; i < slotCount; ++i) {
                const M& parent = bone[i + 1];
                // The slot's own matrix is only a shift of 5 along x, so the product leaves the
                // parent's four axis values as they are.
                slot[i] = {parent.a, parent.b, parent.c, parent.d, parent.a * 5 + parent.tx, parent.b * 5 + parent.ty};
                // Every odd slot is skinned here, 20 of 40, which equals the number of mesh slots
                // in the skeleton, although 8 of those are deformed rather than weighted.
                if (i % 2 == 1) {
                    for (int v = 0; v < 5; ++v) {
                        // Slot i belongs to bone i + 1. An odd i never starts a limb, so bone i is
                        // always its parent.
                        const M& first = bone[i];
                        const M& second = bone[i + 1];
                        // Vertex v lies at (v, 0) in both bones, so the c and d terms drop out of
                        // the product.
                        vertices[std::size_t(v) * 2] = 0.5f * (first.a * v + first.tx) + 0.5f * (second.a * v + second.tx);
                        vertices[std::size_t(v) * 2 + 1] = 0.5f * (first.b * v + first.ty) + 0.5f * (second.b * v + second.ty);
                    }
                    benchmark::DoNotOptimize(vertices.data());
                }
            }
            benchmark::DoNotOptimize(bone);
        }
    }
    reportPerArmature(state);
}
BENCHMARK(updateBareLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
