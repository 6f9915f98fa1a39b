/*
 * Sets the custom type and copies the name passed in.
 */
#include "core/events/EventCustom.h"

namespace qf {

EventCustom::EventCustom(const std::string& eventName)
    : Event(Type::CUSTOM)
    , _eventName(eventName)
{
}

EventCustom::~EventCustom() = default;

} // namespace qf
