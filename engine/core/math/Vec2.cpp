#include "core/math/Vec2.h"

namespace qf {

const Vec2 Vec2::ZERO(0.0f, 0.0f);

} // namespace qf
