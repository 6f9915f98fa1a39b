#pragma once

namespace qf {

// One function told when a process-wide instance that is not reference counted (the file
// utilities, the task pool, the application) stops being the instance, before it is deleted: what
// stands for it elsewhere (its script object) must let it go then. Installing another replaces it;
// null installs none. Main thread only.
using InstanceGoneHook = void (*)(void* instance);
void setInstanceGoneHook(InstanceGoneHook hook);

// Called by such an instance's owner as it forgets it; nothing for null.
void reportInstanceGone(void* instance);

} // namespace qf
