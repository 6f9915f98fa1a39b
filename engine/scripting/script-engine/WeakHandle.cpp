#include "scripting/script-engine/WeakHandle.h"

// Exported by the library without a public header (checked when the build is configured).
extern "C" {
se::internal::WeakHandle JSWeakCreate(JSContextGroupRef group, JSObjectRef object);
void JSWeakRelease(JSContextGroupRef group, se::internal::WeakHandle handle);
JSObjectRef JSWeakGetObject(se::internal::WeakHandle handle);
}

// The machine's lock, exported by the library without a public header (checked when the build is
// configured). While a thread holds it, the collector cannot finish a collection: it waits for that
// thread, so a weak handle read under it stays true until the lock is let go.
namespace JSC {
class JSGlobalObject;
class JSLockHolder {
public:
    explicit JSLockHolder(JSGlobalObject* globalObject);
    ~JSLockHolder();
    JSLockHolder(const JSLockHolder&) = delete;
    JSLockHolder& operator=(const JSLockHolder&) = delete;

private:
    // The library's reference to its machine.
    void* _vm;
};
} // namespace JSC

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
    return objectOfWeakHandle(handle) != nullptr;
}

JSObjectRef objectOfWeakHandle(WeakHandle handle)
{
    return handle ? JSWeakGetObject(handle) : nullptr;
}

bool protectIfLive(JSContextRef cx, JSObjectRef obj, WeakHandle watch)
{
    // A script context is the machine's global object.
    const JSC::JSLockHolder lock(reinterpret_cast<JSC::JSGlobalObject*>(const_cast<OpaqueJSContext*>(cx)));
    if (watch && !JSWeakGetObject(watch)) {
        return false;
    }
    JSValueProtect(cx, obj);
    return true;
}

} // namespace internal
} // namespace se
