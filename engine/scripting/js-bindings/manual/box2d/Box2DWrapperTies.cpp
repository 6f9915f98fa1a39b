#include "scripting/js-bindings/manual/box2d/Box2DWrapperTies.h"

#include "scripting/script-engine/CleanupTask.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cstdio>
#include <unordered_map>

namespace jsb::box2d {
namespace {

// The world each tied script object hangs from, by native pointer, until its destroy notice. A
// script object that is not here is rooted.
std::unordered_map<void*, const b2World*>& ties()
{
    static auto* byObject = new std::unordered_map<void*, const b2World*>();
    return *byObject;
}

// The name of the world's hidden property that holds the script object of native.
struct TieName {
    explicit TieName(const void* native) { std::snprintf(text, sizeof text, "b2:%p", native); }
    char text[32];
};

// The mapped script object of a world, when it has one the collector has not condemned.
se::Object* worldObjectOf(const b2World* world)
{
    return world ? native_conversion::findMappedObject(const_cast<b2World*>(world)) : nullptr;
}

// Drops the reference the script object kept for its tie or root, and the root. A tied one is
// never unrooted here: a root it has belongs to a value holding it.
void release(se::Object* obj, bool tied)
{
    if (!tied && obj->getRootCount() > 0) {
        obj->unroot();
    }
    obj->decRef();
}

} // namespace

bool wrapBox2DObject(void* native, const b2World* world, se::Class* cls, se::Value* out)
{
    // A finalizer may not make properties.
    se::Object* worldObject = se::ScriptEngine::getInstance()->isGarbageCollecting() ? nullptr : worldObjectOf(world);
    if (!native_conversion::wrapNewObject(native, cls, !worldObject, "a Box2D object", out)) {
        return false;
    }
    // The entry describes the newest script object of native (an earlier one may still wait for
    // its finalizer).
    ties().erase(native);
    if (!worldObject) {
        return true;
    }
    se::Object* obj = out->toObject();
    if (worldObject->setHiddenProperty(TieName(native).text, *out)) {
        ties()[native] = world;
    } else {
        obj->root();
    }
    return true;
}

void unbindBox2DObject(void* native)
{
    const auto tie = ties().find(native);
    const bool tied = tie != ties().end();
    const b2World* world = tied ? tie->second : nullptr;
    if (tied) {
        ties().erase(tie);
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) {
        return;
    }
    se::Object* obj = native_conversion::findMappedObject(native);
    if (obj) {
        obj->clearPrivateData();
    }
    if (engine->isGarbageCollecting()) {
        // Only a world's finalizer frees Box2D objects here: a tie goes with the world's script
        // object. Unrooting inside a finalizer does not reach the script machine: wait for the
        // frame's end.
        if (obj) {
            CleanupTask::pushTaskToAutoReleasePool([obj, tied] { release(obj, tied); });
        }
        return;
    }
    if (se::Object* worldObject = worldObjectOf(world)) {
        worldObject->deleteHiddenProperty(TieName(native).text);
    }
    if (obj) {
        release(obj, tied);
    }
}

} // namespace jsb::box2d
