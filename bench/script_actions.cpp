// The action step of a frame with 10,000 sprites, each running
// repeatForever(sequence(moveBy, fadeTo)) made from script, against the same actions made in C++
// (the bare engine), and with a script-defined action (qf.BaseJSAction.extend) whose step reports
// into script every frame. Each iteration is one frame's ActionManager::update (1/60 s); compare
// the times of one run: script-made against native-made shows what the bindings leave behind
// (target: the same), the script-defined action shows the cost of a call into script per sprite.
// The script cases report their thread CPU time per frame against the native case's of the same run
// as the counter "x_native".

#include "core/base/Director.h"
#include "scene/Scene.h"
#include "scene/actions/ActionManager.h"
#include "scene/actions/AppearanceActions.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/sprites/Sprite.h"
#include "scripting/script-engine/ScriptEngine.h"

#include "BenchScriptEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <time.h>

namespace {

constexpr int kSprites = 10000;
constexpr float kFrame = 1.0f / 60.0f;

const char* const kScriptSetup =
    "var scene = new qf.Scene(); qf.Director.getInstance().runWithScene(scene);"
    "function sequence(a, b) { var s = new qf.Sequence(); s.initWithTwoActions(a, b); return s; }"
    "var Drift = qf.BaseJSAction.extend({"
    "  step: function (dt) { var n = this.getTarget(); n.setPositionX(n.getPositionX() + dt * 10); },"
    "  isDone: function () { return false; } });";

// The engine with the script module on a headless context and a running scene.
class ActionFixture {
public:
    ActionFixture()
    {
        engine = startBenchScriptEngine(qf::Size(960, 640));
        ok = engine != nullptr && engine->evalString(kScriptSetup);
        director = qf::Director::getInstance();
        if (ok) {
            director->mainLoop();
        }
    }

    // Removes every sprite of the last case and adds the sprites of the next.
    bool populate(const std::string& script)
    {
        director->getActionManager()->removeAllActions();
        director->getRunningScene()->removeAllChildren();
        engine->garbageCollect();
        director->mainLoop();
        return engine->evalString(script.c_str());
    }

    void populateNative()
    {
        populate("");
        qf::Scene* scene = director->getRunningScene();
        for (int i = 0; i < kSprites; ++i) {
            qf::Sprite* sprite = qf::Sprite::create();
            scene->addChild(sprite);
            auto* sequence = qf::Sequence::create({qf::MoveBy::create(1.0f, qf::Vec2(10, 0)), qf::FadeTo::create(1.0f, 0)});
            sprite->runAction(qf::RepeatForever::create(sequence));
        }
    }

    bool ok = false;
    qf::Director* director = nullptr;
    se::ScriptEngine* engine = nullptr;
};

ActionFixture& fixture()
{
    static ActionFixture instance;
    return instance;
}

std::string spritesRunning(const char* action)
{
    return std::string("for (var i = 0; i < ") + std::to_string(kSprites)
           + "; ++i) { var s = new qf.Sprite(); scene.addChild(s); s.runAction(" + action + "); }";
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The thread CPU seconds of one native-made frame, from the last run of that case.
double s_nativeFrameSeconds = 0;

// Steps frames; returns the thread CPU seconds per frame.
double stepFrames(benchmark::State& state, ActionFixture& f)
{
    qf::ActionManager* manager = f.director->getActionManager();
    manager->update(0); // every action's first tick
    const double start = threadSeconds();
    for (auto _ : state) {
        manager->update(kFrame);
    }
    const double perFrame = (threadSeconds() - start) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSprites);
    return perFrame;
}

// Steps frames and reports how many native-made frames one costs.
void stepFramesAgainstNative(benchmark::State& state, ActionFixture& f)
{
    const double perFrame = stepFrames(state, f);
    if (s_nativeFrameSeconds > 0) {
        state.counters["x_native"] = perFrame / s_nativeFrameSeconds;
    }
}

void BM_NativeMadeSequences(benchmark::State& state)
{
    ActionFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    f.populateNative();
    s_nativeFrameSeconds = stepFrames(state, f);
}
BENCHMARK(BM_NativeMadeSequences)->Unit(benchmark::kMillisecond);

void BM_ScriptMadeSequences(benchmark::State& state)
{
    ActionFixture& f = fixture();
    if (!f.ok || !f.populate(spritesRunning(
                       "sequence(qf.MoveBy.create(1, {x: 10, y: 0}), qf.FadeTo.create(1, 0)).repeatForever()"))) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    stepFramesAgainstNative(state, f);
}
BENCHMARK(BM_ScriptMadeSequences)->Unit(benchmark::kMillisecond);

void BM_ScriptDefinedActions(benchmark::State& state)
{
    ActionFixture& f = fixture();
    if (!f.ok || !f.populate(spritesRunning("new Drift()"))) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    stepFramesAgainstNative(state, f);
}
BENCHMARK(BM_ScriptDefinedActions)->Unit(benchmark::kMillisecond);

} // namespace
