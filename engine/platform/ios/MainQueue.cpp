/*
 * Carries work from any thread to the main thread through one vector guarded by a mutex. post
 * appends and wakes a waiting thread, drain takes the whole vector and runs it in order, and
 * waitForWork sleeps until there is something to drain. The flag changes only under the mutex
 * together with the vector, so a reader without the lock can at worst miss a post that is just
 * happening.
 */
#include "platform/ios/MainQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace qf {

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::function<void()>> work;
    // Mirrors whether work is queued, so that idle passes of the run loop do not lock.
    std::atomic<bool> hasWork{false};
};

Queue& queue()
{
    // Never destroyed: threads still finishing at exit may post into it.
    static Queue* shared = new Queue();
    return *shared;
}

} // namespace

void MainQueue::post(std::function<void()> work)
{
    if (!work) {
        return;
    }
    Queue& shared = queue();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.work.push_back(std::move(work));
        shared.hasWork.store(true, std::memory_order_release);
    }
    shared.posted.notify_one();
}

size_t MainQueue::drain()
{
    Queue& shared = queue();
    if (!shared.hasWork.load(std::memory_order_acquire)) {
        return 0;
    }
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Taking the batch under the lock and running it after lets work call post without
        // deadlocking on the mutex.
        batch.swap(shared.work);
        shared.hasWork.store(false, std::memory_order_release);
    }
    for (std::function<void()>& work : batch) {
        work();
    }
    return batch.size();
}

bool MainQueue::hasPendingWork()
{
    return queue().hasWork.load(std::memory_order_acquire);
}

void MainQueue::waitForWork(std::chrono::steady_clock::time_point until)
{
    Queue& shared = queue();
    std::unique_lock<std::mutex> lock(shared.mutex);
    // The predicate catches work posted before the wait and ignores spurious wake-ups.
    shared.posted.wait_until(lock, until, [&shared] { return !shared.work.empty(); });
}

} // namespace qf
