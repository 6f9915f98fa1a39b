/*
 * Stands in for a real window by keeping plain state that the caller sets and reads back. Contexts
 * are empty heap objects that are only counted, and native events leave a queue in the order they
 * were posted.
 */
#include "platform/ios/HeadlessWindow.h"

#include <utility>

namespace qf {

namespace {

// Context handles only need to be distinct and non-null; sharing is the caller's context's affair.
struct HeadlessContext {};

} // namespace

HeadlessWindow::HeadlessWindow(const Size& sizeInPoints, float screenScale)
    : _sizeInPoints(sizeInPoints), _screenScale(screenScale)
{
}

HeadlessWindow::~HeadlessWindow() = default;

PlatformWindow::ContextHandle HeadlessWindow::createContext(ContextHandle /*shareWith*/)
{
    auto* context = new HeadlessContext();
    ++_liveContexts;
    return context;
}

void HeadlessWindow::destroyContext(ContextHandle context)
{
    if (!context) {
        return;
    }
    // A null handle returns above, so the count drops only for a real context.
    --_liveContexts;
    delete static_cast<HeadlessContext*>(context);
}

bool HeadlessWindow::makeCurrent(ContextHandle /*context*/)
{
    return true;
}

bool HeadlessWindow::getDrawableSize(int* width, int* height) const
{
    *width = _drawableWidth;
    *height = _drawableHeight;
    // Both outputs are written even when the result is false.
    return _drawableWidth > 0 && _drawableHeight > 0;
}

void HeadlessWindow::setDrawableSize(int width, int height)
{
    _drawableWidth = width;
    _drawableHeight = height;
}

bool HeadlessWindow::pollNativeEvent(PlatformEvent* event)
{
    if (_nativeEvents.empty()) {
        return false;
    }
    *event = std::move(_nativeEvents.front());
    _nativeEvents.pop_front();
    return true;
}

bool HeadlessWindow::setNativeAccelerometer(bool enabled)
{
    // The result tells whether an accelerometer exists, not whether it is on: with one present,
    // switching it off still returns true.
    _nativeAccelerometer = enabled && _hasAccelerometer;
    return _hasAccelerometer;
}

} // namespace qf
