// One store file written by two processes at once, as two games on one Documents folder do: each
// write waits for the other's instead of failing, so both keep every value they set.

#include "scripting/js-bindings/manual/LocalStorage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qf::test {
namespace {

constexpr int kWrites = 2000;

std::string keyOf(const std::string& writer, int index)
{
    return writer + "-" + std::to_string(index);
}

std::string valueOf(const std::string& writer, int index)
{
    return std::string(64, writer[0]) + std::to_string(index * 7);
}

// A process that opens the store and sets kWrites keys of its own. It waits for a byte on start
// before it opens; after waitingWriteAt writes it writes a byte to wake (-1: never). Its exit
// status counts the writes that failed (at most 255).
pid_t startWriter(const std::string& path, const std::string& writer, int start, int wake, int wakeAt)
{
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    char byte = 0;
    if (read(start, &byte, 1) != 1) {
        _exit(255);
    }
    int failures = 0;
    if (!localStorageInit(path)) {
        failures = kWrites;
    }
    for (int index = 0; index < kWrites; ++index) {
        if (!localStorageSetItem(keyOf(writer, index), valueOf(writer, index))) {
            ++failures;
        }
        if (index == wakeAt && write(wake, "w", 1) != 1) {
            ++failures;
        }
    }
    localStorageFree();
    _exit(failures > 255 ? 255 : failures);
}

int exitStatusOf(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
    int reader() const { return ends[0]; }
    int writer() const { return ends[1]; }
};

TEST(LocalStorageSharedFileTest, TwoProcessesWritingOneStoreKeepEveryWrite)
{
    struct Case {
        const char* what;
        // The second writer opens the store once the first has made this many writes; -1: both
        // open and write together.
        int secondOpensAfter;
    };
    const Case cases[] = {
        {"both write at the same moment", -1},
        {"the second opens while the first writes", 200},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const std::string path = folder.path() + "jsb.sqlite";
        Pipe go;
        Pipe midway;
        const pid_t first = startWriter(path, "first", go.reader(), midway.writer(), c.secondOpensAfter);
        const pid_t second = startWriter(path, "second", c.secondOpensAfter < 0 ? go.reader() : midway.reader(),
                                         midway.writer(), -1);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        ASSERT_EQ(write(go.writer(), c.secondOpensAfter < 0 ? "gg" : "g", c.secondOpensAfter < 0 ? 2 : 1),
                  c.secondOpensAfter < 0 ? 2 : 1);
        EXPECT_EQ(exitStatusOf(first), 0) << c.what << ": failed writes of the first process";
        EXPECT_EQ(exitStatusOf(second), 0) << c.what << ": failed writes of the second process";

        ASSERT_TRUE(localStorageInit(path)) << c.what;
        int kept = 0;
        for (const std::string writer : {"first", "second"}) {
            for (int index = 0; index < kWrites; ++index) {
                std::string value;
                if (localStorageGetItem(keyOf(writer, index), &value) && value == valueOf(writer, index)) {
                    ++kept;
                }
            }
        }
        localStorageFree();
        EXPECT_EQ(kept, 2 * kWrites) << c.what;
    }
}

} // namespace
} // namespace qf::test
