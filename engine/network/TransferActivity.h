#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qf {
namespace network {

// When a transfer last moved a byte, shared between the thread that runs the transfer and the
// requester that watches it, and whether the requester gave the transfer up. Starts at its
// creation. Any thread.
class TransferActivity {
public:
    using Clock = std::chrono::steady_clock;

    TransferActivity() { touch(); }

    void touch() { _lastTicks.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    Clock::duration idleFor() const
    {
        return Clock::now() - Clock::time_point(Clock::duration(_lastTicks.load(std::memory_order_relaxed)));
    }

    // The transfer ends soon after, failed, whatever it was waiting for.
    void cancel() { _cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return _cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<Clock::rep> _lastTicks{0};
    std::atomic<bool> _cancelled{false};
};

} // namespace network
} // namespace qf
