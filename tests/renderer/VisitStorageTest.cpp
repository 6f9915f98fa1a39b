// The storage of what single visits keep: copies of commands live until the release that takes back
// their memory (all of it, or what came after a mark), copies of unchanged bytes are shared, and the
// blocks stay for the next frame up to a bound.

#include "renderer/CustomCommand.h"
#include "renderer/VisitStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qf::test {
namespace {

// A command that counts its destructions.
class CountedCommand : public CustomCommand {
public:
    explicit CountedCommand(int* destroyed) : _destroyed(destroyed) {}
    CountedCommand(const CountedCommand& other) = default;
    ~CountedCommand() override { ++*_destroyed; }

private:
    int* _destroyed;
};

TEST(VisitStorageTest, CopiesLiveUntilTheReleaseThatTakesTheirMemoryBack)
{
    VisitStorage storage;
    int destroyed = 0;
    CountedCommand original(&destroyed);
    original.init(3.0f);
    original.func = [] {};
    CountedCommand* first = storage.copyCommand(original);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getGlobalOrder(), 3.0f);
    EXPECT_TRUE(static_cast<bool>(first->func));
    const VisitStorage::Mark mark = storage.mark();
    CountedCommand* second = storage.copyCommand(original);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(storage.copyCommand(original), nullptr);

    storage.releaseTo(mark);
    EXPECT_EQ(destroyed, 2) << "the copies made after the mark";
    EXPECT_EQ(storage.copyCommand(original), second) << "the memory after the mark is handed out again";
    storage.release();
    EXPECT_EQ(destroyed, 4);
}

TEST(VisitStorageTest, UnchangedBytesShareOneCopyAndChangedOnesGetTheirOwn)
{
    VisitStorage storage;
    std::vector<uint8_t> brush(96, 7);
    void* first = storage.keep(brush.data(), brush.size());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(storage.keep(brush.data(), brush.size()), first) << "stamped again unchanged";
    brush[10] = 8;
    void* changed = storage.keep(brush.data(), brush.size());
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(static_cast<uint8_t*>(first)[10], 7) << "the earlier copy keeps what it was";
    EXPECT_EQ(static_cast<uint8_t*>(changed)[10], 8);
    EXPECT_NE(storage.keep(brush.data(), brush.size() - 1), changed) << "fewer bytes are another copy";
    EXPECT_EQ(storage.keep(brush.data(), 0), nullptr);

    // What a release gave back is never handed out as a copy again.
    const VisitStorage::Mark mark = storage.mark();
    void* late = storage.keep(brush.data() + 1, 40);
    storage.releaseTo(mark);
    std::memset(storage.allocate(64, 16), 0, 64);
    EXPECT_NE(storage.keep(brush.data() + 1, 40), late);
}

TEST(VisitStorageTest, AllocationsAreAlignedAndLargeOnesGetABlockOfTheirOwn)
{
    VisitStorage storage;
    for (const size_t alignment : {1, 2, 4, 8, 16}) {
        storage.allocate(3, 1);
        void* memory = storage.allocate(24, alignment);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignment, 0u) << alignment;
    }
    const size_t large = 1024 * 1024;
    auto* block = static_cast<char*>(storage.allocate(large, 16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, large);
    EXPECT_GE(storage.heldBytes(), large);
}

TEST(VisitStorageTest, AReleaseKeepsTheBlocksOfAnOrdinaryFrameAndGivesBackAHugeOnes)
{
    VisitStorage storage;
    storage.allocate(1000, 16);
    storage.release();
    const size_t ordinary = storage.heldBytes();
    for (int frame = 0; frame < 100; ++frame) {
        for (int stamp = 0; stamp < 50; ++stamp) {
            ASSERT_NE(storage.allocate(300, 16), nullptr);
        }
        storage.release();
    }
    EXPECT_EQ(storage.heldBytes(), ordinary) << "a frame like the one before takes nothing new";

    // A frame of 10,000 stamps of 2 KiB each: afterwards, at most the bound stays.
    for (int stamp = 0; stamp < 10000; ++stamp) {
        ASSERT_NE(storage.allocate(2048, 16), nullptr);
    }
    EXPECT_GE(storage.heldBytes(), size_t(10000) * 2048);
    storage.release();
    EXPECT_LE(storage.heldBytes(), size_t(4) * 1024 * 1024);
}

} // namespace
} // namespace qf::test
