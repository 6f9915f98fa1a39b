#include "scripting/script-engine/WeakHandle.h"

// Exported by the library without a public header (checked when the build is configured).
extern "C" {
se::internal::WeakHandle JSWeakCreate(JSContextGroupRef group, JSObjectRef object);
void JSWeakRelease(JSContextGroupRef group, se::internal::WeakHandle handle);
JSObjectRef JSWeakGetObject(se::internal::WeakHandle handle);
}

namespace se {
namespace internal {

WeakHandle createWeakHandle(JSContextRef cx, JSObjectRef obj)
{
    return cx && obj ? JSWeakCreate(JSContextGetGroup(cx), obj) : nullptr;
}

void releaseWeakHandle(JSContextRef cx, WeakHandle handle)
{
    if (cx && handle) {
        JSWeakRelease(JSContextGetGroup(cx), handle);
    }
}

bool isWeakHandleLive(WeakHandle handle)
{
    return handle && JSWeakGetObject(handle);
}

} // namespace internal
} // namespace se
