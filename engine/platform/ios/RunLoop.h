#pragma once

#include "platform/ios/DisplayLink.h"

#include <vector>

namespace qf {

// The main thread's loop: delivers the main window's events, runs the work other threads posted to
// the main queue and what GLib's default context has pending (MainContext), and fires the display
// links at the display's refreshes. Main thread only.
class RunLoop {
public:
    // The one loop of the main thread; lives as long as the process.
    static RunLoop* getMain();
    // The thread that started the process.
    static bool isMainThread();

    // The loop retains the links it drives; DisplayLink::addToRunLoop and invalidate call these.
    void addDisplayLink(DisplayLink* link);
    void removeDisplayLink(DisplayLink* link);
    bool hasDisplayLink(const DisplayLink* link) const;

    // Refreshes of the display, counted by every link (links added meanwhile count from the next).
    void refreshDisplays(int refreshes);
    // One pass at the given time: the main window's events, the main queue, GLib's default context,
    // then the refreshes due. Returns when the next refresh is due.
    RefreshClock::TimePoint runOnce(RefreshClock::TimePoint now);
    // Makes the application active when it is not yet, then runs passes, sleeping until each next
    // refresh, until stop() or until the application terminates.
    void run();
    void stop() { _stopRequested = true; }

private:
    RunLoop() = default;

    RefreshClock _clock;
    std::vector<DisplayLink*> _links;
    bool _stopRequested = false;
};

} // namespace qf
