#pragma once

// Native steps of generated "b2" functions that are more than one call. Main thread only.

#include "scripting/js-bindings/frame/BindingResults.h"

#include <box2d/box2d.h>

namespace jsb::box2d {

// Shape copies that script asks for: made in one process-wide block allocator and never freed
// before the process ends (nothing owns them).
b2Shape* cloneShape(const b2Shape* shape);

// ClearDraw on a drawer of the Box2D layer; nothing on any other.
void clearDraw(b2Draw* draw);

// An operation of the Box2D layer whose refusals (logged there) all come from its arguments: a
// refusal fails with the binding's argument error.
inline Checked<void> acceptedByBox2D(bool accepted)
{
    return accepted ? done() : refused();
}

} // namespace jsb::box2d
