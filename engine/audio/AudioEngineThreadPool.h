#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qf::experimental {

// The audio engine's decoding workers: a fixed number of threads over one first-in-first-out queue.
// addTask may be called from any thread. The constructor does not throw: it logs when fewer threads
// could be started. The destructor joins the workers after their running tasks; tasks still queued
// are destroyed without running.
class AudioEngineThreadPool {
public:
    explicit AudioEngineThreadPool(int threadCount);
    ~AudioEngineThreadPool();
    AudioEngineThreadPool(const AudioEngineThreadPool&) = delete;
    AudioEngineThreadPool& operator=(const AudioEngineThreadPool&) = delete;

    void addTask(const std::function<void()>& task);

private:
    void threadFunc();

    std::vector<std::thread> _workers;
    std::deque<std::function<void()>> _taskQueue;
    std::mutex _queueMutex;
    std::condition_variable _taskCondition;
    bool _stop = false;
};

} // namespace qf::experimental
