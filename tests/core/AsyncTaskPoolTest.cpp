#include "core/base/AsyncTaskPool.h"

#include "core/base/AutoreleasePool.h"
#include "core/base/Director.h"
#include "core/base/Scheduler.h"
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::AsyncTaskPool;
using TaskType = qf::AsyncTaskPool::TaskType;

// Holds a task until opened, and tells whether one has entered.
class Gate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _entered = true;
        _condition.notify_all();
        _condition.wait(lock, [this] { return _open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _condition.notify_all();
    }
    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _condition.wait_for(lock, std::chrono::seconds(20), [this] { return _entered; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _entered = false;
    bool _open = false;
};

// What the workers ran, in order.
class TaskLog {
public:
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _entries.push_back(entry);
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _entries;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _entries;
};

class AsyncTaskPoolTest : public testing::Test {
protected:
    void SetUp() override { director = qf::Director::getInstance(); }

    void TearDown() override
    {
        AsyncTaskPool::destroyInstance();
        director->end();
        director->mainLoop();
        qf::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs scheduler updates, as frames would, until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            director->getScheduler()->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Enqueues a task that logs its name, with a completion that records it on the main thread.
    void enqueueNamed(TaskType type, const std::string& name, const std::function<void()>& before = {})
    {
        AsyncTaskPool::getInstance()->enqueue(
            type,
            [this](void* parameter) {
                onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
                completions.push_back(*static_cast<std::string*>(parameter));
            },
            &names.emplace_back(name),
            [this, name, before] {
                if (before) {
                    before();
                }
                tasks.add(name);
            });
    }

    qf::Director* director = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> completions;
    bool onMainThread = true;
    TaskLog tasks;
    std::deque<std::string> names; // completion parameters; stable addresses
};

TEST_F(AsyncTaskPoolTest, OneQueueRunsInOrderAndCompletesOnMainThread)
{
    enqueueNamed(TaskType::TASK_OTHER, "first");
    enqueueNamed(TaskType::TASK_OTHER, "second");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(AsyncTaskPoolTest, QueuesRunIndependently)
{
    // A task held on queue 0 does not keep queue 1 from working.
    Gate gate;
    enqueueNamed(TaskType::TASK_IO, "held", [&] { gate.pass(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    enqueueNamed(TaskType::TASK_NETWORK, "free");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    EXPECT_EQ(completions, (std::vector<std::string>{"free"}));
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
}

TEST_F(AsyncTaskPoolTest, StopTasksDropsQueuedWorkButFinishesRunningTask)
{
    Gate gate;
    enqueueNamed(TaskType::TASK_OTHER, "running", [&] { gate.pass(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    enqueueNamed(TaskType::TASK_OTHER, "queued1");
    enqueueNamed(TaskType::TASK_OTHER, "queued2");
    AsyncTaskPool::getInstance()->stopTasks(TaskType::TASK_OTHER);
    gate.open();

    // The queue still accepts work; whatever was queued before would run ahead of it.
    enqueueNamed(TaskType::TASK_OTHER, "marker");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"running", "marker"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"running", "marker"}));
}

TEST_F(AsyncTaskPoolTest, DestroyWaitsForRunningTaskAndNewPoolWorks)
{
    Gate gate;
    enqueueNamed(TaskType::TASK_OTHER, "running", [&] { gate.pass(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    std::thread destroyer([] { AsyncTaskPool::destroyInstance(); });
    gate.open();
    destroyer.join();
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"running"}));
    // Its completion was already handed to the scheduler.
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));

    enqueueNamed(TaskType::TASK_OTHER, "after");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (std::vector<std::string>{"running", "after"}));
}

TEST_F(AsyncTaskPoolTest, WorkersNeverCreateTheDirector)
{
    // With no director at all, a worker that reached for one to deliver its completion would
    // create it on the worker's thread. Building a director resets the process-wide defaults it
    // reads from the configuration, the default texture pixel format among them: a value set after
    // the pool exists shows whether a director was built behind the main thread's back.
    director->end();
    director->mainLoop();
    director = nullptr;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    qf::Texture2D::setDefaultAlphaPixelFormat(qf::Texture2D::PixelFormat::RGBA4444);

    // One worker runs its queue in order: the second task starts once the first one's completion
    // has been handed over.
    Gate delivered;
    pool->enqueue(
        TaskType::TASK_IO,
        [this](void*) {
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            completions.push_back("done");
        },
        nullptr, [] {});
    pool->enqueue(TaskType::TASK_IO, nullptr, nullptr, [&] { delivered.pass(); });
    ASSERT_TRUE(delivered.waitUntilEntered());
    delivered.open();
    EXPECT_EQ(qf::Texture2D::getDefaultAlphaPixelFormat(), qf::Texture2D::PixelFormat::RGBA4444);
    qf::Texture2D::setDefaultAlphaPixelFormat(qf::Texture2D::PixelFormat::RGBA8888);

    director = qf::Director::getInstance();
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    EXPECT_TRUE(onMainThread);
}

TEST_F(AsyncTaskPoolTest, UnknownQueueTypeIsRejected)
{
    testing::internal::CaptureStdout();
    enqueueNamed(static_cast<TaskType>(3), "nowhere");
    AsyncTaskPool::getInstance()->stopTasks(static_cast<TaskType>(-1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "AsyncTaskPool: no queue of type 3\nAsyncTaskPool: no queue of type -1\n");
}

} // namespace
