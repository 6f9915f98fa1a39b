#include "scripting/js-bindings/manual/box2d/Box2DDestroyNotice.h"

#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace jsb::box2d {

namespace {

void release(se::Object* obj)
{
    if (obj->getRootCount() > 0) {
        obj->unroot();
    }
    obj->decRef();
}

} // namespace

void onObjectDestroyed(void* object, b2ObjectType /*type*/, const char* /*typeName*/)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!object || !engine || !engine->isValid()) {
        return;
    }
    se::Object* obj = native_conversion::findMappedObject(object);
    if (!obj) {
        return;
    }
    obj->clearPrivateData();
    if (engine->isGarbageCollecting()) {
        // Unrooting inside a finalizer does not reach the script machine: wait for the frame's end.
        CleanupTask::pushTaskToAutoReleasePool([obj] { release(obj); });
    } else {
        release(obj);
    }
}

void installDestroyCallbacks()
{
    b2SetObjectDestroyCallback(onObjectDestroyed);
    qf::box2d::setWorldReleaseCallback(onObjectDestroyed);
}

} // namespace jsb::box2d
