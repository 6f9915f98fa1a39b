/*
 * Breaks script's link to a DragonBones object when the runtime's recycle callback fires. The hold
 * is forgotten first, then the object's own script object and, for a transform object, those of
 * its transforms and matrix are unbound.
 */
#include "scripting/js-bindings/manual/dragonbones/DragonBonesPoolHook.h"

#include "dragonBones/runtime/armature/TransformObject.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesDataHold.h"
#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace jsb::dragonbones {

namespace {

void unrootAndRelease(se::Object* obj)
{
    // An object whose data took a hold was unrooted then, so a root count of 0 is normal here.
    if (obj->getRootCount() > 0) {
        obj->unroot();
    }
    obj->decRef();
}

void unbind(void* native, se::ScriptEngine* engine)
{
    se::Object* obj = native_conversion::findMappedObject(native);
    if (obj == nullptr) {
        return;
    }
    // The map entry goes now, whatever the collector is doing: the address is reused at once.
    obj->clearPrivateData();
    if (engine->isGarbageCollecting()) {
        // obj stays valid until the task runs, because its reference is dropped only there.
        CleanupTask::pushTaskToAutoReleasePool([obj] { unrootAndRelease(obj); });
    } else {
        unrootAndRelease(obj);
    }
}

} // namespace

void unbindPooledObject(dragonBones::BaseObject* object)
{
    // Done before the early return, so the hold goes even without a valid engine; a stale entry
    // would make takeHold refuse the next data at this address.
    forgetHold(object);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (object == nullptr || engine == nullptr || !engine->isValid()) {
        return;
    }
    if (!engine->isGarbageCollecting()) {
        engine->clearException();
    }
    unbind(object, engine);
    if (auto* transformObject = dynamic_cast<dragonBones::TransformObject*>(object)) {
        // Members of the object: their addresses come back with it.
        unbind(&transformObject->global, engine);
        unbind(&transformObject->origin, engine);
        unbind(&transformObject->offset, engine);
        unbind(transformObject->globalTransformMatrix, engine);
    }
}

void installPoolHook()
{
    dragonBones::BaseObject::setRecycleOrDeleteCallback(
        [](dragonBones::BaseObject* object, int /*code*/) { unbindPooledObject(object); });
}

} // namespace jsb::dragonbones
