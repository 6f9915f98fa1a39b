#pragma once

// The finalizer of a contact listener's script object. The collector may take it inside one of the
// listener's own reports (a callback let go of the world that held it, and a collection ran while
// the contact was handed to script), so the listener that script made is deleted once the outermost
// call into Box2D has returned (qf::box2d::deleteWhenIdle), at once otherwise; meanwhile its reports
// call no script. It takes the place of the frame's finalizer for this class: the description of
// "PhysicsContactListener" includes this header. Main thread only.

#include "scripting/js-bindings/frame/BindingClass.h"

namespace editor {
class PhysicsContactListener;
}

namespace jsb {

template <>
bool finalizeOwnedByScript<editor::PhysicsContactListener>(se::State& s);

} // namespace jsb
