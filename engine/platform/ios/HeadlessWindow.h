#pragma once

#include "platform/ios/PlatformWindow.h"

#include <deque>

namespace qf {

// A window without a display, for tests and headless runs. GL calls go to whatever context the
// caller made current (an EGL pbuffer, say): its contexts are tokens. Framebuffer 0 of that
// context stands in for the window's own when a drawable size is set. Its events are the ones
// posted with postNativeEvent. Main thread only.
class HeadlessWindow : public PlatformWindow {
public:
    explicit HeadlessWindow(const Size& sizeInPoints, float screenScale = 1.0f);
    ~HeadlessWindow() override;

    Size getSizeInPoints() const override { return _sizeInPoints; }
    float getScreenScale() const override { return _screenScale; }
    EdgeInsets getSafeAreaInsets() const override { return _safeAreaInsets; }
    InterfaceOrientation getInterfaceOrientation() const override { return _orientation; }

    ContextHandle createContext(ContextHandle shareWith) override;
    void destroyContext(ContextHandle context) override;
    bool makeCurrent(ContextHandle context) override;
    bool getDrawableSize(int* width, int* height) const override;
    void swapWindow() override { ++_swapCount; }

    bool pollNativeEvent(PlatformEvent* event) override;
    void setNativeTextInput(bool active) override { _nativeTextInput = active; }
    bool setNativeAccelerometer(bool enabled) override;

    // Delivered by the next pumpEvents, after the layer's own events.
    void postNativeEvent(const PlatformEvent& event) { _nativeEvents.push_back(event); }
    // Does not announce the change: post a resize event for that.
    void setSizeInPoints(const Size& sizeInPoints) { _sizeInPoints = sizeInPoints; }
    // 0 × 0 (the default): nothing to present to.
    void setDrawableSize(int width, int height);
    void setSafeAreaInsets(const EdgeInsets& insets) { _safeAreaInsets = insets; }
    void setInterfaceOrientation(InterfaceOrientation orientation) { _orientation = orientation; }
    void setHasAccelerometer(bool hasAccelerometer) { _hasAccelerometer = hasAccelerometer; }

    int getSwapCount() const { return _swapCount; }
    int getLiveContextCount() const { return _liveContexts; }
    bool isNativeTextInputActive() const { return _nativeTextInput; }
    bool isNativeAccelerometerOn() const { return _nativeAccelerometer; }

private:
    Size _sizeInPoints;
    float _screenScale;
    EdgeInsets _safeAreaInsets;
    InterfaceOrientation _orientation = InterfaceOrientation::PORTRAIT;
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    std::deque<PlatformEvent> _nativeEvents;
    int _liveContexts = 0;
    int _swapCount = 0;
    bool _nativeTextInput = false;
    bool _hasAccelerometer = false;
    bool _nativeAccelerometer = false;
};

} // namespace qf
