/*
 * Passes the acceleration type to Event and copies the reading into itself.
 */
#include "core/events/EventAcceleration.h"

namespace qf {

EventAcceleration::EventAcceleration(const Acceleration& acceleration)
    : Event(Type::ACCELERATION)
    , _acc(acceleration)
{
}

EventAcceleration::~EventAcceleration() = default;

} // namespace qf
