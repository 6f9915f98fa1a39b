// Cost of one conversion between engine records and script values, in each direction.
// "ToScript" builds a new script object per call; "FromScript" reads one that already exists.
// The Spine and Box2D records nest: a bone at the end of the benchmark rig's longest chain carries
// its ancestors and their data as objects of their own, a slot its bone as well.

#include "core/base/Value.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "scripting/js-bindings/manual/SpineConversions.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/ScriptEngine.h"

#include "SpineRig.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// One script machine for the whole run.
se::ScriptEngine* runningEngine()
{
    static se::ScriptEngine* const engine = [] {
        se::ScriptEngine* instance = se::ScriptEngine::getInstance();
        instance->init();
        return instance;
    }();
    return engine;
}

se::Value scriptValueOf(const char* expression)
{
    se::Value value;
    runningEngine()->evalString(expression, -1, &value);
    return value;
}

// A small save-game record: the typical shape of the data scripts hand to native code.
qf::Value sampleValue()
{
    qf::ValueMap item;
    item.emplace("id", qf::Value(7.0));
    item.emplace("count", qf::Value(3.0));
    qf::ValueMap record;
    record.emplace("name", qf::Value("hero"));
    record.emplace("level", qf::Value(12.0));
    record.emplace("alive", qf::Value(true));
    record.emplace("items", qf::Value(qf::ValueVector{qf::Value(item), qf::Value(item)}));
    return qf::Value(std::move(record));
}

void Vec2ToScript(benchmark::State& state)
{
    runningEngine();
    const qf::Vec2 vec(1.5f, -2.0f);
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vec2_to_seval(vec, &out));
    }
}
BENCHMARK(Vec2ToScript);

void Vec2FromScript(benchmark::State& state)
{
    const se::Value in = scriptValueOf("({x: 1.5, y: -2})");
    qf::Vec2 out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seval_to_Vec2(in, &out));
    }
}
BENCHMARK(Vec2FromScript);

void Color4BToScript(benchmark::State& state)
{
    runningEngine();
    const qf::Color4B color(255, 128, 0, 200);
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Color4B_to_seval(color, &out));
    }
}
BENCHMARK(Color4BToScript);

void Color4BFromScript(benchmark::State& state)
{
    const se::Value in = scriptValueOf("({r: 255, g: 128, b: 0, a: 200})");
    qf::Color4B out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seval_to_Color4B(in, &out));
    }
}
BENCHMARK(Color4BFromScript);

void ValueToScript(benchmark::State& state)
{
    runningEngine();
    const qf::Value record = sampleValue();
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qfvalue_to_seval(record, &out));
    }
}
BENCHMARK(ValueToScript);

void ValueFromScript(benchmark::State& state)
{
    const se::Value in = scriptValueOf(
        "({name: 'hero', level: 12, alive: true, items: [{id: 7, count: 3}, {id: 7, count: 3}]})");
    for (auto _ : state) {
        qf::Value out;
        benchmark::DoNotOptimize(seval_to_qfvalue(in, &out));
    }
}
BENCHMARK(ValueFromScript);

// A typed array given where a value is expected becomes the vector of its elements, read from its
// bytes, in time proportional to them. The bare loop below makes the same vector from native floats:
// the ratio of the two is what coming from script costs. (At ten million elements both also pay for
// the vector's fresh pages.)
void TypedArrayValueFromScript(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const se::Value in = scriptValueOf(("new Float32Array(" + std::to_string(count) + ")").c_str());
    for (auto _ : state) {
        qf::Value out;
        benchmark::DoNotOptimize(seval_to_qfvalue(in, &out));
    }
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(sizeof(float)));
    state.SetComplexityN(count);
}
BENCHMARK(TypedArrayValueFromScript)
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void FloatsValueBare(benchmark::State& state)
{
    const std::vector<float> floats(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        qf::ValueVector vector;
        vector.reserve(floats.size());
        for (float element : floats) {
            vector.emplace_back(static_cast<double>(element));
        }
        qf::Value out(std::move(vector));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(sizeof(float)));
}
BENCHMARK(FloatsValueBare)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMillisecond);

// Where a map is required, a typed array is refused before any element is read.
void TypedArrayRefusedAsValueMap(benchmark::State& state)
{
    const se::Value in = scriptValueOf(("new Float32Array(" + std::to_string(state.range(0)) + ")").c_str());
    for (auto _ : state) {
        qf::ValueMap out;
        benchmark::DoNotOptimize(seval_to_qfvaluemap(in, &out));
    }
}
BENCHMARK(TypedArrayRefusedAsValueMap)->Arg(1000)->Arg(10000000);

// The benchmark rig posed once, for the whole run.
const spSkeleton* rigSkeleton()
{
    static spSkeleton* const skeleton = [] {
        spSkeletonJson* reader = spSkeletonJson_createWithLoader(spine_bench::createLoader());
        spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, spine_bench::rig().json.c_str());
        spSkeleton* created = spSkeleton_create(data);
        spSkeleton_updateWorldTransform(created);
        return created;
    }();
    return skeleton;
}

const std::string& deepestBoneName()
{
    static const std::string name = spine_bench::boneName(0, spine_bench::CHAIN_LENGTH - 1);
    return name;
}

void SpineBoneToScript(benchmark::State& state)
{
    runningEngine();
    const spBone* bone = spSkeleton_findBone(rigSkeleton(), deepestBoneName().c_str());
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spBone_to_seval(bone, &out));
    }
}
BENCHMARK(SpineBoneToScript);

void SpineSlotToScript(benchmark::State& state)
{
    runningEngine();
    const spSlot* slot = rigSkeleton()->slots[0];
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spSlot_to_seval(slot, &out));
    }
}
BENCHMARK(SpineSlotToScript);

void Box2DManifoldToScript(benchmark::State& state)
{
    runningEngine();
    b2Manifold manifold = {};
    manifold.pointCount = 2;
    manifold.localNormal.Set(0, 1);
    se::Value out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b2Manifold_to_seval(manifold, &out));
    }
}
BENCHMARK(Box2DManifoldToScript);

} // namespace
