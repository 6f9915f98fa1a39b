/*
 * Exercises who owns the byte buffer as it enters, moves between and leaves Data objects. Copying
 * duplicates the bytes, fastSet adopts a heap buffer, a move passes the same pointer on, and
 * takeBuffer gives it back to the caller, who must then free it. Pointer comparisons tell a real
 * copy from a handover.
 */
#include "core/base/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using qf::Data;

// Returns a heap buffer without the terminating zero. It must come from malloc, because buffers
// taken back out of a Data are released with std::free.
unsigned char* mallocBytes(const char* text)
{
    const size_t size = std::strlen(text);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(bytes, text, size);
    return bytes;
}

TEST(Data, StartsEmpty)
{
    const Data data;
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
    EXPECT_TRUE(data.isNull());
    EXPECT_TRUE(Data::Null.isNull());
}

TEST(Data, CopyDuplicatesTheBytes)
{
    unsigned char source[] = {1, 2, 3};
    Data data;
    data.copy(source, 3);
    ASSERT_EQ(data.getSize(), 3);
    EXPECT_NE(data.getBytes(), source);
    // Changing the source afterwards shows that the object reads its own bytes: it still holds 1,
    // not 9.
    source[0] = 9;
    EXPECT_EQ(data.getBytes()[0], 1);
    EXPECT_FALSE(data.isNull());
}

TEST(Data, CopyOfNoBytesEmptiesWithoutReading)
{
    // The size is signed, so a negative count can arrive and is treated like zero. Each round
    // first stores three bytes, which makes the emptying visible.
    for (ssize_t size : {ssize_t(0), ssize_t(-5)}) {
        Data data;
        data.copy(reinterpret_cast<const unsigned char*>("abc"), 3);
        // The pointer would fault if it were read.
        data.copy(reinterpret_cast<const unsigned char*>(16), size);
        EXPECT_EQ(data.getBytes(), nullptr);
        EXPECT_EQ(data.getSize(), 0);
    }
}

TEST(Data, MoveHandsTheBufferOver)
{
    Data source;
    source.fastSet(mallocBytes("xyz"), 3);
    unsigned char* buffer = source.getBytes();

    Data target;
    // Gives the target a buffer of its own, so the assignment has to replace existing content.
    target.copy(reinterpret_cast<const unsigned char*>("old"), 3);
    target = std::move(source);
    EXPECT_EQ(target.getBytes(), buffer);
    EXPECT_EQ(target.getSize(), 3);
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(source.getBytes(), nullptr);

    Data constructed(std::move(target));
    EXPECT_EQ(constructed.getBytes(), buffer);
    EXPECT_EQ(target.getBytes(), nullptr);
}

TEST(Data, CopyConstructionIsDeep)
{
    Data source;
    source.copy(reinterpret_cast<const unsigned char*>("abc"), 3);
    const Data copy(source);
    // Stops the test on a wrong size, before memcmp reads three bytes.
    ASSERT_EQ(copy.getSize(), 3);
    EXPECT_NE(copy.getBytes(), source.getBytes());
    EXPECT_EQ(std::memcmp(copy.getBytes(), "abc", 3), 0);
}

TEST(Data, TakeBufferEmptiesWithoutFreeing)
{
    Data data;
    data.fastSet(mallocBytes("hello"), 5);
    ssize_t size = 0;
    unsigned char* bytes = data.takeBuffer(&size);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
    std::free(bytes);

    data.fastSet(mallocBytes("x"), 1);
    // The size pointer is optional; the object is emptied all the same and the caller still owns
    // the bytes.
    bytes = data.takeBuffer(nullptr);
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
    std::free(bytes);
}

TEST(Data, NullWhenSizeIsZeroEvenWithABuffer)
{
    Data data;
    // isNull goes by the size, so an adopted buffer with size 0 counts as null although its
    // pointer is set. The object still holds that buffer until clear.
    data.fastSet(mallocBytes("x"), 0);
    EXPECT_NE(data.getBytes(), nullptr);
    EXPECT_TRUE(data.isNull());
    data.clear();
    EXPECT_EQ(data.getBytes(), nullptr);
}

} // namespace
