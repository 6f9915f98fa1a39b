/*
 * Looks up GL entry points by name through EGL.
 */
#include "platform/ios/GLProcAddress.h"

#include <EGL/egl.h>

namespace qf {

void* getGLProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace qf
