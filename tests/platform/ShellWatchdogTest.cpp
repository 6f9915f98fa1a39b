#include "LaunchOptions.h"
#include "ShellWatchdog.h"

#include "scripting/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

TEST(ShellWatchdogTest, ASignalAsksTheScriptAndTheLoopToStop)
{
    {
        ShellWatchdog watchdog(0.0);
        EXPECT_EQ(watchdog.reason(), ShellWatchdog::Reason::None);
        EXPECT_FALSE(se::ScriptEngine::isTerminationRequested());
        raise(SIGTERM);
        EXPECT_EQ(watchdog.reason(), ShellWatchdog::Reason::Signal);
        EXPECT_EQ(watchdog.signalNumber(), SIGTERM);
        EXPECT_TRUE(se::ScriptEngine::isTerminationRequested());
    }
    se::ScriptEngine::cancelTermination();
    struct sigaction restored {};
    sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, SIG_DFL);
}

TEST(ShellWatchdogTest, TheTimeoutAsksFirstAndEndsTheProcessWhenNothingQuits)
{
    const pid_t child = fork();
    if (child == 0) {
        // A main thread held where no stop request reaches it.
        ShellWatchdog watchdog(0.2);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool asked = watchdog.reason() == ShellWatchdog::Reason::Timeout && se::ScriptEngine::isTerminationRequested();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(asked ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitTimedOut) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ShellWatchdogTest, ASignalEndsTheProcessWhenNothingQuits)
{
    const pid_t child = fork();
    if (child == 0) {
        // A main thread held in a script without stop checks.
        ShellWatchdog watchdog(0.0);
        raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(0);
    }
    ASSERT_GT(child, 0);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
