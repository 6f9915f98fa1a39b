/*
 * Exercises the queue that hands functions from any thread to the thread calling the scheduler's
 * update. The tests queue functions, run updates by hand and compare what ran and in which order.
 * They cover several producer threads, the place of the queue after per-frame updates within one
 * update, functions queued by running functions, and dropping the queue.
 */
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(SchedulerEngineThread, FunctionsFromManyThreadsRunOnceInQueueOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    qf::Scheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::pair<int, int>> ran; // main thread only
    // Neither this flag nor the list has a lock, because both are touched only by the queued
    // functions, which are expected to run inside update on this thread.
    bool allOnMainThread = true;

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kThreads; ++producer) {
        // The producer number is captured by value because the loop variable changes while the
        // threads run.
        producers.emplace_back([&, producer] {
            for (int sequence = 0; sequence < kPerThread; ++sequence) {
                scheduler.performFunctionInEngineThread([&, producer, sequence] {
                    allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
                    ran.emplace_back(producer, sequence);
                });
            }
        });
    }
    // Frames keep running while the producers queue.
    while (ran.size() < static_cast<size_t>(kThreads * kPerThread)) {
        scheduler.update(0.016f);
        std::this_thread::yield();
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    // All functions have run by now, so one that stayed in the queue would run again here and push
    // the count past 1000.
    scheduler.update(0.016f);

    EXPECT_TRUE(allOnMainThread);
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread));
    // Holds the sequence number expected next from each producer. Threads may interleave freely:
    // (0,0), (1,0), (0,1) passes, but (0,1) before (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [producer, sequence] : ran) {
        ASSERT_EQ(sequence, next[producer]) << "producer " << producer;
        ++next[producer];
    }
}

TEST(SchedulerEngineThread, RunAfterUpdatesAndTimers)
{
    qf::Scheduler scheduler;
    char targets[2] = {};
    std::vector<std::string> calls;
    // Queued before the per-frame update is even scheduled, yet it must run after it.
    scheduler.performFunctionInEngineThread([&] { calls.push_back("queued"); });
    scheduler.schedulePerFrame(
        [&](float) {
            calls.push_back("update");
            scheduler.performFunctionInEngineThread([&] { calls.push_back("from update"); });
        },
        &targets[0], 0, false);
    scheduler.schedule([&](float) { calls.push_back("timer"); }, &targets[1], 0.0f, qf::Scheduler::REPEAT_ALWAYS,
                       0.0f, false, "timer");
    scheduler.update(0.0f); // starts the timer's clock
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "queued", "from update"}));
    calls.clear();
    // With the update gone nothing queues again, so the next frame shows the timer alone and
    // proves that the earlier functions ran once.
    scheduler.unscheduleUpdate(&targets[0]);
    scheduler.update(1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer"}));
}

TEST(SchedulerEngineThread, FunctionsQueuedWhileRunningWaitForNextUpdate)
{
    qf::Scheduler scheduler;
    std::vector<int> calls;
    scheduler.performFunctionInEngineThread([&] {
        calls.push_back(1);
        // Goes to the next update, so a function that keeps queuing itself cannot trap a single
        // update in an endless loop.
        scheduler.performFunctionInEngineThread([&] { calls.push_back(2); });
    });
    scheduler.update(0.0f);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    scheduler.update(0.0f);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    scheduler.update(0.0f);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(SchedulerEngineThread, RemoveAllDropsQueuedFunctions)
{
    qf::Scheduler scheduler;
    int calls = 0;
    scheduler.performFunctionInEngineThread([&] { ++calls; });
    scheduler.performFunctionInEngineThread([&] { ++calls; });
    scheduler.removeAllFunctionsToBePerformedInEngineThread();
    scheduler.update(0.0f);
    EXPECT_EQ(calls, 0);
    // Dropping the queue must not close it: a function added afterwards still runs.
    scheduler.performFunctionInEngineThread([&] { ++calls; });
    scheduler.update(0.0f);
    EXPECT_EQ(calls, 1);
}

} // namespace
