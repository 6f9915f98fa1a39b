/*
 * Feeds single destroy notices and the releases of a deleted world into one callback, which
 * unbinds the script object and skips null.
 */
#include "scripting/js-bindings/manual/box2d/Box2DDestroyNotice.h"

#include "scripting/js-bindings/manual/box2d/Box2DWrapperTies.h"

namespace jsb::box2d {

void onObjectDestroyed(void* object, b2ObjectType /*type*/, const char* /*typeName*/)
{
    if (object) {
        unbindBox2DObject(object);
    }
}

void installDestroyCallbacks()
{
    b2SetObjectDestroyCallback(onObjectDestroyed);
    qf::box2d::setWorldReleaseCallback(onObjectDestroyed);
}

} // namespace jsb::box2d
