#pragma once

// Native steps of generated "b2" functions that are more than one call. Main thread only.

#include <box2d/box2d.h>

namespace jsb::box2d {

// Shape copies that script asks for: made in one process-wide block allocator and never freed
// before the process ends (nothing owns them).
b2Shape* cloneShape(const b2Shape* shape);

// ClearDraw on a drawer of the Box2D layer; nothing on any other.
void clearDraw(b2Draw* draw);

} // namespace jsb::box2d
