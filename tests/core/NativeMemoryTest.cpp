/*
 * Checks that allocations counted on several threads add up without loss, and that the total is
 * handed over and reset once it reaches the requested minimum.
 */
#include "core/base/NativeMemory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qf::test {
namespace {

TEST(NativeMemoryTest, CountsFromEveryThreadAndHandsTheCountOverOnceItIsWorthIt)
{
    // Discards what earlier code has counted, so the total below is exactly 4 * 1000 * 3 = 12000.
    NativeMemory::takeAllocated(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                NativeMemory::didAllocate(3);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Too little to report: it stays counted.
    EXPECT_EQ(NativeMemory::takeAllocated(12001), 0u);
    EXPECT_EQ(NativeMemory::takeAllocated(12000), 12000u);
    EXPECT_EQ(NativeMemory::takeAllocated(0), 0u);
}

} // namespace
} // namespace qf::test
