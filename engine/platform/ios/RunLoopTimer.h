#pragma once

#include <chrono>
#include <functional>

namespace qf {

class DisplayLink;

// A repeating timer of the main run loop, counted in wall-clock time: it fires whatever the director
// does (paused, its scheduler replaced or slowed, its animation stopped) and however fast frames are
// drawn (an unpaced fixed frame rate), for protocol timers whose peer counts real time. It is looked
// at on the main run loop's display refreshes (a DisplayLink), so it fires at most once a refresh.
// Main thread only.
class RunLoopTimer {
public:
    using Callback = std::function<void()>;

    RunLoopTimer() = default;
    // Stops the timer.
    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Calls callback every interval seconds, the first time one interval from now (an interval of 0
    // or less, or NaN: at every refresh). Replaces what ran before. The callback may stop or destroy the
    // timer.
    void start(double intervalSeconds, Callback callback);
    void stop();
    bool isRunning() const { return _link != nullptr; }

private:
    using Clock = std::chrono::steady_clock;

    void passed(DisplayLink* link);

    DisplayLink* _link = nullptr;
    Callback _callback;
    Clock::duration _interval{};
    Clock::time_point _due;
};

} // namespace qf
