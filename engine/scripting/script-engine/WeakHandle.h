#pragma once

#include <JavaScriptCore/JavaScript.h>

struct OpaqueJSWeak;

namespace se {
namespace internal {

// A weak handle on one script object. It goes empty when a collection finds the object dead, at
// the end of that collection: before the object's finalizer runs, which may be much later (the
// collector sweeps lazily). Main thread only, while the context group lives.
using WeakHandle = const ::OpaqueJSWeak*;

WeakHandle createWeakHandle(JSContextRef cx, JSObjectRef obj);
void releaseWeakHandle(JSContextRef cx, WeakHandle handle);
// False once the collector has condemned the object.
bool isWeakHandleLive(WeakHandle handle);
// The object, or null once the collector has condemned it.
JSObjectRef objectOfWeakHandle(WeakHandle handle);
// Protects obj (JSValueProtect) unless watch, a handle on it, has gone empty; false then, with
// nothing protected. The look and the protection are one step: the collector works on threads of
// its own and may finish a collection between any two calls into the machine, even while native
// code called from script runs, so a handle found live a moment ago proves nothing. A null watch
// protects obj, which the caller knows to be alive. Main thread.
bool protectIfLive(JSContextRef cx, JSObjectRef obj, WeakHandle watch);

} // namespace internal
} // namespace se
