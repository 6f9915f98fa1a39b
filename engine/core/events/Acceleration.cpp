/*
 * Copies x, y, z and timestamp between objects but never the Ref base, so a copy or an assignment
 * target does not take over the source's references.
 */
#include "core/events/Acceleration.h"

namespace qf {

Acceleration::Acceleration() = default;

Acceleration::Acceleration(const Acceleration& other)
    : Ref()
    , x(other.x)
    , y(other.y)
    , z(other.z)
    , timestamp(other.timestamp)
{
}

Acceleration& Acceleration::operator=(const Acceleration& other)
{
    x = other.x;
    y = other.y;
    z = other.z;
    timestamp = other.timestamp;
    return *this;
}

Acceleration::~Acceleration() = default;

} // namespace qf
