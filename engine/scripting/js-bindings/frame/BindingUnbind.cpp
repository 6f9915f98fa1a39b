#include "scripting/js-bindings/frame/BindingUnbind.h"

#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"

namespace jsb {

void unbindScriptObject(void* native)
{
    if (se::Object* obj = native ? native_conversion::findMappedObject(native) : nullptr) {
        obj->clearPrivateData();
    }
}

} // namespace jsb
