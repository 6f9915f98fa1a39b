#pragma once

// The script objects of singletons, which the results Singleton<T> (BindingResults.h) hand out:
// rooted once in each run of the machine, so that what a game sets on one lasts as long as the
// singleton does. A reference-counted singleton's object lives as long as the machine and holds a
// reference of the native, given back when the machine is cleaned up. The object of a singleton
// that is not counted lives until the engine reports the native gone (core/base/InstanceWatch.h):
// it is then unbound (its calls report "Invalid Native Object"), unrooted and left to the
// collector, and the next getInstance makes a new one. Main thread only.

#include <JavaScriptCore/JavaScript.h>

namespace qf {
class Ref;
} // namespace qf

namespace se {
class Object;
} // namespace se

namespace jsb {

// Roots a reference-counted singleton's script object the first time it is seen in this run of the
// machine; the native reference it holds goes back when the machine is cleaned up. Nothing for null.
void rootOnce(se::Object* obj, qf::Ref* native);
// Roots the script object of a singleton that is not counted the first time it is seen in this run
// of the machine, until the engine reports its native gone. Nothing for null.
void rootUntilGone(se::Object* obj);
// The script object rooted in this run of the machine for a singleton's native object, which its
// getter hands straight back; null when there is none yet.
JSObjectRef rootedSingletonObject(void* native);

} // namespace jsb
