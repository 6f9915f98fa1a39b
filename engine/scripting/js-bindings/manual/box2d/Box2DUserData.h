#pragma once

// What script gives a body with Body.SetUserData, handed back by GetUserData exactly as given. An
// object (a node, an engine object, a plain object or array) is held for the body's script object,
// as a hidden property the collector traces (jsb::ScriptHold), never a root: it lives while it is
// the body's user data, and one that refers back to the body or its world keeps neither alive. Any
// other value is copied. Box2D freeing the body (DestroyBody, its world deleted, the script machine
// ending) lets go of the value. Main thread only.

#include <box2d/box2d.h>

namespace se {
class Object;
class Value;
} // namespace se

namespace jsb::box2d {

// value becomes body's user data for script; bodyObject is the body's script object.
void keepUserData(b2Body* body, se::Object* bodyObject, const se::Value& value);

// The value last kept for body; null when none.
void keptUserData(const b2Body* body, se::Value* out);

} // namespace jsb::box2d
