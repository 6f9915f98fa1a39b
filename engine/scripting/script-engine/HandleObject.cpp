/*
 * Keeps an object rooted for one scope; null skips every step.
 */
#include "scripting/script-engine/HandleObject.h"

#include "scripting/script-engine/Object.h"

namespace se {

HandleObject::HandleObject(Object* obj) : _obj(obj)
{
    if (_obj) {
        _obj->root();
    }
}

HandleObject::~HandleObject()
{
    if (_obj) {
        // Unroot comes first, since decRef may drop the last reference.
        _obj->unroot();
        _obj->decRef();
    }
}

} // namespace se
