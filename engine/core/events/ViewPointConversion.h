#pragma once

#include "core/math/Vec2.h"

namespace qf {

// A point of the GL view's own coordinates (origin top left) in GL coordinates (origin bottom left),
// through the director. Without a GL view there is nothing to convert against and the point is
// returned as it is.
Vec2 convertViewPointToGL(const Vec2& viewPoint);

} // namespace qf
