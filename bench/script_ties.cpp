// What a tie between two engine objects costs as a scene is torn down: N sprites showing one texture
// (N ties to one object), untied one by one in the order they were made. BM_BareSetTeardown does the
// same with a bare hash set of the N pointers; per object, the two should stay in a fixed ratio
// however large N grows.

#include "core/base/Ref.h"
#include "scripting/script-engine/NativeTies.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

struct Object : qf::Ref {};

std::vector<std::unique_ptr<qf::Ref>> makeRefs(size_t count)
{
    std::vector<std::unique_ptr<qf::Ref>> refs;
    refs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        refs.push_back(std::make_unique<Object>());
    }
    return refs;
}

void BM_TieTeardown(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    Object texture;
    const std::vector<std::unique_ptr<qf::Ref>> sprites = makeRefs(count);
    for (auto _ : state) {
        for (const auto& sprite : sprites) {
            se::ties::keep(sprite.get(), &texture, qf::TieReason::Texture);
        }
        for (const auto& sprite : sprites) {
            se::ties::untie(sprite.get(), &texture, qf::TieReason::Texture);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_TieTeardown)->RangeMultiplier(4)->Range(1 << 10, 1 << 16);

void BM_BareSetTeardown(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<std::unique_ptr<qf::Ref>> sprites = makeRefs(count);
    for (auto _ : state) {
        std::unordered_set<qf::Ref*> owners;
        for (const auto& sprite : sprites) {
            owners.insert(sprite.get());
        }
        for (const auto& sprite : sprites) {
            owners.erase(sprite.get());
        }
        benchmark::DoNotOptimize(owners);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_BareSetTeardown)->RangeMultiplier(4)->Range(1 << 10, 1 << 16);

} // namespace
