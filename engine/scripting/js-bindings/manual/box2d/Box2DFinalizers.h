#pragma once

// The finalizers of what a running call into a world may still use: the world itself and the
// contact listener it calls. The collector may take their script objects inside a callback of that
// call (script let go of the world there), so what their script constructors made is deleted once
// the outermost call has returned (qf::box2d::deleteWhenIdle), at once otherwise. They take the
// place of the frame's finalizer for these two classes: the descriptions of "World" and
// "PhysicsContactListener" include this header. (A debug draw runs no script while a world uses
// it, and leaves its worlds when deleted.) Main thread only.

#include "scripting/js-bindings/frame/BindingClass.h"

namespace qf::box2d {
class World;
}

namespace editor {
class PhysicsContactListener;
}

namespace jsb {

template <>
bool finalizeOwnedByScript<qf::box2d::World>(se::State& s);
template <>
bool finalizeOwnedByScript<editor::PhysicsContactListener>(se::State& s);

} // namespace jsb
