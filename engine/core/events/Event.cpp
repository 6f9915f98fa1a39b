#include "core/events/Event.h"

namespace qf {

Event::Event(Type type)
    : _type(type)
{
}

Event::~Event() = default;

} // namespace qf
