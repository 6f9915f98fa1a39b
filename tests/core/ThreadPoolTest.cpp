/*
 * Drives the worker pool with real threads and checks task order, growth, shrinking, stopping and
 * index checks. A Gate pins a worker inside a task so that the next push meets a known pool state,
 * a Journal collects what the tasks report, and InspectablePool exposes the counters to poll.
 * Messages printed by the pool are part of the contract, so a push whose output matters runs
 * between starting a stdout capture and reading it. Tasks hold references to the test's locals, so
 * the gate and journal are declared before the pool and outlive it.
 */
#include "core/base/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qf::experimental::ThreadPool;

// Polls until the condition holds; the long limit only keeps a broken build from hanging.
bool eventually(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds tasks until opened, and tells how many have entered.
class Gate {
public:
    void pass()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Counts before waiting, so entered() reports tasks that are still blocked. The wait gives
        // up the mutex, which lets entered() and open() lock it meanwhile.
        ++_entered;
        _condition.wait(lock, [this] { return _open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Never reset: a task that reaches the gate later passes straight through.
        _open = true;
        _condition.notify_all();
    }
    int entered()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _entered;
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    int _entered = 0;
    bool _open = false;
};

// Records, across threads, which worker slot ran each task.
class Journal {
public:
    // The number is the task's choice: a slot, a slot mixed with a sequence number, or a marker
    // such as -1.
    void add(int value)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _values.push_back(value);
    }
    std::vector<int> values()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Returns a copy, so the caller compares it without holding the lock.
        return _values;
    }
    size_t size() { return values().size(); }

private:
    std::mutex _mutex;
    std::vector<int> _values;
};

// Lifts pool members that a derived class can reach into public calls, so tests can wait on
// counters and set the quiet interval.
class InspectablePool : public ThreadPool {
public:
    using ThreadPool::ThreadPool;
    int idleCount() { return readIdleThreadCount(); }
    int runningCount() const { return _initedThreadNum; }
    void setShrinkInterval(float seconds) { _shrinkInterval = seconds; }
    void stopNow() { stop(); }
    bool isStopping() const { return _done; }
};

std::string capturedOutput()
{
    // Text still in the stdio buffer must reach the redirected stream before the capture ends.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// With one busy worker of a pool of minimum 1, the next push starts two more.
void stretchToThree(InspectablePool& pool, Gate& gate, Journal& journal, std::string* output)
{
    // The first push must find its worker idle, otherwise it could stretch the pool itself. A
    // failed ASSERT here leaves this helper, not the calling test.
    ASSERT_TRUE(eventually([&] { return pool.idleCount() == 1; }));
    pool.pushTask([&](int) { gate.pass(); });
    // Until the worker is inside the gate, the second push might still count it as idle.
    ASSERT_TRUE(eventually([&] { return gate.entered() == 1; }));
    testing::internal::CaptureStdout();
    pool.pushTask([&](int slot) { journal.add(slot); });
    *output = capturedOutput();
}

TEST(ThreadPool, SingleThreadPoolRunsInOrderOnSlotZeroAndNeverGrows)
{
    Gate gate;
    Journal journal;
    std::unique_ptr<ThreadPool> pool(ThreadPool::newSingleThreadPool());
    ASSERT_TRUE(pool);
    testing::internal::CaptureStdout();
    pool->pushTask([&](int) { gate.pass(); });
    ASSERT_TRUE(eventually([&] { return gate.entered() == 1; }));
    for (int i = 0; i < 5; ++i) {
        // Folds slot and order into one number: slot 0 gives 0 to 4, while slot 1 would give 100
        // and up.
        pool->pushTask([&, i](int slot) { journal.add(slot * 100 + i); });
    }
    gate.open();
    ASSERT_TRUE(eventually([&] { return journal.size() == 5; }));
    EXPECT_EQ(capturedOutput(), "");
    EXPECT_EQ(journal.values(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ThreadPool, StretchesByTwoWhenNoWorkerIsIdle)
{
    Gate gate;
    Journal journal;
    InspectablePool pool(1, 4);
    std::string output;
    stretchToThree(pool, gate, journal, &output);
    // Finding the prefix at position 0 means "starts with"; the measured time after it varies.
    EXPECT_EQ(output.rfind("stretch pool from 1 to 3, waste ", 0), 0u) << output;
    EXPECT_EQ(pool.runningCount(), 3);
    ASSERT_TRUE(eventually([&] { return journal.size() == 1; }));
    // The first worker is still held at the gate, so one of the new slots must have run the task.
    EXPECT_GE(journal.values()[0], 1);
    gate.open();
}

TEST(ThreadPool, ShrinksIdleWorkersAfterQuietInterval)
{
    Gate gate;
    Journal journal;
    InspectablePool pool(1, 4);
    std::string output;
    stretchToThree(pool, gate, journal, &output);
    gate.open();
    ASSERT_TRUE(eventually([&] { return pool.idleCount() == 3; }));

    pool.setShrinkInterval(0.0f);
    // Lets the clock move on, so the elapsed time exceeds the interval of zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    testing::internal::CaptureStdout();
    pool.pushTask([&](int) { journal.add(-1); });
    output = capturedOutput();
    EXPECT_EQ(output.rfind("shrink pool, _idleThreadNum = 3 \nshrink 2 threads, waste: ", 0), 0u) << output;
    // Three idle workers less the two shrunk leaves the minimum of 1, and the pushed task must
    // still run.
    EXPECT_EQ(pool.runningCount(), 1);
    ASSERT_TRUE(eventually([&] { return journal.size() == 2; }));
}

TEST(ThreadPool, QuietIntervalNotOverDoesNotShrink)
{
    Gate gate;
    Journal journal;
    InspectablePool pool(1, 4);
    std::string output;
    stretchToThree(pool, gate, journal, &output);
    gate.open();
    ASSERT_TRUE(eventually([&] { return pool.idleCount() == 3; }));

    pool.setShrinkInterval(3600.0f);
    testing::internal::CaptureStdout();
    pool.pushTask([&](int) { journal.add(-1); });
    EXPECT_EQ(capturedOutput(), "");
    EXPECT_EQ(pool.runningCount(), 3);
    ASSERT_TRUE(eventually([&] { return journal.size() == 2; }));
}

TEST(ThreadPool, StoppingDropsQueuedTasksUnrun)
{
    Gate gate;
    Journal journal;
    InspectablePool pool(1, 1);
    // Each queued task holds a copy, so the use count shows when the task objects are destroyed: 1
    // here plus 3 queued makes 4.
    auto token = std::make_shared<int>(0);
    pool.pushTask([&](int) {
        gate.pass();
        journal.add(0);
    });
    ASSERT_TRUE(eventually([&] { return gate.entered() == 1; }));
    for (int i = 1; i <= 3; ++i) {
        pool.pushTask([&, token, i](int) { journal.add(i); });
    }
    EXPECT_EQ(token.use_count(), 4);

    // Stopping runs on its own thread so that this one can open the gate meanwhile.
    std::thread stopper([&] { pool.stopNow(); });
    // The stop flag must be up before the gate opens, or the worker could go on to a queued task.
    ASSERT_TRUE(eventually([&] { return pool.isStopping(); }));
    gate.open();
    stopper.join();

    EXPECT_EQ(journal.values(), (std::vector<int>{0}));
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ThreadPool, JoinThreadRejectsIndexOutsideSlots)
{
    Journal journal;
    InspectablePool pool(1, 2);
    // The values just outside the two slots, 0 and 1.
    for (int slot : {-1, 2}) {
        testing::internal::CaptureStdout();
        pool.joinThread(slot);
        EXPECT_EQ(capturedOutput(), "Invalid thread id " + std::to_string(slot) + "\n");
    }
    EXPECT_EQ(pool.runningCount(), 1);
    ASSERT_TRUE(eventually([&] { return pool.idleCount() == 1; }));
    pool.pushTask([&](int slot) { journal.add(slot); });
    ASSERT_TRUE(eventually([&] { return journal.size() == 1; }));
}

} // namespace
