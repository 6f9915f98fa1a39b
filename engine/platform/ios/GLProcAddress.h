#pragma once

namespace qf {

// The entry point of a GL extension function by name, or null when the driver has none.
// Any thread; the result is the same for every context of the process's driver.
void* getGLProcAddress(const char* name);

} // namespace qf
