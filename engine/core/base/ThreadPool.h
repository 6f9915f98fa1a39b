#pragma once

#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf::experimental {

// Runs function objects on worker threads. A pool that is not of fixed size starts more workers when
// none is idle and stops surplus idle ones after a quiet interval. pushTask may be called from any
// thread; construction and destruction belong to one owning thread. Tasks must not touch engine
// objects: they hand results to the main thread through Scheduler::performFunctionInEngineThread.
class ThreadPool {
public:
    // Stored with each task; the pool does not interpret it.
    enum class TaskType : int32_t {
        DEFAULT = 0,
    };

    // A fixed-size pool of one worker, owned by the caller; null when the allocation fails.
    static ThreadPool* newSingleThreadPool();

    ThreadPool(int minThreadCount, int maxThreadCount);
    // Waits for the running tasks; queued tasks are dropped without running.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // runnable receives the index of the worker slot that runs it.
    void pushTask(const std::function<void(int)>& runnable, TaskType type = TaskType::DEFAULT);
    // Joins the worker of one slot if it runs; an index outside the slots is reported and ignored.
    void joinThread(int slot);

protected:
    // The state is protected so that a subclass can observe the pool and tune its shrink timing.
    using SharedFlag = std::shared_ptr<std::atomic<bool>>;

    struct Task {
        TaskType type;
        std::unique_ptr<std::function<void(int)>> callback;
    };

    class TaskQueue {
    public:
        void push(Task task);
        bool pop(Task& task);
        bool empty();
        void clear();

    private:
        std::deque<Task> _tasks;
        std::mutex _mutex;
    };

    void init();
    void setThread(int slot);
    void runWorker(int slot, SharedFlag abortFlag);
    void stretchPool(int count);
    bool tryShrinkPool();
    void stop();
    int readIdleThreadCount();

    std::vector<std::unique_ptr<std::thread>> _threads;
    std::vector<SharedFlag> _abortFlags;
    std::vector<SharedFlag> _idleFlags;
    std::vector<SharedFlag> _initedFlags;
    TaskQueue _taskQueue;
    std::atomic<bool> _done{false};
    std::atomic<int> _idleThreadNum{0};
    std::mutex _idleThreadNumMutex;
    std::mutex _workerMutex;
    std::condition_variable _workerCondition;
    int _minThreadNum;
    int _maxThreadNum;
    int _initedThreadNum = 0;
    timeval _lastShrinkTime{};
    float _shrinkInterval = 5.0f;
    int _shrinkStep = 2;
    int _stretchStep = 2;
    bool _isFixedSize = false;
};

} // namespace qf::experimental
