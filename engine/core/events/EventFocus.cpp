/*
 * Builds a FOCUS-type event from two widget pointers, the losing widget passed first.
 */
#include "core/events/EventFocus.h"

namespace qf {

EventFocus::EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
    : Event(Type::FOCUS)
    , _widgetGetFocus(widgetGetFocus)
    , _widgetLoseFocus(widgetLoseFocus)
{
}

EventFocus::~EventFocus() = default;

} // namespace qf
