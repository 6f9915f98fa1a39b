#pragma once

namespace qf {

class Ref;

// One function told of every engine object being destroyed, from Ref's destructor (the object is
// then no more than its address): for records kept by address that must not outlive their objects.
// Installing another replaces it; null installs none. Main thread only, as Ref is.
using RefDestroyedHook = void (*)(Ref* ref);
void setRefDestroyedHook(RefDestroyedHook hook);

} // namespace qf
