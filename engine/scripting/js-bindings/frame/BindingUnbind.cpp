#include "scripting/js-bindings/frame/BindingUnbind.h"

#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

namespace jsb {

void unbindScriptObject(void* native)
{
    if (se::Object* obj = native ? native_conversion::findMappedObject(native) : nullptr) {
        obj->clearPrivateData();
        forgetRootedSingleton(obj);
        // Without its native object the script object's finalizer no longer finds this wrapper:
        // give back the creation reference the finalizer would have dropped.
        obj->decRef();
    }
}

} // namespace jsb
