/*
 * Runs queued functions on three worker threads, each with its own mutex, condition and pair of
 * parallel queues. The pool picks the worker by the task type's number; the worker takes a task
 * and its completion together, runs the task unlocked, then hands the completion to the scheduler.
 */
#include "core/base/AsyncTaskPool.h"

#include "core/base/Director.h"
#include "core/base/InstanceWatch.h"
#include "core/base/Log.h"
#include "core/base/Scheduler.h"

#include <new>
#include <utility>

namespace qf {

namespace {

AsyncTaskPool* sharedPool = nullptr;

} // namespace

AsyncTaskPool::ThreadTasks::ThreadTasks(Scheduler* scheduler) : _scheduler(scheduler)
{
    if (_scheduler) {
        _scheduler->retain();
    }
    // Started in the body and not in the initializer list: _thread is declared before the queues,
    // mutex and condition that run uses at once, and the body begins only when all of them are
    // built.
    _thread = std::thread(&ThreadTasks::run, this);
}

AsyncTaskPool::ThreadTasks::~ThreadTasks()
{
    {
        // _stop is set under the mutex so that the worker cannot miss the wake-up between testing
        // its condition and going to sleep. With the queues emptied, run returns at its next
        // check.
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        _tasks = {};
        _completions = {};
    }
    _condition.notify_all();
    // The join comes before the release because the worker may still hand a completion to the
    // scheduler after its last task.
    _thread.join();
    if (_scheduler) {
        _scheduler->release();
    }
}

void AsyncTaskPool::ThreadTasks::enqueue(const TaskCallback& callback, void* callbackParam,
                                         const std::function<void()>& task)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) {
            return;
        }
        // Both queues grow under one lock, and shrink the same way in run, so their front entries
        // belong together.
        _tasks.push(task);
        _completions.push(Completion{callback, callbackParam});
    }
    _condition.notify_one();
}

void AsyncTaskPool::ThreadTasks::clear()
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    _tasks = {};
    _completions = {};
}

void AsyncTaskPool::ThreadTasks::run()
{
    for (;;) {
        // Local to each round, so whatever a task captured is destroyed outside the lock before
        // the worker waits again.
        std::function<void()> task;
        Completion completion;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_stop && _tasks.empty()) {
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop();
            completion = std::move(_completions.front());
            _completions.pop();
        }

        // An empty task is skipped, yet its completion is still sent.
        if (task) {
            task();
        }
        if (completion.callback && _scheduler) {
            // The lambda holds its own copy, since the local completion is gone by the time it
            // runs.
            _scheduler->performFunctionInEngineThread([completion] { completion.callback(completion.callbackParam); });
        }
    }
}

AsyncTaskPool* AsyncTaskPool::getInstance()
{
    if (!sharedPool) {
        // Taken here, on the main thread: a worker asking for the director would create one on its
        // own thread whenever none exists.
        Director* director = Director::getInstance();
        sharedPool = new (std::nothrow) AsyncTaskPool(director ? director->getScheduler() : nullptr);
    }
    return sharedPool;
}

AsyncTaskPool* AsyncTaskPool::getExistingInstance()
{
    return sharedPool;
}

void AsyncTaskPool::destroyInstance()
{
    reportInstanceGone(sharedPool);
    delete sharedPool;
    sharedPool = nullptr;
}

// The elements are built in place, as ThreadTasks can be neither copied nor moved. One initializer
// is needed per queue, because the constructor takes an argument.
AsyncTaskPool::AsyncTaskPool(Scheduler* scheduler)
    : _threadTasks{ThreadTasks(scheduler), ThreadTasks(scheduler), ThreadTasks(scheduler)}
{
}

AsyncTaskPool::ThreadTasks* AsyncTaskPool::queueFor(TaskType type)
{
    const auto index = static_cast<int32_t>(type);
    // A number cast to TaskType from outside the range, such as 3, is logged and gives null, on
    // which enqueue and stopTasks do nothing.
    if (index < 0 || index >= kQueueCount) {
        log("AsyncTaskPool: no queue of type %d", index);
        return nullptr;
    }
    return &_threadTasks[index];
}

void AsyncTaskPool::enqueue(TaskType type, const TaskCallback& callback, void* callbackParam,
                            const std::function<void()>& task)
{
    if (ThreadTasks* queue = queueFor(type)) {
        queue->enqueue(callback, callbackParam, task);
    }
}

void AsyncTaskPool::stopTasks(TaskType type)
{
    if (ThreadTasks* queue = queueFor(type)) {
        queue->clear();
    }
}

} // namespace qf
