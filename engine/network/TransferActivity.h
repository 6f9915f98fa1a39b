#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qf {
namespace network {

// When a transfer last moved a byte, shared between the thread that runs the transfer and the
// requester that watches it. Starts at its creation. Any thread.
class TransferActivity {
public:
    using Clock = std::chrono::steady_clock;

    TransferActivity() { touch(); }

    void touch() { _lastTicks.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    Clock::duration idleFor() const
    {
        return Clock::now() - Clock::time_point(Clock::duration(_lastTicks.load(std::memory_order_relaxed)));
    }

private:
    std::atomic<Clock::rep> _lastTicks{0};
};

} // namespace network
} // namespace qf
