// The main queue: work posted from other threads runs on the main thread in order, and a main
// thread waiting on the queue wakes as soon as work arrives.

#include "platform/ios/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qf::MainQueue;

TEST(MainQueueTest, WorkPostedFromOtherThreadsRunsInOrderOnDrain)
{
    MainQueue::drain();
    std::vector<int> ran;
    std::thread poster([&ran] {
        for (int i = 0; i < 3; ++i) {
            MainQueue::post([&ran, i] { ran.push_back(i); });
        }
    });
    poster.join();
    EXPECT_TRUE(MainQueue::hasPendingWork());
    EXPECT_EQ(MainQueue::drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(MainQueue::hasPendingWork());
}

TEST(MainQueueTest, AWaitingMainThreadWakesWhenWorkIsPosted)
{
    MainQueue::drain();
    bool ran = false;
    const Clock::time_point start = Clock::now();
    std::thread poster([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MainQueue::post([&ran] { ran = true; });
    });
    MainQueue::waitForWork(start + std::chrono::seconds(30));
    EXPECT_TRUE(MainQueue::hasPendingWork());
    const Clock::duration waited = Clock::now() - start;
    poster.join();
    EXPECT_LT(waited, std::chrono::seconds(20)); // woken by the post, not by the deadline
    MainQueue::drain();
    EXPECT_TRUE(ran);
}

TEST(MainQueueTest, WaitingWithoutWorkEndsAtTheDeadline)
{
    MainQueue::drain();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(30);
    MainQueue::waitForWork(deadline);
    EXPECT_GE(Clock::now(), deadline);
    EXPECT_FALSE(MainQueue::hasPendingWork());
    // Work already waiting returns at once.
    MainQueue::post([] {});
    const Clock::time_point start = Clock::now();
    MainQueue::waitForWork(start + std::chrono::seconds(30));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    MainQueue::drain();
}

} // namespace
