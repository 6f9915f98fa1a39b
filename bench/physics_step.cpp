// Stepping 1,000 dynamic boxes piled on a ground, with a contact listener, through the engine's Box2D
// layer (qf::box2d::World with editor::PhysicsContactListener, every box's fixture registered and all
// four callbacks set) and through bare Box2D (b2World with a listener counting the same events). The
// two worlds are built alike in the same run; StepBoth steps them in turns and reports the ratio,
// which should stay at or below 1.1, and the contact callbacks per step.
#include "editor-support/box2d/World.h"
#include "editor/physics/PhysicsContactListener.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <memory>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kBodies = 1000;
constexpr int kColumns = 40;
constexpr int kSettleSteps = 180;

// The same world in both forms: a ground and a grid of boxes dropped onto it. Sleeping is off so that
// every step costs the same. Returns the boxes' fixtures.
template <typename World>
std::vector<b2Fixture*> buildPile(World& world)
{
    world.SetAllowSleeping(false);
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(40.0f, 0.5f);
    ground->CreateFixture(&groundShape, 0.0f);
    std::vector<b2Fixture*> fixtures;
    b2PolygonShape box;
    box.SetAsBox(0.4f, 0.4f);
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(-20.0f + static_cast<float>(i % kColumns) * 1.0f + 0.05f * static_cast<float>((i / kColumns) % 2),
                         1.0f + static_cast<float>(i / kColumns) * 0.85f);
        b2Body* body = world.CreateBody(&def);
        fixtures.push_back(body->CreateFixture(&box, 1.0f));
    }
    return fixtures;
}

struct CountingListener : b2ContactListener {
    void BeginContact(b2Contact*) override { ++calls; }
    void EndContact(b2Contact*) override { ++calls; }
    void PreSolve(b2Contact*, const b2Manifold*) override { ++calls; }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++calls; }
    long calls = 0;
};

struct Bare {
    Bare() : world(b2Vec2(0.0f, -10.0f))
    {
        buildPile(world);
        world.SetContactListener(&listener);
        for (int i = 0; i < kSettleSteps; ++i) {
            world.Step(kStep, 8, 3);
        }
        listener.calls = 0;
    }
    void step() { world.Step(kStep, 8, 3); }
    long calls() const { return listener.calls; }

    b2World world;
    CountingListener listener;
};

struct Layer {
    Layer() : world(b2Vec2(0.0f, -10.0f))
    {
        for (b2Fixture* fixture : buildPile(world)) {
            listener.registerContactFixture(fixture);
        }
        listener.setBeginContact([this](b2Contact*) { ++callCount; });
        listener.setEndContact([this](b2Contact*) { ++callCount; });
        listener.setPreSolve([this](b2Contact*) { ++callCount; });
        listener.setPostSolve([this](b2Contact*, const editor::PhysicsContactImpulse*) { ++callCount; });
        world.SetContactListener(&listener);
        for (int i = 0; i < kSettleSteps; ++i) {
            world.Step(kStep, 8, 3);
        }
        callCount = 0;
    }
    void step() { world.Step(kStep, 8, 3); }
    long calls() const { return callCount; }

    qf::box2d::World world;
    editor::PhysicsContactListener listener;
    long callCount = 0;
};

template <typename Form>
void StepWorld(benchmark::State& state)
{
    auto form = std::make_unique<Form>();
    for (auto _ : state) {
        form->step();
    }
    state.counters["callbacks_per_step"] = static_cast<double>(form->calls()) / static_cast<double>(state.iterations());
}

void StepBoth(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto bare = std::make_unique<Bare>();
    auto layer = std::make_unique<Layer>();
    double bareSeconds = 0.0;
    double layerSeconds = 0.0;
    bool bareFirst = true;
    for (auto _ : state) {
        const auto timeStep = [](auto& form) {
            const auto start = Clock::now();
            form.step();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        if (bareFirst) {
            bareSeconds += timeStep(*bare);
            layerSeconds += timeStep(*layer);
        } else {
            layerSeconds += timeStep(*layer);
            bareSeconds += timeStep(*bare);
        }
        bareFirst = !bareFirst;
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["bare_us"] = 1e6 * bareSeconds / steps;
    state.counters["layer_us"] = 1e6 * layerSeconds / steps;
    state.counters["ratio"] = layerSeconds / bareSeconds;
    state.counters["bare_callbacks_per_step"] = static_cast<double>(bare->calls()) / steps;
    state.counters["layer_callbacks_per_step"] = static_cast<double>(layer->calls()) / steps;
}

BENCHMARK_TEMPLATE(StepWorld, Bare)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(StepWorld, Layer)->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepBoth)->Iterations(600)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace
