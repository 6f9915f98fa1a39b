#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace qf {

class Scheduler;

// Three background workers, one queue each: work of one kind runs one task at a time in enqueue
// order, work of different kinds in parallel. A finished task's completion is handed to the main
// thread through the director's scheduler (taken when the pool is created; the workers never touch
// the director) and runs at the end of its next update.
// enqueue and stopTasks may be called from any thread; getInstance and destroyInstance from the main
// thread. The process owns the pool (no reference count) until destroyInstance.
class AsyncTaskPool {
public:
    enum class TaskType : int32_t {
        TASK_IO = 0,
        TASK_NETWORK = 1,
        TASK_OTHER = 2,
    };

    using TaskCallback = std::function<void(void*)>;

    // One queue and its worker thread.
    class ThreadTasks {
    public:
        // Completions go to scheduler (retained; null drops them).
        explicit ThreadTasks(Scheduler* scheduler);
        // Drops the queued work, waits for the running task and joins the worker.
        ~ThreadTasks();

        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        // Ignored once the queue is stopping.
        void enqueue(const TaskCallback& callback, void* callbackParam, const std::function<void()>& task);
        // Drops the queued tasks and their completions; a running task still completes.
        void clear();

    private:
        struct Completion {
            TaskCallback callback;
            void* callbackParam;
        };

        void run();

        Scheduler* const _scheduler;
        std::thread _thread;
        std::queue<std::function<void()>> _tasks;
        std::queue<Completion> _completions;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;
    };

    // Created with its three workers on first use (which also creates the director when there is
    // none); null only when that allocation fails.
    static AsyncTaskPool* getInstance();
    // Reports the pool gone (core/base/InstanceWatch.h), waits for every running task, drops the
    // queued ones and frees the pool.
    static void destroyInstance();
    // The pool when one exists; never creates one.
    static AsyncTaskPool* getExistingInstance();

    // Runs task on the type's worker, then callback(callbackParam) on the main thread.
    void enqueue(TaskType type, const TaskCallback& callback, void* callbackParam,
                 const std::function<void()>& task);
    void stopTasks(TaskType type);

    AsyncTaskPool(const AsyncTaskPool&) = delete;
    AsyncTaskPool& operator=(const AsyncTaskPool&) = delete;

private:
    static constexpr int kQueueCount = 3;

    explicit AsyncTaskPool(Scheduler* scheduler);
    // Members go in reverse order: queues 2, 1, 0.
    ~AsyncTaskPool() = default;

    ThreadTasks* queueFor(TaskType type);

    ThreadTasks _threadTasks[kQueueCount];
};

} // namespace qf
