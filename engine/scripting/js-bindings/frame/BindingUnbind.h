#pragma once

// For native objects that are not reference counted (process-wide instances) and are destroyed
// while script may still hold their script object: the object is unbound first, so that its
// later calls report "Invalid Native Object" instead of reaching freed memory. Main thread only.

namespace jsb {

// Unbinds the script object mapped to native, if any; nothing for null.
void unbindScriptObject(void* native);

} // namespace jsb
