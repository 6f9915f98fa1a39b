/*
 * Receives accelerometer readings as a PlatformEvents handler, turns their x and y to the
 * interface orientation and dispatches each as an EventAcceleration through the director. Enabling
 * registers the handler and passes the interval and the switch to the main window, which does the
 * actual dropping of early readings. One Acceleration object is reused as the working copy for
 * successive readings.
 */
#include "platform/ios/QFAccelerometerDispatcher.h"

#include "core/base/Director.h"
#include "core/events/Acceleration.h"
#include "core/events/EventAcceleration.h"
#include "core/events/EventDispatcher.h"
#include "platform/ios/PlatformGLContext.h"
#include "platform/ios/PlatformWindow.h"

#include <new>

namespace qf {

namespace {

QFAccelerometerDispatcher* s_sharedDispatcher = nullptr;

// How the interface orientation turns the raw x and y: swapped or not, then each maybe negated.
struct AxisRotation {
    InterfaceOrientation orientation;
    bool swapsAxes;
    double xSign;
    double ySign;
};

// For a raw reading of x 0.5 and y -0.2, LANDSCAPE_RIGHT swaps the axes and negates the new x,
// giving x 0.2 and y 0.5. An orientation missing from the table leaves the axes unturned.
constexpr AxisRotation kRotations[] = {
    {InterfaceOrientation::PORTRAIT, false, 1.0, 1.0},
    {InterfaceOrientation::PORTRAIT_UPSIDE_DOWN, true, -1.0, -1.0},
    {InterfaceOrientation::LANDSCAPE_RIGHT, true, -1.0, 1.0},
    {InterfaceOrientation::LANDSCAPE_LEFT, true, 1.0, -1.0},
};

InterfaceOrientation currentOrientation()
{
    PlatformWindow* window = PlatformWindow::getMain();
    // Without a window the portrait row applies, which passes x and y through unchanged.
    return window ? window->getInterfaceOrientation() : InterfaceOrientation::PORTRAIT;
}

} // namespace

QFAccelerometerDispatcher* QFAccelerometerDispatcher::sharedAccelerometerDispatcher()
{
    if (!s_sharedDispatcher) {
        s_sharedDispatcher = new (std::nothrow) QFAccelerometerDispatcher();
    }
    return s_sharedDispatcher;
}

QFAccelerometerDispatcher::QFAccelerometerDispatcher()
    : _acceleration(new (std::nothrow) Acceleration())
{
}

QFAccelerometerDispatcher::~QFAccelerometerDispatcher()
{
    if (s_sharedDispatcher == this) {
        s_sharedDispatcher = nullptr;
    }
    // Delivery must not reach this object once it is gone, even if it was still enabled.
    PlatformEvents::removeHandler(this);
    if (_acceleration) {
        _acceleration->release();
    }
}

void QFAccelerometerDispatcher::setAccelerometerEnabled(bool enabled)
{
    _enabled = enabled;
    if (enabled) {
        PlatformEvents::addHandler(this);
    } else {
        PlatformEvents::removeHandler(this);
    }
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        // The interval goes first so that it already holds when readings start; a new window's own
        // interval is 0, which would let every reading in order of time through. Without a main
        // window, only the fields here change.
        window->setAccelerometerInterval(_interval);
        window->setAccelerometerEnabled(enabled);
    }
}

void QFAccelerometerDispatcher::setAccelerometerInterval(float interval)
{
    _interval = static_cast<double>(interval);
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        window->setAccelerometerInterval(_interval);
    }
}

void QFAccelerometerDispatcher::accelerometer(const AccelerometerReading& reading)
{
    if (!_acceleration) {
        return;
    }
    _acceleration->x = reading.x;
    _acceleration->y = reading.y;
    _acceleration->z = reading.z;
    _acceleration->timestamp = reading.timestamp;

    const InterfaceOrientation orientation = currentOrientation();
    const AxisRotation* rotation = nullptr;
    for (const AxisRotation& candidate : kRotations) {
        if (candidate.orientation == orientation) {
            rotation = &candidate;
        }
    }
    if (rotation) {
        // Both raw values are copied first, because assigning x would otherwise destroy the input
        // that a swapped y needs.
        const double x0 = _acceleration->x;
        const double y0 = _acceleration->y;
        _acceleration->x = rotation->xSign * (rotation->swapsAxes ? y0 : x0);
        _acceleration->y = rotation->ySign * (rotation->swapsAxes ? x0 : y0);
    } else {
        // The reading is still dispatched, with its raw axes.
        reportPlatformAssertion("unknown orientation");
    }

    auto* event = new (std::nothrow) EventAcceleration(*_acceleration);
    if (!event) {
        return;
    }
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
        dispatcher->dispatchEvent(event);
    }
    // Gives up the reference from creation, also when there was no dispatcher to take the event.
    event->release();
}

} // namespace qf
