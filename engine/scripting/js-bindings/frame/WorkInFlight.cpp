/*
 * Looks up the script object mapped to a native pointer and roots or unroots it once per call, so
 * the calls must pair up.
 */
#include "scripting/js-bindings/frame/WorkInFlight.h"

#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

namespace jsb {

void beginWork(const void* native)
{
    if (se::Object* object = native_conversion::findMappedObject(const_cast<void*>(native))) {
        object->root();
    }
}

void endWork(const void* native)
{
    if (se::Object* object = native_conversion::findMappedObject(const_cast<void*>(native))) {
        object->unroot();
    }
}

} // namespace jsb
