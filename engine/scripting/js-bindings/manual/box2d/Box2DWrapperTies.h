#pragma once

// How the script object of an object Box2D owns (a body, a fixture, a fixture's shape, a joint, a
// contact) stays alive while its object lives: it is a hidden property of the script object of its
// world (se::Object::setHiddenProperty), never rooted, so that the collector sees through it. What
// script hangs on such an object (a property, a body's user-data node) then lives as long as the
// world's script object and goes with it, also when it refers back to the world; a world that
// script keeps keeps all of it. Tying and untying run no script (they happen inside Box2D's calls).
// An object without a live world script object (a shape copy, a world made natively, a world the
// collector has condemned) gets a rooted script object instead. Either way the destroy notice
// unbinds it. Main thread only.

#include "scripting/script-engine/Value.h"

#include <box2d/box2d.h>

namespace se {
class Class;
}

namespace jsb::box2d {

// A new script object of cls for native, an object of world (null for none), tied or rooted as
// above; false, with out null, when it cannot be made.
bool wrapBox2DObject(void* native, const b2World* world, se::Class* cls, se::Value* out);

// Unbinds the script object of native, when it has one, so that script still holding it gets
// "Invalid Native Object": the map entry goes at once (Box2D hands a freed address out again at
// once), and so does the world's tie or the root, except inside a finalizer, where letting go waits
// for the end of the frame.
void unbindBox2DObject(void* native);

} // namespace jsb::box2d
