#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace qf {

// The main thread's queue of work handed over by other threads: network libraries deliver their
// callbacks through it so that the engine sees them on the main thread. The main run loop drains it
// once per pass (RunLoop::runOnce); a program without a run loop calls drain itself.
class MainQueue {
public:
    // Appends work; any thread. Work runs in the order it was posted.
    static void post(std::function<void()> work);
    // Runs the work posted before this call, unlocked, and returns how much ran; work posted while
    // it runs waits for the next drain. Main thread only.
    static size_t drain();
    // True when work is waiting; any thread.
    static bool hasPendingWork();
    // Returns when work is waiting or at until, whichever comes first. Main thread.
    static void waitForWork(std::chrono::steady_clock::time_point until);
};

} // namespace qf
