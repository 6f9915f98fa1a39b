#include "core/base/AutoreleasePool.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventTouch.h"
#include "core/events/Touch.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qf;

// One touch dispatched to a running scene whose children each carry one scene-graph listener that
// looks at the touch and lets it pass, so every listener is visited.
void BM_DispatchTouchToSceneGraphListeners(benchmark::State& state)
{
    const auto listenerCount = static_cast<int>(state.range(0));
    auto* dispatcher = new EventDispatcher();
    dispatcher->setEnabled(true);
    auto* scene = new Scene(dispatcher);
    dispatcher->setRunningSceneSource([scene] { return scene; });

    int began = 0;
    for (int index = 0; index < listenerCount; ++index) {
        auto* node = new Node(dispatcher);
        scene->addChild(node, index % 7);
        node->release();
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&began](Touch*, Event*) {
            ++began;
            return false;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    scene->onEnter();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    auto* touch = new Touch();
    touch->setTouchInfo(0, 10.0f, 20.0f);
    EventTouch event;
    event.setEventCode(EventTouch::EventCode::BEGAN);
    event.setTouches({touch});
    // The first dispatch sorts the listeners; the measured ones only deliver.
    dispatcher->dispatchEvent(&event);

    for (auto _ : state) {
        dispatcher->dispatchEvent(&event);
    }
    benchmark::DoNotOptimize(began);
    state.counters["per_listener"] =
        benchmark::Counter(listenerCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    touch->release();
    scene->onExit();
    scene->cleanup();
    scene->release();
    dispatcher->release();
}

BENCHMARK(BM_DispatchTouchToSceneGraphListeners)->Arg(10)->Arg(1000);

} // namespace
