// The cost of one generated binding: `node.setPosition(x, y)` called from a script loop, against a
// bare JavaScriptCore callback that converts the same two numbers (JSValueToNumber) and calls the
// same setter on the same node. Compare the two per-call times of one run (target: bound ≤ 1.15 ×
// bare). allocations_per_call counts C++ heap allocations per bound call: setPosition (2 numbers)
// and Touch.setTouchInfo (5 numbers); both should be 0.

#include "scene/Node.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/SeApi.h"

#include "AllocationCounter.h"
#include "BenchScriptEngine.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCallsPerRun = 1000;

JSValueRef bareSetPosition(JSContextRef cx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                           JSValueRef*)
{
    auto* node = static_cast<qf::Node*>(JSObjectGetPrivate(thisObject));
    if (node && argc == 2) {
        const double x = JSValueToNumber(cx, argv[0], nullptr);
        const double y = JSValueToNumber(cx, argv[1], nullptr);
        node->setPosition(static_cast<float>(x), static_cast<float>(y));
    }
    return JSValueMakeUndefined(cx);
}

// The engine with the script module on a headless context, one script node, a bare object that
// holds the same native node, and script loops that call them.
class CallFixture {
public:
    CallFixture()
    {
        engine = startBenchScriptEngine(qf::Size(960, 640));
        ok = engine != nullptr;
        if (!ok) {
            return;
        }
        se::Object* global = engine->getGlobalObject();
        engine->evalString("var node = new qf.Node(); var touch = new qf.Touch();"
                           "function run(target) { for (var i = 0; i < 1000; ++i) target.setPosition(i, 1000 - i); }"
                           "function runTouch(t) { for (var i = 0; i < 1000; ++i) t.setTouchInfo(i, 1, 2, 3, 4); }");
        global->getProperty("node", &nodeValue);
        global->getProperty("touch", &touchValue);
        qf::Node* node = nullptr;
        ok = seval_to_native_ptr(nodeValue, &node) && node;
        if (!ok) {
            return;
        }

        JSStaticFunction bareFunctions[] = {{"setPosition", bareSetPosition, kJSPropertyAttributeNone},
                                            {nullptr, nullptr, 0}};
        JSClassDefinition bareDefinition = kJSClassDefinitionEmpty;
        bareDefinition.className = "BareNode";
        bareDefinition.staticFunctions = bareFunctions;
        bareClass = JSClassCreate(&bareDefinition);
        JSObjectRef bare = JSObjectMake(engine->_getContext(), bareClass, node);
        JSStringRef bareName = JSStringCreateWithUTF8CString("bare");
        JSObjectSetProperty(engine->_getContext(), global->_getJSObject(), bareName, bare, kJSPropertyAttributeNone,
                            nullptr);
        JSStringRelease(bareName);
        global->getProperty("bare", &bareValue);
        runFunction = function(global, "run");
        runTouchFunction = function(global, "runTouch");
    }

    static se::Object* function(se::Object* global, const char* name)
    {
        se::Value value;
        global->getProperty(name, &value);
        se::Object* object = value.toObject();
        object->incRef();
        object->root();
        return object;
    }

    void run(se::Object* loop, const se::Value& target)
    {
        se::Value result;
        loop->call({target}, nullptr, &result);
        benchmark::DoNotOptimize(result);
    }

    bool ok = false;
    se::ScriptEngine* engine = nullptr;
    JSClassRef bareClass = nullptr;
    se::Object* runFunction = nullptr;
    se::Object* runTouchFunction = nullptr;
    se::Value nodeValue;
    se::Value touchValue;
    se::Value bareValue;
};

CallFixture& fixture()
{
    static CallFixture instance;
    return instance;
}

void runCalls(benchmark::State& state, se::Object* CallFixture::*loop, se::Value CallFixture::*target)
{
    CallFixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the script engine could not start");
        return;
    }
    const int64_t allocationsBefore = allocationCount();
    for (auto _ : state) {
        f.run(f.*loop, f.*target);
    }
    const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
    state.counters["allocations_per_call"] = static_cast<double>(allocationCount() - allocationsBefore) / calls;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
}

void BM_BareSetPosition(benchmark::State& state)
{
    runCalls(state, &CallFixture::runFunction, &CallFixture::bareValue);
}
BENCHMARK(BM_BareSetPosition);

void BM_BoundSetPosition(benchmark::State& state)
{
    runCalls(state, &CallFixture::runFunction, &CallFixture::nodeValue);
}
BENCHMARK(BM_BoundSetPosition);

void BM_BoundSetTouchInfo(benchmark::State& state)
{
    runCalls(state, &CallFixture::runTouchFunction, &CallFixture::touchValue);
}
BENCHMARK(BM_BoundSetTouchInfo);

} // namespace
