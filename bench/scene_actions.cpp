// Action-manager cost per action and frame: 10,000 nodes, each running Sequence(MoveBy,
// EaseSineInOut(ScaleTo)) ("sequence": every run is re-added, outside the timing, when all are done) or the
// same sequence under RepeatForever ("forever"), stepped with a fixed 1/60 s frame. bareUpdates writes the
// same positions and scales into the same nodes with a plain loop: the floor the actions are compared
// with (the ratio of the two ns_per_action figures).
// Counters: ns_per_action (per target and frame), allocations_per_frame.

#include "core/base/AutoreleasePool.h"
#include "core/math/Vec2.h"
#include "scene/Node.h"
#include "scene/actions/ActionManager.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/TransformActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/easing/EaseActions.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kTargets = 10000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kMoveSeconds = 1.0f;
constexpr float kScaleSeconds = 1.0f;
const qf::Vec2 kMove(100.0f, 0.0f);
constexpr float kEndScale = 2.0f;

// Nodes without a director: the benchmark's own manager is the only one stepping them.
std::vector<qf::Node*> makeNodes()
{
    std::vector<qf::Node*> nodes;
    nodes.reserve(kTargets);
    for (int i = 0; i < kTargets; ++i) {
        nodes.push_back(new qf::Node(static_cast<qf::EventDispatcher*>(nullptr)));
    }
    return nodes;
}

void releaseNodes(std::vector<qf::Node*>& nodes)
{
    for (qf::Node* node : nodes) {
        node->release();
    }
    nodes.clear();
}

qf::ActionInterval* makeSequence()
{
    return qf::Sequence::create({qf::MoveBy::create(kMoveSeconds, kMove),
                                 qf::EaseSineInOut::create(qf::ScaleTo::create(kScaleSeconds, kEndScale))});
}

void runAll(qf::ActionManager* manager, const std::vector<qf::Node*>& nodes, bool forever)
{
    for (qf::Node* node : nodes) {
        node->setPosition(0.0f, 0.0f);
        node->setScale(1.0f);
        qf::ActionInterval* sequence = makeSequence();
        manager->addAction(forever ? static_cast<qf::Action*>(qf::RepeatForever::create(sequence)) : sequence, node,
                           false);
    }
    qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void report(benchmark::State& state, int64_t allocations)
{
    state.counters["ns_per_action"] = benchmark::Counter(
        kTargets * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// range(0): 1 for RepeatForever, 0 for the plain sequence.
void actionFrames(benchmark::State& state)
{
    const bool forever = state.range(0) != 0;
    auto* manager = new qf::ActionManager();
    std::vector<qf::Node*> nodes = makeNodes();
    runAll(manager, nodes, forever);
    manager->update(kFrame);

    int64_t allocations = 0;
    for (auto _ : state) {
        if (!forever && manager->getNumberOfRunningActionsInTarget(nodes.front()) == 0) {
            state.PauseTiming();
            runAll(manager, nodes, forever);
            manager->update(kFrame);
            state.ResumeTiming();
        }
        const int64_t before = allocationCount();
        manager->update(kFrame);
        allocations += allocationCount() - before;
    }
    report(state, allocations);
    manager->release();
    releaseNodes(nodes);
}

// The same motion without actions: the sequence's split and the sine ease written out.
void bareUpdates(benchmark::State& state)
{
    std::vector<qf::Node*> nodes = makeNodes();
    std::vector<float> elapsed(kTargets, 0.0f);
    const float duration = kMoveSeconds + kScaleSeconds;
    const float split = kMoveSeconds / duration;
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = allocationCount();
        for (int i = 0; i < kTargets; ++i) {
            float& clock = elapsed[static_cast<size_t>(i)];
            clock = std::fmod(clock + kFrame, duration);
            const float t = clock / duration;
            qf::Node* node = nodes[static_cast<size_t>(i)];
            if (t < split) {
                node->setPosition(kMove.x * (t / split), kMove.y * (t / split));
                node->setScale(1.0f);
            } else {
                const float eased = -0.5f * (std::cos((t - split) / (1.0f - split) * 3.1415927f) - 1.0f);
                node->setPosition(kMove.x, kMove.y);
                const float scale = 1.0f + (kEndScale - 1.0f) * eased;
                node->setScaleX(scale);
                node->setScaleY(scale);
                node->setScaleZ(scale);
            }
        }
        benchmark::ClobberMemory();
        allocations += allocationCount() - before;
    }
    report(state, allocations);
    releaseNodes(nodes);
}

} // namespace

BENCHMARK(bareUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(actionFrames)->ArgName("forever")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
