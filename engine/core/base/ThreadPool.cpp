/*
 * Runs queued callbacks on worker threads that occupy numbered slots. pushTask may first grow or
 * shrink the set of workers, then queues the task and wakes a waiter; runWorker takes tasks from
 * the front until the queue is empty and then sleeps on _workerCondition. The flag vectors share
 * their index with _threads and tell whether a slot's worker should end, is waiting or has been
 * started. stop raises _done, wakes and joins the workers, and only then drops what is still
 * queued.
 */
#include "core/base/ThreadPool.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace qf::experimental {

namespace {

timeval now()
{
    timeval time{};
    gettimeofday(&time, nullptr);
    return time;
}

// The microsecond difference may be negative and then corrects the seconds: from 10.9 s to 12.1 s
// gives 2 - 0.8 = 1.2.
float secondsSince(const timeval& start)
{
    const timeval end = now();
    return static_cast<float>(end.tv_sec - start.tv_sec)
        + static_cast<float>(end.tv_usec - start.tv_usec) / 1000000.0f;
}

} // namespace

void ThreadPool::TaskQueue::push(Task task)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _tasks.push_back(std::move(task));
}

bool ThreadPool::TaskQueue::pop(Task& task)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_tasks.empty()) {
        return false;
    }
    task = std::move(_tasks.front());
    _tasks.pop_front();
    return true;
}

bool ThreadPool::TaskQueue::empty()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _tasks.empty();
}

void ThreadPool::TaskQueue::clear()
{
    // The tasks are swapped into a local that outlives the lock, so the destructors of their
    // callbacks run with the queue unlocked.
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        dropped.swap(_tasks);
    }
}

ThreadPool* ThreadPool::newSingleThreadPool()
{
    ThreadPool* pool = new (std::nothrow) ThreadPool(1, 1);
    if (pool) {
        // With this set, pushTask skips both resizing branches and the pool keeps its one worker.
        pool->_isFixedSize = true;
    }
    return pool;
}

ThreadPool::ThreadPool(int minThreadCount, int maxThreadCount)
    : _minThreadNum(minThreadCount)
    , _maxThreadNum(maxThreadCount)
{
    init();
}

ThreadPool::~ThreadPool()
{
    stop();
}

void ThreadPool::init()
{
    _lastShrinkTime = now();
    // A maximum below the minimum is raised to it: (4, 2) gives 4 slots, all started at once.
    _maxThreadNum = std::max(_minThreadNum, _maxThreadNum);
    const size_t slotCount = static_cast<size_t>(std::max(_maxThreadNum, 0));
    // The vectors get their full size before the first worker starts, because a running worker
    // indexes _idleFlags and a later resize could move the elements under it.
    _threads.resize(slotCount);
    _abortFlags.resize(slotCount);
    _idleFlags.resize(slotCount);
    _initedFlags.resize(slotCount);
    for (int slot = 0; slot < _maxThreadNum; ++slot) {
        _abortFlags[slot] = std::make_shared<std::atomic<bool>>(slot >= _minThreadNum);
        _idleFlags[slot] = std::make_shared<std::atomic<bool>>(false);
        _initedFlags[slot] = std::make_shared<std::atomic<bool>>(false);
        if (slot < _minThreadNum) {
            setThread(slot);
            *_initedFlags[slot] = true;
            ++_initedThreadNum;
        }
    }
}

void ThreadPool::setThread(int slot)
{
    std::unique_ptr<std::thread>& thread = _threads[slot];
    // A finished thread stays joinable until it is joined, and destroying a joinable std::thread
    // terminates the program, so the old one is joined before it is replaced.
    if (thread && thread->joinable()) {
        thread->join();
    }
    thread = std::make_unique<std::thread>(&ThreadPool::runWorker, this, slot, _abortFlags[slot]);
}

void ThreadPool::runWorker(int slot, SharedFlag abortFlag)
{
    Task task;
    bool popped = _taskQueue.pop(task);
    for (;;) {
        while (popped) {
            (*task.callback)(slot);
            // Releases what the callback captured before the worker waits or ends; otherwise it
            // would live on until the next task is popped.
            task.callback.reset();
            // A stopping pool drops what is still queued instead of draining it.
            if (*abortFlag || _done) {
                return;
            }
            popped = _taskQueue.pop(task);
        }

        std::unique_lock<std::mutex> lock(_workerMutex);
        {
            std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
            ++_idleThreadNum;
        }
        *_idleFlags[slot] = true;
        // popped is false on entry, and the stop flags are tested before the pop, so a worker told
        // to end leaves the wait without a task and returns below. A spurious wakeup finds neither
        // and sleeps on.
        _workerCondition.wait(lock, [&] {
            if (_done || *abortFlag) {
                return true;
            }
            popped = _taskQueue.pop(task);
            return popped;
        });
        *_idleFlags[slot] = false;
        {
            std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
            --_idleThreadNum;
        }
        lock.unlock();
        if (!popped) {
            return;
        }
    }
}

int ThreadPool::readIdleThreadCount()
{
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    return _idleThreadNum;
}

// With a minimum of 1 and a maximum of 4, a push while worker 0 is busy finds no idle worker and
// starts slots 1 and 2. Once all three wait, a push more than 5 seconds after the last shrink ends
// two of them again.
void ThreadPool::pushTask(const std::function<void(int)>& runnable, TaskType type)
{
    if (!_isFixedSize) {
        const int idleCount = readIdleThreadCount();
        if (idleCount > _minThreadNum && _taskQueue.empty()) {
            // The interval counts from the last shrink, or from construction, not from the last
            // task.
            if (secondsSince(_lastShrinkTime) > _shrinkInterval) {
                tryShrinkPool();
                _lastShrinkTime = now();
            }
        } else if (idleCount == 0) {
            stretchPool(_stretchStep);
        }
    }

    _taskQueue.push(Task{type, std::make_unique<std::function<void(int)>>(runnable)});
    // A worker holds this mutex from its failed pop until it sleeps, so after the push it either
    // finds the task itself or is already waiting when the notification comes.
    std::lock_guard<std::mutex> lock(_workerMutex);
    _workerCondition.notify_one();
}

// Fills the lowest slots without a worker, at most count of them, and none when the maximum is
// reached. The abort flag is lowered before the thread starts, or the new worker would end at its
// first check.
void ThreadPool::stretchPool(int count)
{
    const timeval start = now();
    const int oldCount = _initedThreadNum;
    int started = 0;
    for (int slot = 0; slot < _maxThreadNum && started < count; ++slot) {
        if (*_initedFlags[slot]) {
            continue;
        }
        *_abortFlags[slot] = false;
        setThread(slot);
        *_initedFlags[slot] = true;
        ++_initedThreadNum;
        ++started;
    }
    if (started > 0) {
        std::printf("stretch pool from %d to %d, waste %f seconds\n", oldCount, _initedThreadNum,
                    static_cast<double>(secondsSince(start)));
    }
}

bool ThreadPool::tryShrinkPool()
{
    std::printf("shrink pool, _idleThreadNum = %d \n", readIdleThreadCount());
    const timeval start = now();

    // The limit keeps at least the minimum running: 3 started with a minimum of 1 allows min(2, 2)
    // = 2. Which slots go depends only on who is idle, so slot 0 may be among them.
    const int limit = std::min(_initedThreadNum - _minThreadNum, _shrinkStep);
    std::vector<int> chosen;
    for (int slot = 0; slot < _maxThreadNum && static_cast<int>(chosen.size()) < limit; ++slot) {
        if (*_idleFlags[slot]) {
            *_abortFlags[slot] = true;
            chosen.push_back(slot);
        }
    }
    {
        std::lock_guard<std::mutex> lock(_workerMutex);
        _workerCondition.notify_all();
    }
    // A chosen worker may have taken a task since its idle flag was read; it finishes that task
    // before it sees the abort flag, and this join, with the push that caused it, waits as long.
    for (int slot : chosen) {
        if (_threads[slot]->joinable()) {
            _threads[slot]->join();
        }
        _threads[slot].reset();
        *_initedFlags[slot] = false;
        --_initedThreadNum;
    }

    std::printf("shrink %d threads, waste: %f seconds\n", static_cast<int>(chosen.size()),
                static_cast<double>(secondsSince(start)));
    return _initedThreadNum <= _minThreadNum;
}

// Blocks until the worker leaves its loop, which takes its abort flag or _done; joining does not
// raise either.
void ThreadPool::joinThread(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(_threads.size())) {
        std::printf("Invalid thread id %d\n", slot);
        return;
    }
    if (*_initedFlags[slot] && _threads[slot] && _threads[slot]->joinable()) {
        _threads[slot]->join();
        *_initedFlags[slot] = false;
        --_initedThreadNum;
    }
}

void ThreadPool::stop()
{
    // Only the first call does the work, so the destructor's call has no effect if a subclass
    // stopped the pool earlier.
    if (_done.exchange(true)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_workerMutex);
        _workerCondition.notify_all();
    }
    for (int slot = 0; slot < static_cast<int>(_threads.size()); ++slot) {
        joinThread(slot);
    }
    _taskQueue.clear();
    while (!_threads.empty()) {
        _threads.pop_back();
    }
    _abortFlags.clear();
}

} // namespace qf::experimental
