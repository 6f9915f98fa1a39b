#pragma once

#include "core/base/Ref.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace qf {

class RunLoop;

// A timer tied to the display: calls its target on every frameInterval-th refresh of the run loop it
// was added to. The run loop retains the links it drives, so a target may invalidate and release its
// link from inside the call. Main thread only.
class DisplayLink : public Ref {
public:
    using Target = std::function<void(DisplayLink* link)>;

    // Autoreleased; not in any run loop yet.
    static DisplayLink* create(Target target);
    ~DisplayLink() override;

    // Refreshes per call of the target; values below 1 count as 1.
    void setFrameInterval(int32_t frameInterval) { _frameInterval = frameInterval; }
    int32_t getFrameInterval() const { return _frameInterval; }

    // Leaves any other run loop first.
    void addToRunLoop(RunLoop* runLoop);
    // Leaves the run loop: no further calls.
    void invalidate();

    // Counts refreshes of the display; once they reach the frame interval the target is called (once,
    // however many refreshes were missed) and the count starts over with the remainder.
    void displayRefreshed(int refreshes);

private:
    friend class RunLoop;

    explicit DisplayLink(Target target);

    Target _target;
    int32_t _frameInterval = 1;
    int64_t _pendingRefreshes = 0;
    RunLoop* _runLoop = nullptr;
};

// The display's refresh times, 60 per second: tells how many refreshes passed between two moments, so
// pacing can be driven with made-up times.
class RefreshClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr int kRefreshesPerSecond = 60;

    // The refreshes due since the previous call: 0 while the next one is ahead, 1 at the first call.
    int advance(TimePoint now);
    // Meaningful after the first advance.
    TimePoint nextRefresh() const { return _next; }

private:
    static constexpr std::chrono::nanoseconds kPeriod{1000000000 / kRefreshesPerSecond};

    TimePoint _next;
    bool _started = false;
};

} // namespace qf
