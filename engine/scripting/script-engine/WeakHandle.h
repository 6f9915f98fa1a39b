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

} // namespace internal
} // namespace se
