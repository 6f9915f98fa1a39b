#pragma once

#include "scripting/script-engine/PrivateDataHolder.h"
#include "scripting/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>

namespace se {

class Class;
class Object;
class State;

namespace internal {

// The private data read from a class prototype, so that a method called on a prototype instead of
// an instance can tell.
void* const kPrototypeMarker = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

void setScriptContext(JSContextRef cx);

void jsToSeValue(JSContextRef cx, JSValueRef jsval, Value* data);
void jsToSeArgs(JSContextRef cx, unsigned short argc, const JSValueRef* argv, ValueArray* outArr);
void seToJsValue(JSContextRef cx, const Value& v, JSValueRef* outJsVal);

// Up to kInlineArgs converted arguments live on the stack, where the collector sees them; longer
// lists are protected until the holder dies.
class JsArgs {
public:
    JsArgs(JSContextRef cx, const ValueArray& args);
    ~JsArgs();
    JsArgs(const JsArgs&) = delete;
    JsArgs& operator=(const JsArgs&) = delete;

    const JSValueRef* data() const { return _heap ? _heap : _inline; }
    size_t size() const { return _count; }

private:
    static constexpr size_t kInlineArgs = 16;
    JSContextRef _cx;
    size_t _count;
    JSValueRef _inline[kInlineArgs];
    JSValueRef* _heap;
};

// Calls without an exception parameter (JSObjectHasProperty, JSObjectCopyPropertyNames) run proxy
// traps but cannot hand back what those throw: the exception stays pending and would surface in
// whatever call comes next. Reports it; true when there was one.
// Hands over (and so clears) the exception a call left pending, or null.
JSValueRef takePendingException(JSContextRef cx);
bool reportPendingException(JSContextRef cx);

void forceConvertJsValueToStdString(JSContextRef cx, JSValueRef jsval, std::string* ret);
void jsStringToStdString(JSContextRef cx, JSStringRef jsStr, std::string* ret);
// What a thrown value says, read without reporting anything: a throwing toString or getter is
// ignored (reporting it could throw again without end). quietText is the value's text, or "";
// quietProperty a property of the thrown object, or null when it is missing, undefined or throws.
std::string quietText(JSContextRef cx, JSValueRef value);
JSValueRef quietProperty(JSContextRef cx, JSObjectRef obj, const char* name);

// A property of an object, as an object; null when object is null, or the property is absent, not
// an object, or throwing (nothing is reported).
JSObjectRef objectProperty(JSContextRef cx, JSObjectRef object, const char* name);
// Hands a script exception to the engine's report, which clears it.
void reportException(JSValueRef exception);
// Makes a native function and sets it as target's property at once, so it never sits unreachable in
// native memory; named, the function takes the key as its name. False (reported) when the set throws.
bool setFunctionProperty(JSObjectRef target, const char* key, JSObjectCallAsFunctionCallback callback, bool named);

bool defineAccessorProperty(Object* obj, const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter);

} // namespace internal
} // namespace se
