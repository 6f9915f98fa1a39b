// One call from script into native code: a method bound through se::Class and its calling
// convention against a bare JavaScriptCore callback doing the same work (read the native object,
// add the argument, return the new total). Compare the two per-call times of one run.

#include "scripting/script-engine/SeApi.h"

#include <benchmark/benchmark.h>

namespace {

// The loop in the script's run() spells out the same 1000, so the two must change together. Items
// are counted as iterations times this: 5 iterations report 5000 calls.
constexpr int kCallsPerRun = 1000;

struct Accumulator {
    double total = 0;
};

se::Class* s_accumulatorClass = nullptr;

bool js_accumulator_constructor(se::State& s)
{
    // The script object owns the accumulator from here on; js_accumulator_finalize deletes it.
    s.thisObject()->setPrivateData(new Accumulator());
    return true;
}
SE_BIND_CONSTRUCTOR(js_accumulator_constructor, s_accumulatorClass)

bool js_accumulator_finalize(se::State& s)
{
    delete static_cast<Accumulator*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZER(js_accumulator_finalize)

bool js_accumulator_add(se::State& s)
{
    auto* accumulator = static_cast<Accumulator*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // Takes exactly one number, as bareAdd does, so both sides pay for the same checks. A refused
    // call leaves the total untouched.
    if (!accumulator || args.size() != 1 || !args[0].isNumber()) {
        return false;
    }
    accumulator->total += args[0].toNumber();
    s.rval().setNumber(accumulator->total);
    return true;
}
SE_BIND_FUNCTION(js_accumulator_add)

JSValueRef bareAdd(JSContextRef cx, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                   JSValueRef*)
{
    auto* accumulator = static_cast<Accumulator*>(JSObjectGetPrivate(thisObject));
    if (!accumulator || argc != 1 || !JSValueIsNumber(cx, argv[0])) {
        // The exception argument is left alone, so a refused call yields undefined in script
        // instead of throwing.
        return JSValueMakeUndefined(cx);
    }
    // The argument is known to be a number by now, so the conversion cannot throw and needs no
    // exception slot.
    accumulator->total += JSValueToNumber(cx, argv[0], nullptr);
    return JSValueMakeNumber(cx, accumulator->total);
}

void bareFinalize(JSObjectRef obj)
{
    delete static_cast<Accumulator*>(JSObjectGetPrivate(obj));
}

// A running engine with both accumulators made and a script loop that calls one of them.
class CallFixture {
public:
    CallFixture()
    {
        engine = se::ScriptEngine::getInstance();
        engine->init();
        se::Object* global = engine->getGlobalObject();

        s_accumulatorClass = se::Class::create("Accumulator", global, nullptr, SE_CALLBACK(js_accumulator_constructor));
        s_accumulatorClass->defineFunction("add", SE_CALLBACK(js_accumulator_add));
        // The method and the finalizer are defined before install(), and install() comes before
        // the script below that runs new Accumulator().
        s_accumulatorClass->defineFinalizeFunction(SE_CALLBACK(js_accumulator_finalize));
        s_accumulatorClass->install();

        // JavaScriptCore reads this table up to the entry with a null name. JSClassCreate copies
        // what it needs, so both locals may go out of scope.
        JSStaticFunction bareFunctions[] = {{"add", bareAdd, kJSPropertyAttributeNone}, {nullptr, nullptr, 0}};
        JSClassDefinition bareDefinition = kJSClassDefinitionEmpty;
        bareDefinition.className = "BareAccumulator";
        bareDefinition.staticFunctions = bareFunctions;
        bareDefinition.finalize = bareFinalize;
        bareClass = JSClassCreate(&bareDefinition);
        JSObjectRef bare = JSObjectMake(engine->_getContext(), bareClass, new Accumulator());
        JSStringRef bareName = JSStringCreateWithUTF8CString("bare");
        // Being a property of the global object keeps the bare accumulator reachable for the
        // collector.
        JSObjectSetProperty(engine->_getContext(), global->_getJSObject(), bareName, bare, kJSPropertyAttributeNone,
                            nullptr);
        JSStringRelease(bareName);

        // Both cases go through this one loop, so its cost and that of entering run() are the same
        // in both times.
        engine->evalString("var bound = new Accumulator();"
                           "function run(target) { var r = 0; for (var i = 0; i < 1000; ++i) r = target.add(1); return r; }");
        se::Value run;
        global->getProperty("run", &run);
        runFunction = run.toObject();
        // The function has to outlive the local value it came from: incRef keeps the wrapper, root
        // keeps the collector off it. The destructor undoes both.
        runFunction->incRef();
        runFunction->root();
        global->getProperty("bound", &boundTarget);
        global->getProperty("bare", &bareTarget);
    }

    ~CallFixture()
    {
        // Members are destroyed after this body, which would be after the engine is gone, so their
        // references are dropped here first.
        boundTarget.setUndefined();
        bareTarget.setUndefined();
        runFunction->unroot();
        runFunction->decRef();
        se::ScriptEngine::destroyInstance();
        JSClassRelease(bareClass);
    }

    void runOnce(const se::Value& target)
    {
        se::Value result;
        runFunction->call({target}, nullptr, &result);
        benchmark::DoNotOptimize(result);
    }

    se::ScriptEngine* engine = nullptr;
    JSClassRef bareClass = nullptr;
    se::Object* runFunction = nullptr;
    se::Value boundTarget;
    se::Value bareTarget;
};

CallFixture& fixture()
{
    // Built by whichever benchmark runs first, before its timed loop, then shared. The totals
    // carry on from run to run: 1000, 2000 and so on.
    static CallFixture instance;
    return instance;
}

void BM_BareCallback(benchmark::State& state)
{
    CallFixture& f = fixture();
    for (auto _ : state) {
        f.runOnce(f.bareTarget);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_BareCallback);

void BM_BoundMethod(benchmark::State& state)
{
    CallFixture& f = fixture();
    for (auto _ : state) {
        f.runOnce(f.boundTarget);
    }
    // An iteration of 50 µs means 50 ns a call, the script loop's share included.
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_BoundMethod);

} // namespace
