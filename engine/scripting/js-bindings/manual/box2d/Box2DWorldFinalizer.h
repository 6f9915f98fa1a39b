#pragma once

// The finalizer of a world's script object. The collector may take it inside a callback of a call
// into that world (a body's SetActive reporting a contact's end, say, whose handler lets go of the
// world), so the world that script made is deleted once the outermost call into Box2D has returned
// (qf::box2d::deleteWhenIdle), at once otherwise. It takes the place of the frame's finalizer for
// this class: the description of "World" includes this header. Main thread only.

#include "scripting/js-bindings/frame/BindingClass.h"

namespace qf::box2d {
class World;
}

namespace jsb {

template <>
bool finalizeOwnedByScript<qf::box2d::World>(se::State& s);

} // namespace jsb
