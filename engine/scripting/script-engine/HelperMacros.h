#pragma once

// Each binding body is a plain function `bool body(se::State& s)`. These macros turn a body into
// the callback the machine calls, following the shared calling convention (NativeCall.h). The
// body's name, file and line appear in the "[ERROR] Failed to invoke" message when it returns false.
//
//     static bool js_sprite_setOpacity(se::State& s) { ... }
//     SE_BIND_FUNCTION(js_sprite_setOpacity)
//     cls->defineFunction("setOpacity", SE_CALLBACK(js_sprite_setOpacity));

#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/State.h"

#include <JavaScriptCore/JavaScript.h>

// The callback generated for a body.
#define SE_CALLBACK(body) body##_callback

#define SE_DECLARE_FUNCTION(body)                                                                  \
    JSValueRef SE_CALLBACK(body)(JSContextRef cx, JSObjectRef function, JSObjectRef thisObject,    \
                                 size_t argc, const JSValueRef argv[], JSValueRef* exception)

// Functions, methods, static functions and property accessors (a setter gets the new value as its
// only argument).
#define SE_BIND_FUNCTION(body)                                                                     \
    SE_DECLARE_FUNCTION(body)                                                                      \
    {                                                                                              \
        (void)function;                                                                            \
        (void)exception;                                                                           \
        static constexpr se::internal::CallSite site{#body, __FILE__, __LINE__};                   \
        return se::internal::invokeFunction(cx, thisObject, argc, argv, body, site);               \
    }

// `new` of a bound class (an se::Class::ConstructCallback): the body runs on the object being
// made; cls is the se::Class* variable of the class, read at call time.
#define SE_BIND_CONSTRUCTOR(body, cls)                                                             \
    JSObjectRef SE_CALLBACK(body)(JSContextRef cx, JSObjectRef instance, size_t argc,              \
                                  const JSValueRef argv[], JSValueRef* exception)                  \
    {                                                                                              \
        (void)exception;                                                                           \
        static constexpr se::internal::CallSite site{#body, __FILE__, __LINE__};                   \
        return se::internal::invokeConstructor(cx, instance, argc, argv, cls, body, site);         \
    }

// The constructor function of a class that scripts extend, called with the script `this`.
#define SE_BIND_SUBCLASS_CONSTRUCTOR(body, cls)                                                    \
    SE_DECLARE_FUNCTION(body)                                                                      \
    {                                                                                              \
        (void)function;                                                                            \
        (void)exception;                                                                           \
        static constexpr se::internal::CallSite site{#body, __FILE__, __LINE__};                   \
        return se::internal::invokeSubclassConstructor(cx, thisObject, argc, argv, cls, body, site); \
    }

// A class finalizer. The body runs with the garbage-collecting flag set and must not call into
// the script context; s.nativeThisObject() is the native object, s.thisObject() its wrapper.
#define SE_BIND_FINALIZER(body)                                                                    \
    void SE_CALLBACK(body)(JSObjectRef obj)                                                        \
    {                                                                                              \
        static constexpr se::internal::CallSite site{#body, __FILE__, __LINE__};                   \
        se::internal::invokeFinalizer(obj, body, site);                                            \
    }
