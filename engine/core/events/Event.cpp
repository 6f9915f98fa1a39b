/*
 * Sets the event's type at construction and later holds its target weakly.
 */
#include "core/events/Event.h"

#include "scene/Node.h"

namespace qf {

Event::Event(Type type)
    : _type(type)
{
}

Event::~Event() = default;

void Event::setCurrentTarget(Node* target)
{
    _currentTarget = target;
}

} // namespace qf
