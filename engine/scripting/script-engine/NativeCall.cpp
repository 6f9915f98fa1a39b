#include "scripting/script-engine/NativeCall.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"

namespace se {
namespace internal {

namespace {

void runBody(NativeBody body, State& state, const CallSite& site)
{
    if (!body(state)) {
        qf::log("[ERROR] Failed to invoke %s, location: %s:%d", site.name, site.file, site.line);
    }
}

JSValueRef callBody(JSContextRef cx, void* nativeThis, JSObjectRef thisObject, const ValueArray& args,
                    NativeBody body, const CallSite& site)
{
    State state(nativeThis, thisObject, args);
    runBody(body, state, site);
    JSValueRef result = state.scriptResult();
    if (!result) {
        seToJsValue(cx, state.rval(), &result);
    }
    // After the conversion: a collection the report brings finds the result on this stack, where
    // the collector looks, rather than only in the native State.
    ScriptEngine::getInstance()->reportNativeMemory();
    return result;
}

// A constructed wrapper keeps its reference for the script object only when a finalizer will
// find it: when the body bound a native object to it. A body that bound nothing, or ran on an
// object already bound through another wrapper, leaves nothing for a finalizer to find.
void releaseIfUnbound(Object* wrapper)
{
    void* native = wrapper->getPrivateData();
    const auto it = native ? NativePtrToObjectMap::find(native) : NativePtrToObjectMap::end();
    if (it == NativePtrToObjectMap::end() || it->second != wrapper) {
        wrapper->decRef();
    }
}

void finalize(JSObjectRef obj, NativeBody body, const CallSite* site)
{
    void* nativeThis = JSObjectGetPrivate(obj);
    if (!nativeThis) {
        return;
    }
    bool nativeGone = false;
    Object* wrapper = Object::_wrapperOfFinalized(nativeThis, &nativeGone);
    State state(nativeThis, wrapper);
    if (wrapper) {
        wrapper->_cleanup(nativeThis);
    }
    if (body && !nativeGone) {
        runBody(body, state, *site);
    }
    JSObjectSetPrivate(obj, nullptr);
    if (wrapper) {
        wrapper->decRef();
    }
}

} // namespace

JSValueRef invokeFunction(JSContextRef cx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                          NativeBody body, const CallSite& site)
{
    // While the game is being stopped a native body could call back into script (a getter that
    // never returns) where the stop does not reach it: return to the stopped script at once.
    if (ScriptEngine::isTerminationRequested()) {
        return JSValueMakeUndefined(cx);
    }
    void* nativeThis = thisObject ? getPrivateDataOfObject(cx, thisObject) : nullptr;
    if (nativeThis == kPrototypeMarker) {
        return JSValueMakeUndefined(cx);
    }
    if (argc == 0) {
        return callBody(cx, nativeThis, thisObject, EmptyValueArray, body, site);
    }
    ValueArray args;
    jsToSeArgs(cx, static_cast<unsigned short>(argc), argv, &args);
    return callBody(cx, nativeThis, thisObject, args, body, site);
}

JSObjectRef invokeConstructor(JSContextRef cx, JSObjectRef instance, size_t argc, const JSValueRef argv[],
                              Class* cls, NativeBody body, const CallSite& site)
{
    if (!cls || !instance || !attachPrivateDataHolder(instance)) {
        return nullptr;
    }
    ValueArray args;
    jsToSeArgs(cx, static_cast<unsigned short>(argc), argv, &args);
    Object* wrapper = Object::_createJSObject(cls, instance);
    {
        State state(wrapper, args);
        runBody(body, state, site);
    }
    releaseIfUnbound(wrapper);
    ScriptEngine::getInstance()->reportNativeMemory();
    return instance;
}

JSValueRef invokeSubclassConstructor(JSContextRef cx, JSObjectRef thisObject, size_t argc,
                                     const JSValueRef argv[], Class* cls, NativeBody body,
                                     const CallSite& site)
{
    if (!thisObject || getPrivateDataOfObject(cx, thisObject) == kPrototypeMarker) {
        return JSValueMakeUndefined(cx);
    }
    ValueArray args;
    jsToSeArgs(cx, static_cast<unsigned short>(argc), argv, &args);
    Object* wrapper = Object::_createJSObject(cls, thisObject);
    JSValueRef result = nullptr;
    {
        State state(wrapper, args);
        runBody(body, state, site);
        seToJsValue(cx, state.rval(), &result);
    }
    releaseIfUnbound(wrapper);
    ScriptEngine::getInstance()->reportNativeMemory();
    return result;
}

void invokeFinalizer(JSObjectRef obj, NativeBody body, const CallSite& site)
{
    ScriptEngine* engine = ScriptEngine::getInstance();
    engine->_setGarbageCollecting(true);
    finalize(obj, body, &site);
    engine->_setGarbageCollecting(false);
}

void defaultFinalize(JSObjectRef obj)
{
    finalize(obj, nullptr, nullptr);
}

} // namespace internal
} // namespace se
