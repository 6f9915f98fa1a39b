/*
 * Tracks the cursor in view coordinates and converts points to GL coordinates only when they are
 * asked for.
 */
#include "core/events/EventMouse.h"

#include "core/events/ViewPointConversion.h"

namespace qf {

EventMouse::EventMouse(MouseEventType mouseEventType)
    : Event(Type::MOUSE)
    , _mouseEventType(mouseEventType)
{
}

EventMouse::~EventMouse() = default;

void EventMouse::setCursorPosition(float x, float y)
{
    _x = x;
    _y = y;
    // Must run before _point changes: after (10, 10) and then (15, 12), the previous and start
    // points are (10, 10).
    _prevPoint = _point;
    _point.set(x, y);
    if (!_startPointCaptured) {
        _startPoint = _point;
        // Otherwise the first move would report a jump from the view's origin.
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const
{
    return convertViewPointToGL(_point);
}

Vec2 EventMouse::getPreviousLocation() const
{
    return convertViewPointToGL(_prevPoint);
}

Vec2 EventMouse::getStartLocation() const
{
    return convertViewPointToGL(_startPoint);
}

Vec2 EventMouse::getDelta() const
{
    // Both points are converted first, so the delta is in GL coordinates.
    return getLocation() - getPreviousLocation();
}

} // namespace qf
