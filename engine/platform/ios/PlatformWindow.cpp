/*
 * Gathers the waiting events into one batch per pump, delivers it, and keeps the text input and
 * accelerometer state behind it. takeEvent empties the queue filled by queueEvent before it polls
 * the driver. pumpEvents filters readings through acceptReading, joins neighbouring touches with
 * mergeTouches, and posts to PlatformEvents only once nothing waits, so events that handlers queue
 * during delivery stay for the next pump. Starting or stopping text input puts simulated keyboard
 * notifications into that same queue.
 */
#include "platform/ios/PlatformWindow.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qf {

namespace {

// Readings closer than the interval by less than this still count as one interval apart: sensor
// clocks jitter by microseconds.
constexpr double kReadingTimeTolerance = 1e-6;

// Left to the process's exit rather than destroyed by it: contexts of views that outlive static
// destruction still refer to it.
PlatformWindow* s_mainWindow = nullptr;

bool containsTouch(const std::vector<PlatformTouch>& touches, intptr_t id)
{
    return std::any_of(touches.begin(), touches.end(), [id](const PlatformTouch& touch) { return touch.id == id; });
}

// One platform touch call holds the touches of one phase, each finger once.
bool mergeTouches(PlatformEvent& into, const PlatformEvent& event)
{
    if (into.type != PlatformEvent::Type::TOUCHES || event.type != PlatformEvent::Type::TOUCHES ||
        into.touchPhase != event.touchPhase ||
        into.touchList.size() + event.touchList.size() > static_cast<size_t>(kMaxTouchesPerCall)) {
        return false;
    }
    // The whole list is checked before anything is inserted, so a refusal leaves into as it was
    // and pumpEvents can append the event as an entry of its own.
    for (const PlatformTouch& touch : event.touchList) {
        if (containsTouch(into.touchList, touch.id)) {
            return false;
        }
    }
    into.touchList.insert(into.touchList.end(), event.touchList.begin(), event.touchList.end());
    return true;
}

} // namespace

bool VideoProbe::holdsScreen(int widthInPoints, int heightInPoints) const
{
    // Fractions of a pixel are cut off and both limits are inclusive: 4096 × 4096 points at scale
    // 2 make 8192 × 8192 pixels, exactly 256 MiB, which passes when maxSurfaceSide is at least
    // 8192.
    const auto width = static_cast<int64_t>(static_cast<double>(widthInPoints) * screenScale);
    const auto height = static_cast<int64_t>(static_cast<double>(heightInPoints) * screenScale);
    return width <= maxSurfaceSide && height <= maxSurfaceSide && width * height * 4 <= kMaxSurfaceBytes;
}

PlatformWindow::PlatformWindow() = default;

PlatformWindow::~PlatformWindow() = default;

void PlatformWindow::pumpEvents()
{
    std::vector<PlatformEvent> batch;
    PlatformEvent event;
    while (takeEvent(&event)) {
        if (event.type == PlatformEvent::Type::ACCELEROMETER && !acceptReading(event.reading)) {
            continue;
        }
        // Only the last entry may take in more touches, which keeps the order of events. Fingers
        // 1, 2 and 1 again in one phase cannot end up in a single call: the second touch of finger
        // 1 starts a new entry.
        if (batch.empty() || !mergeTouches(batch.back(), event)) {
            batch.push_back(std::move(event));
        }
    }
    for (const PlatformEvent& delivered : batch) {
        PlatformEvents::post(delivered);
    }
    PlatformEvents::finishDelivery();
}

bool PlatformWindow::takeEvent(PlatformEvent* event)
{
    if (!_queuedEvents.empty()) {
        *event = std::move(_queuedEvents.front());
        _queuedEvents.pop_front();
        return true;
    }
    return pollNativeEvent(event);
}

void PlatformWindow::queueEvent(const PlatformEvent& event)
{
    _queuedEvents.push_back(event);
}

void PlatformWindow::startTextInput()
{
    if (_textInputActive) {
        return;
    }
    _textInputActive = true;
    setNativeTextInput(true);
    queueKeyboardNotifications(KeyboardNotificationKind::WILL_SHOW, KeyboardNotificationKind::DID_SHOW);
}

void PlatformWindow::stopTextInput()
{
    if (!_textInputActive) {
        return;
    }
    _textInputActive = false;
    setNativeTextInput(false);
    queueKeyboardNotifications(KeyboardNotificationKind::WILL_HIDE, KeyboardNotificationKind::DID_HIDE);
}

void PlatformWindow::setTextInputRect(const Rect& rectInPoints)
{
    _textInputRect = rectInPoints;
    setNativeTextInputRect(rectInPoints);
}

void PlatformWindow::queueKeyboardNotifications(KeyboardNotificationKind will, KeyboardNotificationKind did)
{
    const Size size = getSizeInPoints();
    // A keyboard taller than the window is cut to its height. In a window 640 points high, a
    // height of 200 puts the shown frame at y 440 and the hidden one at y 640; at height 0 the two
    // frames coincide.
    const float height = std::min(_simulatedKeyboardHeight, size.height);
    const Rect hidden(0.0f, size.height, size.width, height);
    const Rect shown(0.0f, size.height - height, size.width, height);
    const bool showing = will == KeyboardNotificationKind::WILL_SHOW;
    KeyboardNotification notification;
    notification.beginFrame = showing ? hidden : shown;
    notification.endFrame = showing ? shown : hidden;
    notification.duration = 0.0;
    notification.kind = will;
    queueEvent(PlatformEvent::keyboard(notification));
    notification.kind = did;
    queueEvent(PlatformEvent::keyboard(notification));
}

bool PlatformWindow::setAccelerometerEnabled(bool enabled)
{
    _accelerometerEnabled = enabled;
    // Forgetting the last delivery lets the first reading after any call through, however soon it
    // comes.
    _hasDeliveredReading = false;
    return setNativeAccelerometer(enabled);
}

bool PlatformWindow::acceptReading(const AccelerometerReading& reading)
{
    if (!_accelerometerEnabled) {
        return false;
    }
    // With an interval of 0.02 the threshold is 0.019999, so a reading 0.0199995 s after the last
    // delivered one passes. Dropped readings do not move the reference time.
    if (_hasDeliveredReading &&
        reading.timestamp - _lastReadingTimestamp < _accelerometerInterval - kReadingTimeTolerance) {
        return false;
    }
    _hasDeliveredReading = true;
    _lastReadingTimestamp = reading.timestamp;
    return true;
}

PlatformWindow* PlatformWindow::getMain()
{
    return s_mainWindow;
}

void PlatformWindow::setMain(std::unique_ptr<PlatformWindow> window)
{
    delete s_mainWindow;
    s_mainWindow = window.release();
}

} // namespace qf
