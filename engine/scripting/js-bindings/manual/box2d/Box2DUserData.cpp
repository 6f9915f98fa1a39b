/*
 * Keeps script's user data in one process-wide map keyed by body address. keepUserData writes an
 * entry, keptUserData reads it, and a destroy observer, added before the first write, erases it
 * when the body is freed, so that a new body at a reused address starts without old data.
 */
#include "scripting/js-bindings/manual/box2d/Box2DUserData.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/Value.h"

#include <unordered_map>

namespace jsb::box2d {
namespace {

struct UserData {
    // The value itself when it is no object; null for an object, which `object` holds.
    se::Value value;
    ScriptHold object;
};

std::unordered_map<const b2Body*, UserData>& userData()
{
    // Allocated once and never deleted, so it outlasts the destruction of other statics at exit.
    static auto* byBody = new std::unordered_map<const b2Body*, UserData>();
    return *byBody;
}

void forgetFreedBody(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type == b2ObjectType_body) {
        userData().erase(static_cast<const b2Body*>(object));
    }
}

void watchFreedBodies()
{
    // A static's initializer runs once, so repeated calls add the observer a single time.
    static const bool watching = (qf::box2d::addDestroyObserver(forgetFreedBody, nullptr), true);
    (void)watching;
}

} // namespace

void keepUserData(b2Body* body, se::Object* bodyObject, const se::Value& value)
{
    watchFreedBodies();
    if (value.isNull()) {
        userData().erase(body);
        return;
    }
    UserData& kept = userData()[body];
    if (value.isObject()) {
        kept.value.setNull();
        kept.object = ScriptHold(bodyObject, value.toObject(), ScriptHold::Tie::Owner);
        kept.object.seal();
    } else {
        // The old hold must go, since keptUserData looks at the object first and would return it
        // instead of this value.
        kept.object = ScriptHold();
        kept.value = value;
    }
}

void keptUserData(const b2Body* body, se::Value* out)
{
    const auto found = userData().find(body);
    if (found == userData().end()) {
        out->setNull();
    } else if (se::Object* object = found->second.object.held()) {
        out->setObject(object);
    } else {
        *out = found->second.value;
    }
}

} // namespace jsb::box2d
