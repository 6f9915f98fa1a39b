/*
 * Stores a touch's points as they arrive in view coordinates and converts them to GL coordinates
 * only when asked, so each getter follows the director's GL view at the time of the call.
 */
#include "core/events/Touch.h"

#include "core/events/ViewPointConversion.h"

namespace qf {

Touch::Touch() = default;

Touch::~Touch() = default;

void Touch::setTouchInfo(int32_t id, float x, float y)
{
    setTouchInfo(id, x, y, 0.0f, 0.0f);
}

void Touch::setTouchInfo(int32_t id, float x, float y, float force, float maxForce)
{
    _id = id;
    _prevPoint = _point;
    _point.set(x, y);
    _currentForce = force;
    _maxForce = maxForce;
    // Without this the first getDelta would measure from the default point.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 Touch::getLocation() const
{
    return convertViewPointToGL(_point);
}

Vec2 Touch::getPreviousLocation() const
{
    return convertViewPointToGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const
{
    return convertViewPointToGL(_startPoint);
}

Vec2 Touch::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

} // namespace qf
