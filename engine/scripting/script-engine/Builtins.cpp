/*
 * Runs a script once that gathers the machine's original built-ins into a frozen record, then
 * serves them to native code and to the engine's own script functions. take evaluates that script,
 * protects the record and caches the values native code reads; get and getObject read this cache.
 * makeScript passes the whole record to a maker function, whose result callScript can later run.
 * All of them share one context, record and value array, which are empty until take succeeds and
 * again after release.
 */
#include "scripting/script-engine/Builtins.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ValueArray.h"

namespace se::builtins {

namespace {

// Read while the global object is as the machine made it. The record has no prototype and is frozen:
// a name it lacks reads as undefined rather than something inherited, and nothing changes it later.
const char* const kRecordSource = R"JS((function () {
    'use strict';
    var record = Object.create(null);
    record.apply = Reflect.apply;
    record.defineProperty = Object.defineProperty;
    record.getPrototypeOf = Object.getPrototypeOf;
    record.Function = Function;
    record.TypeError = TypeError;
    record.functionToString = Function.prototype.toString;
    record.toStringTag = Symbol.toStringTag;
    record.hasInstance = Symbol.hasInstance;
    record.WeakMap = WeakMap;
    record.weakMapGet = WeakMap.prototype.get;
    record.weakMapSet = WeakMap.prototype.set;
    record.weakMapDelete = WeakMap.prototype.delete;
    record.Map = Map;
    record.mapGet = Map.prototype.get;
    record.mapSet = Map.prototype.set;
    record.mapDelete = Map.prototype.delete;
    record.mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
    return Object.freeze(record);
})())JS";

// The record's names of the built-ins native code reads, in the order of Builtin.
const char* const kNativeNames[] = {
    "Function", "TypeError", "defineProperty", "functionToString", "WeakMap", "weakMapSet", "toStringTag",
};
// This checks the number of names only, not their order: two swapped names would still compile,
// and get would return the wrong built-in for both.
static_assert(sizeof kNativeNames / sizeof kNativeNames[0] == static_cast<size_t>(Builtin::Count),
              "a record name for every built-in native code reads");

JSContextRef s_cx = nullptr;
// Protected while taken; it keeps every built-in it names.
JSObjectRef s_record = nullptr;
JSValueRef s_values[static_cast<size_t>(Builtin::Count)] = {};

// A string property of a thrown object, or "" (a getter or a proxy's trap may still run).
std::string textProperty(JSContextRef cx, JSObjectRef object, const char* name)
{
    // A property that is missing or not a string counts as empty, so a thrown object whose message
    // is the number 5 adds no message text.
    JSValueRef value = internal::quietProperty(cx, object, name);
    return value && JSValueIsString(cx, value) ? internal::quietText(cx, value) : std::string();
}

// What the engine's own script threw, as "TypeError: message", read without calling a toString the
// game may have replaced.
std::string thrownText(JSContextRef cx, JSValueRef thrown)
{
    // Script may throw any value; one that is not an object has no name or message to read, so its
    // own text is used.
    if (!JSValueIsObject(cx, thrown)) {
        return internal::quietText(cx, thrown);
    }
    JSObjectRef object = JSValueToObject(cx, thrown, nullptr);
    const std::string name = textProperty(cx, object, "name");
    const std::string message = textProperty(cx, object, "message");
    // With name "TypeError" and message "x is null" this gives "TypeError: x is null"; with no
    // name, just "x is null".
    return name.empty() ? message : name + ": " + message;
}

JSValueRef evaluate(JSContextRef cx, const char* source, JSValueRef* exception)
{
    JSStringRef text = JSStringCreateWithUTF8CString(source);
    const ScriptEntry entry;
    JSValueRef result = JSEvaluateScript(cx, text, nullptr, nullptr, 1, exception);
    JSStringRelease(text);
    return result;
}

} // namespace

bool take(JSContextRef cx)
{
    // Drops what an earlier take kept, so its protection is undone through the context it was made
    // with, before s_cx is replaced.
    release();
    JSValueRef exception = nullptr;
    JSValueRef record = evaluate(cx, kRecordSource, &exception);
    // Leaving here keeps the shared state empty, so get returns null and makeScript and callScript
    // refuse to run.
    if (exception || !record || !JSValueIsObject(cx, record)) {
        qf::log("ScriptEngine: the built-ins the engine uses could not be taken (%s); the engine's script helpers "
                "and classes will not work",
                exception ? thrownText(cx, exception).c_str() : "no record");
        return false;
    }
    s_cx = cx;
    s_record = JSValueToObject(cx, record, nullptr);
    JSValueProtect(cx, s_record);
    for (size_t index = 0; index < static_cast<size_t>(Builtin::Count); ++index) {
        JSStringRef name = JSStringCreateWithUTF8CString(kNativeNames[index]);
        // The cached values are not protected one by one: the record is protected and frozen, so
        // it holds each of them until release.
        s_values[index] = JSObjectGetProperty(cx, s_record, name, nullptr);
        JSStringRelease(name);
    }
    return true;
}

void release()
{
    // Unprotecting needs the old context, so this must come before s_cx is cleared.
    if (s_record && s_cx) {
        JSValueUnprotect(s_cx, s_record);
    }
    s_record = nullptr;
    s_cx = nullptr;
    for (JSValueRef& value : s_values) {
        value = nullptr;
    }
}

JSValueRef get(Builtin which)
{
    return s_values[static_cast<size_t>(which)];
}

JSObjectRef getObject(Builtin which)
{
    JSValueRef value = get(which);
    // Turns both a value that was not taken and one that is no object, such as undefined, into
    // null, so callers have one case to test.
    return value && JSValueIsObject(s_cx, value) ? JSValueToObject(s_cx, value, nullptr) : nullptr;
}

bool makeScript(const char* source, const char* what, Value* made)
{
    if (!s_record) {
        qf::log("ScriptEngine: the engine's script for %s cannot be made: the built-ins were not taken", what);
        return false;
    }
    JSValueRef exception = nullptr;
    // Evaluating the source only yields the maker function; the call below runs its body and gives
    // the object or function the caller wants.
    JSValueRef maker = evaluate(s_cx, source, &exception);
    JSValueRef result = nullptr;
    if (!exception && maker && JSValueIsObject(s_cx, maker)) {
        const JSValueRef argument = s_record;
        const ScriptEntry entry;
        result = JSObjectCallAsFunction(s_cx, JSValueToObject(s_cx, maker, nullptr), nullptr, 1, &argument, &exception);
    }
    // A null result without an exception means that the source gave no object, or an object that
    // cannot be called. *made is left untouched on this path.
    if (exception || !result) {
        qf::log("ScriptEngine: the engine's script for %s could not be made: %s", what,
                exception ? thrownText(s_cx, exception).c_str() : "it is no function");
        return false;
    }
    internal::jsToSeValue(s_cx, result, made);
    return true;
}

bool callScript(Object* function, const ValueArray& args, const char* what, Value* result, std::string* failure)
{
    // Without a context there is nothing to call in. The message below tests s_cx first, so "not
    // taken" is reported even when the game is also being stopped.
    if (ScriptEngine::isTerminationRequested() || !s_cx) {
        if (failure) {
            *failure = s_cx ? "the game is being stopped" : "the built-ins were not taken";
        }
        return false;
    }
    internal::JsArgs jsArgs(s_cx, args);
    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    {
        // The inner block ends this entry as soon as the call returns, before the exception is
        // described or the result converted.
        const ScriptEntry entry;
        value = JSObjectCallAsFunction(s_cx, function->_getJSObject(), nullptr, jsArgs.size(), jsArgs.data(),
                                       &exception);
    }
    if (exception) {
        const std::string text =
            "the engine's script for " + std::string(what) + " threw " + thrownText(s_cx, exception);
        if (failure) {
            *failure = text;
        } else {
            qf::log("ScriptEngine: %s", text.c_str());
        }
        return false;
    }
    // A function that returns undefined leaves *result as the caller set it and still counts as
    // success, so a caller that needs to tell the difference must initialise it first.
    if (result && value && !JSValueIsUndefined(s_cx, value)) {
        internal::jsToSeValue(s_cx, value, result);
    }
    return true;
}

} // namespace se::builtins
