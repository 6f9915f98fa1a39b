#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se {

class Class;
class State;

namespace internal {

// The body of a binding: reads the state's arguments, sets its result, returns false on failure.
using NativeBody = bool (*)(State& state);

// Where a binding was defined, for the failed-call message.
struct CallSite {
    const char* name;
    const char* file;
    int line;
};

// The calling convention shared by every callback from the machine into native code; the macros
// of HelperMacros.h expand to thin callbacks that forward here.
JSValueRef invokeFunction(JSContextRef cx, JSObjectRef thisObject, size_t argc, const JSValueRef argv[],
                          NativeBody body, const CallSite& site);
// `new` of a bound class: the body runs on instance, the fresh object `new` made (of cls, or of a
// script class extending it), which is returned.
JSObjectRef invokeConstructor(JSContextRef cx, JSObjectRef instance, size_t argc, const JSValueRef argv[],
                              Class* cls, NativeBody body, const CallSite& site);
// The constructor function of a class that scripts extend: the body runs on the script `this`.
JSValueRef invokeSubclassConstructor(JSContextRef cx, JSObjectRef thisObject, size_t argc,
                                     const JSValueRef argv[], Class* cls, NativeBody body,
                                     const CallSite& site);
// Runs inside the collector: never touches the script context. The body is the class-specific
// step (releasing the native object); unmapping and dropping the wrapper happen around it.
void invokeFinalizer(JSObjectRef obj, NativeBody body, const CallSite& site);
// The finalizer of a class that defines none.
void defaultFinalize(JSObjectRef obj);

} // namespace internal
} // namespace se
