#pragma once

#include "core/math/Colors.h"

namespace qf {

// Fills the viewport (within the scissor box when scissoring is on) with colour by clearing the
// colour buffer: the pixels an opaque, unblended quad over the whole viewport would give, without
// shading each one. False, with nothing changed, while a stencil or depth test is on, since those
// would hold back some of the quad's pixels and not the clear's. The clear colour and the scissor
// state are left as they were.
bool clearViewportTo(const Color4F& colour);

} // namespace qf
