#pragma once

#include <atomic>
#include <chrono>

namespace qf {
namespace network {

// Whether the requester gave a transfer up, shared between the requester and the thread that runs
// the transfer: given up at once by cancel, or from a time set in advance by giveUpAt (a timeout
// counted from the send, which needs no thread of the requester's to end the transfer on time). A
// transfer given up before it starts never starts; one under way ends soon after, failed. Any thread.
class TransferActivity {
public:
    using Clock = std::chrono::steady_clock;

    void cancel() { _cancelled.store(true, std::memory_order_relaxed); }
    // Call before the transfer is handed over.
    void giveUpAt(Clock::time_point when)
    {
        _giveUpTicks.store(when.time_since_epoch().count(), std::memory_order_relaxed);
    }
    bool isCancelled() const { return _cancelled.load(std::memory_order_relaxed) || isPastGiveUpTime(); }
    bool isPastGiveUpTime() const
    {
        return Clock::now().time_since_epoch().count() >= _giveUpTicks.load(std::memory_order_relaxed);
    }

private:
    std::atomic<bool> _cancelled{false};
    std::atomic<Clock::rep> _giveUpTicks{Clock::time_point::max().time_since_epoch().count()};
};

} // namespace network
} // namespace qf
