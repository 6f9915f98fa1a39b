#pragma once

#include "platform/ios/PlatformEvents.h"

namespace qf {

class Acceleration;

// Turns the accelerometer's readings into acceleration events on the director's event dispatcher,
// with x and y turned to the interface orientation. One per process, never destroyed by the engine.
// Main thread only.
class QFAccelerometerDispatcher : private PlatformEventHandler {
public:
    static QFAccelerometerDispatcher* sharedAccelerometerDispatcher();

    ~QFAccelerometerDispatcher() override;

    // Readings arrive through the main window's event delivery while enabled.
    void setAccelerometerEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return _enabled; }
    // Seconds between readings (0.02 at start); applies to the next readings.
    void setAccelerometerInterval(float interval);
    double getAccelerometerInterval() const { return _interval; }
    // One reading: rotated, then dispatched as an acceleration event.
    void accelerometer(const AccelerometerReading& reading);

private:
    QFAccelerometerDispatcher();

    void onAccelerometer(const AccelerometerReading& reading) override { accelerometer(reading); }

    Acceleration* _acceleration = nullptr;
    double _interval = 0.02;
    bool _enabled = false;
};

} // namespace qf
