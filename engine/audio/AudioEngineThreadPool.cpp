#include "audio/AudioEngineThreadPool.h"

#include "core/base/Log.h"

#include <exception>

namespace qf::experimental {

AudioEngineThreadPool::AudioEngineThreadPool(int threadCount)
{
    // Keeps the workers that could be started; decoding only needs one.
    try {
        for (int index = 0; index < threadCount; ++index) {
            _workers.emplace_back(&AudioEngineThreadPool::threadFunc, this);
        }
    } catch (const std::exception& error) {
        log("AudioEngine: %zu of %d decoding threads started: %s", _workers.size(), threadCount, error.what());
    }
}

AudioEngineThreadPool::~AudioEngineThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
    }
    _taskCondition.notify_all();
    for (std::thread& worker : _workers) {
        worker.join();
    }
    // Destroyed here, on the owner's thread, so that what a task holds is let go before the owner
    // goes on with its own teardown.
    _taskQueue.clear();
}

void AudioEngineThreadPool::addTask(const std::function<void()>& task)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _taskQueue.push_back(task);
    }
    _taskCondition.notify_one();
}

void AudioEngineThreadPool::threadFunc()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _taskCondition.wait(lock, [this] { return _stop || !_taskQueue.empty(); });
            if (_stop) {
                return;
            }
            task = std::move(_taskQueue.front());
            _taskQueue.pop_front();
        }
        task();
    }
}

} // namespace qf::experimental
