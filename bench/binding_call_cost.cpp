// Instructions per script-to-native call, by kind of call: the engine's bindings against bare
// JavaScriptCore callbacks doing the same work on plain objects with a plain prototype (the
// cheapest a call through the C API gets). One case per run, its loop counted by callgrind after
// warm-up frames (the script machine compiling on this thread: JSC_useConcurrentJIT=false);
// bench/binding_call_cost.sh runs every case twice (frames F and 2F) and prints the difference per
// call, so that start-up and the JIT's warm-up cancel out.
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_binding_call_cost CASE FRAMES

#include "scene/Node.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/SeApi.h"

#include "BenchScriptEngine.h"
#include "CallgrindMarks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCallsPerFrame = 2000;
// Uncounted frames first, so that the machine's compilers are done with the loop before counting.
constexpr int kWarmUpFrames = 40;

qf::Node* s_node = nullptr;
JSObjectRef s_fixedResult = nullptr;

double number(JSContextRef cx, JSValueRef value)
{
    return JSValueToNumber(cx, value, nullptr);
}

JSValueRef bareSetPosition(JSContextRef cx, JSObjectRef, JSObjectRef self, size_t argc, const JSValueRef argv[],
                           JSValueRef*)
{
    if (argc == 2 && !JSObjectGetPrivate(self)) {
        s_node->setPosition(static_cast<float>(number(cx, argv[0])), static_cast<float>(number(cx, argv[1])));
    }
    return JSValueMakeUndefined(cx);
}

JSValueRef readProperty(JSContextRef cx, JSObjectRef object, const char* name)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(cx, object, key, nullptr);
    JSStringRelease(key);
    return value;
}

void writeProperty(JSContextRef cx, JSObjectRef object, const char* name, double value)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(cx, object, key, JSValueMakeNumber(cx, value), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
}

JSValueRef bareSetPositionFromPoint(JSContextRef cx, JSObjectRef, JSObjectRef self, size_t argc,
                                    const JSValueRef argv[], JSValueRef*)
{
    if (argc == 1 && JSValueIsObject(cx, argv[0]) && !JSObjectGetPrivate(self)) {
        JSObjectRef point = JSValueToObject(cx, argv[0], nullptr);
        s_node->setPosition(static_cast<float>(number(cx, readProperty(cx, point, "x"))),
                            static_cast<float>(number(cx, readProperty(cx, point, "y"))));
    }
    return JSValueMakeUndefined(cx);
}

JSValueRef bareGetPosition(JSContextRef cx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    JSObjectRef record = JSObjectMake(cx, nullptr, JSObjectGetPrivate(self));
    writeProperty(cx, record, "x", s_node->getPosition().x);
    writeProperty(cx, record, "y", s_node->getPosition().y);
    return record;
}

JSValueRef bareGetInstance(JSContextRef, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    return JSObjectGetPrivate(self) ? nullptr : s_fixedResult;
}

JSValueRef bareGetNumber(JSContextRef cx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(cx, JSObjectGetPrivate(self) ? 0 : s_node->getPosition().x);
}

JSValueRef bareNothing(JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return nullptr;
}

void setFunction(JSContextRef cx, JSObjectRef target, const char* name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(cx, target, key, JSObjectMakeFunctionWithCallback(cx, key, callback),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
}

// `bare`: a plain object whose plain prototype holds the bare callbacks, and `bareStatics`, a plain
// object holding the static one.
void publishBareObjects(se::ScriptEngine* engine)
{
    JSContextRef cx = engine->_getContext();
    JSObjectRef global = engine->getGlobalObject()->_getJSObject();
    JSObjectRef proto = JSObjectMake(cx, nullptr, nullptr);
    setFunction(cx, proto, "setPosition", bareSetPosition);
    setFunction(cx, proto, "setPositionFromPoint", bareSetPositionFromPoint);
    setFunction(cx, proto, "getPosition", bareGetPosition);
    setFunction(cx, proto, "nothing", bareNothing);
    setFunction(cx, proto, "readX", bareGetNumber);
    JSObjectRef bare = JSObjectMake(cx, nullptr, nullptr);
    JSObjectSetPrototype(cx, bare, proto);
    JSStringRef bareName = JSStringCreateWithUTF8CString("bare");
    JSObjectSetProperty(cx, global, bareName, bare, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(bareName);
    s_fixedResult = JSObjectMake(cx, nullptr, nullptr);
    JSValueProtect(cx, s_fixedResult);
    JSObjectRef statics = JSObjectMake(cx, nullptr, nullptr);
    setFunction(cx, statics, "getInstance", bareGetInstance);
    JSStringRef staticsName = JSStringCreateWithUTF8CString("bareStatics");
    JSObjectSetProperty(cx, global, staticsName, statics, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(staticsName);
}

struct Case {
    const char* name;
    // Run once, before the frames; then `call` is run kCallsPerFrame times a frame, `i` the index.
    const char* setup;
    const char* call;
};

const Case kCases[] = {
    {"bound-setter-numbers", "var r = new qf.Node();", "r.setPosition(i, 2)"},
    {"bare-setter-numbers", "var r = bare;", "r.setPosition(i, 2)"},
    {"bound-object-argument", "var r = new qf.Node(), p = {x: 1, y: 2};", "r.setPosition(p)"},
    {"bare-object-argument", "var r = bare, p = {x: 1, y: 2};", "r.setPositionFromPoint(p)"},
    {"bound-getter-record", "var r = new qf.Node();", "r.getPosition()"},
    {"bare-getter-record", "var r = bare;", "r.getPosition()"},
    {"bound-static", "", "qf.Director.getInstance()"},
    {"bare-static", "", "bareStatics.getInstance()"},
    {"bound-accessor", "var r = new jsb.AudioProfile();", "r.maxInstances"},
    {"bare-accessor", "var r = bare;", "r.readX()"},
    {"bound-extended", "var Sub = qf.Node.extend({}); var r = new Sub();", "r.setPosition(i, 2)"},
    {"bare-nothing", "var r = bare;", "r.nothing(i, 2)"},
    // Objects made from script (and collected again): no bare reference.
    {"bound-new", "", "new qf.Node()"},
    {"bound-create", "var p = {x: 1, y: 2};", "qf.MoveBy.create(1, p)"},
};

} // namespace

int main(int argc, char** argv)
{
    const Case* chosen = nullptr;
    for (const Case& c : kCases) {
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) {
            chosen = &c;
        }
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;
    if (!chosen || frames <= 0) {
        std::fprintf(stderr, "usage: bench_binding_call_cost CASE FRAMES; cases:");
        for (const Case& c : kCases) {
            std::fprintf(stderr, " %s", c.name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    se::ScriptEngine* engine = startBenchScriptEngine(qf::Size(960, 640));
    if (!engine) {
        std::fprintf(stderr, "the script engine could not start\n");
        return 1;
    }
    s_node = qf::Node::create();
    s_node->retain();
    publishBareObjects(engine);
    const std::string source = std::string(chosen->setup) + "function frame() { for (var i = 0; i < "
                               + std::to_string(kCallsPerFrame) + "; ++i) " + chosen->call
                               + "; } frame(); 'ok'";
    se::Value result;
    if (!engine->evalString(source.c_str(), -1, &result) || result.toStringForce() != "ok") {
        std::fprintf(stderr, "%s: the script failed\n", chosen->name);
        return 1;
    }
    se::Value frame;
    engine->getGlobalObject()->getProperty("frame", &frame);
    for (int f = 0; f < kWarmUpFrames; ++f) {
        frame.toObject()->call(se::EmptyValueArray, nullptr);
    }
    CALLGRIND_START_INSTRUMENTATION;
    for (int f = 0; f < frames; ++f) {
        frame.toObject()->call(se::EmptyValueArray, nullptr);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s calls=%d\n", chosen->name, frames * kCallsPerFrame);
    return 0;
}
