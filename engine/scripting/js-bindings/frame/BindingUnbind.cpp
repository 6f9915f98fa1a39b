#include "scripting/js-bindings/frame/BindingUnbind.h"

#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

namespace jsb {

void unbindScriptObject(void* native)
{
    if (!native) {
        return;
    }
    if (se::Object* obj = native_conversion::findMappedObject(native)) {
        obj->clearPrivateData();
        forgetRootedSingleton(obj);
        // Without its native object the script object's finalizer no longer finds this wrapper:
        // give back the creation reference the finalizer would have dropped.
        obj->decRef();
    }
    // A condemned script object's finalizer still comes, with this pointer: it must not use it.
    se::Object::_nativeDestroyed(native);
}

} // namespace jsb
