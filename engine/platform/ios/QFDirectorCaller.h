#pragma once

#include "core/base/Ref.h"
#include "platform/ios/PlatformEvents.h"

#include <cstdint>

namespace qf {

class DisplayLink;

// The frame clock: owns a display link on the main run loop and runs one iteration of the director's
// main loop per tick, skipping ticks while the application is not active. One per process. Main
// thread only.
class QFDirectorCaller : public Ref, private PlatformEventHandler {
public:
    // Created on first use.
    static QFDirectorCaller* sharedDirectorCaller();
    // Stops the shared driver's loop and lets it go; the next sharedDirectorCaller makes a new one.
    static void destroy();

    ~QFDirectorCaller() override;

    // A new display link at the current interval (a running one is stopped first).
    void startMainLoop();
    void stopMainLoop();
    // Frame interval = seconds × 60, truncated; the loop (re)starts at once. An interval below one
    // refresh (0 after truncation) runs at every refresh.
    void setAnimationInterval(double seconds);
    // The display link's callback.
    void doCaller(DisplayLink* displayLink);

    int32_t getInterval() const { return _interval; }
    void setInterval(int32_t interval) { _interval = interval; }
    bool isAppActive() const { return _isAppActive; }
    bool isMainLoopRunning() const { return _displayLink != nullptr; }

    void appDidBecomeActive() { _isAppActive = true; }
    void appDidBecomeInactive() { _isAppActive = false; }

private:
    QFDirectorCaller();

    void onLifecycle(LifecycleEvent event) override;

    DisplayLink* _displayLink = nullptr;
    int32_t _interval = 0;
    bool _isAppActive = false;
};

} // namespace qf
