#include "ShellWatchdog.h"
#include "LaunchOptions.h"

#include "scripting/script-engine/ScriptEngine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct ChildRun {
    int status = -1; // the exit status; -1 when the child ended by a signal
    std::string output;
    std::chrono::steady_clock::duration took{};
};

// Runs body in a forked child whose standard output goes to a file (so it is fully buffered, as
// when the game's output is redirected); the child exits 0 when body returns.
ChildRun runChild(const std::function<void()>& body)
{
    qf::test::TempDir folder;
    const std::string outputPath = folder.path() + "output.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::fflush(stdout);
        dup2(output, STDOUT_FILENO);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    ChildRun run;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    run.took = std::chrono::steady_clock::now() - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream file(outputPath);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Sends the signal to this process, as a shell or another program does: the watchdog does not see
// one sent to a thread of it (raise).
void signalThisProcess(int signal)
{
    kill(getpid(), signal);
}

bool waitForReason(const ShellWatchdog& watchdog, ShellWatchdog::Reason reason)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (watchdog.reason() != reason && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return watchdog.reason() == reason;
}

// The state letter of the process's main thread ('D' while it waits in the kernel, past signals).
char mainThreadState()
{
    std::ifstream stat("/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

// Holds the calling thread in the kernel for the time, where it runs no signal handler: it waits
// for a child made with vfork, which sleeps (and dies with this process).
void holdInTheKernel(std::chrono::seconds time)
{
    const pid_t child = vfork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const timespec sleep{static_cast<time_t>(time.count()), 0};
        nanosleep(&sleep, nullptr);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

TEST(ShellWatchdogTest, ASignalAsksTheScriptAndTheLoopToStop)
{
    {
        ShellWatchdog watchdog;
        EXPECT_EQ(watchdog.reason(), ShellWatchdog::Reason::None);
        EXPECT_FALSE(se::ScriptEngine::isTerminationRequested());
        signalThisProcess(SIGTERM);
        EXPECT_TRUE(waitForReason(watchdog, ShellWatchdog::Reason::Signal));
        EXPECT_EQ(watchdog.signalNumber(), SIGTERM);
        EXPECT_TRUE(se::ScriptEngine::isTerminationRequested());
    }
    se::ScriptEngine::cancelTermination();
    struct sigaction restored { };
    sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, SIG_DFL);
}

TEST(ShellWatchdogTest, ASignalIgnoredWhenTheGameStartedStaysIgnored)
{
    signal(SIGINT, SIG_IGN);
    {
        ShellWatchdog watchdog;
        struct sigaction current { };
        sigaction(SIGINT, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_IGN);
        raise(SIGINT);
        EXPECT_EQ(watchdog.reason(), ShellWatchdog::Reason::None);
        EXPECT_FALSE(se::ScriptEngine::isTerminationRequested());
        // The other one is handled all the same.
        sigaction(SIGTERM, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_DFL);
    }
    struct sigaction restored { };
    sigaction(SIGINT, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, SIG_IGN);
    signal(SIGINT, SIG_DFL);
}

TEST(ShellWatchdogTest, TheTimeoutAsksFirstAndEndsTheProcessWhenAScriptDoesNotReturn)
{
    const ChildRun run = runChild([] {
        // A main thread held in a script where no stop request reaches it.
        ShellWatchdog watchdog;
        watchdog.startTimeout(0.2);
        const se::ScriptEntry script;
        std::this_thread::sleep_for(500ms);
        if (watchdog.reason() != ShellWatchdog::Reason::Timeout || !se::ScriptEngine::isTerminationRequested()) {
            _exit(1);
        }
        std::this_thread::sleep_for(30s);
    });
    EXPECT_EQ(run.status, kExitTimedOut) << run.output;
    EXPECT_TRUE(contains(run.output, "quillfen: the game did not end within 0.2 "
                                     "seconds: a script did not return "
                                     "(during the start-up); ending at once\n"))
        << run.output;
    EXPECT_LT(run.took, 10s);
}

TEST(ShellWatchdogTest, ASignalEndsTheProcessWhenAScriptDoesNotReturn)
{
    const ChildRun run = runChild([] {
        ShellWatchdog watchdog;
        watchdog.setStage(ShellWatchdog::Stage::FrameLoop);
        const se::ScriptEntry script;
        signalThisProcess(SIGTERM);
        std::this_thread::sleep_for(30s);
    });
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
    EXPECT_TRUE(contains(run.output, "quillfen: the game did not quit after "
                                     "signal 15: a script did not return "
                                     "(during a frame); ending at once\n"))
        << run.output;
    EXPECT_LT(run.took, 10s);
}

TEST(ShellWatchdogTest, TheEnginesOwnWorkIsNotCutShortByTheScriptGrace)
{
    // Slower than the script grace, as the clean-up of a long run on a loaded machine can be, and
    // with scripts called now and then on the way: none of them holds the game.
    for (ShellWatchdog::Stage stage :
         {ShellWatchdog::Stage::StartUp, ShellWatchdog::Stage::FrameLoop, ShellWatchdog::Stage::CleanUp}) {
        const ChildRun run = runChild([stage] {
            ShellWatchdog::Limits limits;
            limits.scriptGrace = 500ms;
            ShellWatchdog watchdog(limits);
            watchdog.setStage(stage);
            signalThisProcess(SIGTERM);
            const auto end = std::chrono::steady_clock::now() + 2s;
            while (std::chrono::steady_clock::now() < end) {
                const se::ScriptEntry script;
                std::this_thread::sleep_for(5ms);
            }
        });
        EXPECT_EQ(run.status, 0) << static_cast<int>(stage) << "\n" << run.output;
    }
}

TEST(ShellWatchdogTest, EngineWorkThatNeverFinishesIsEndedAndNamed)
{
    const struct {
        ShellWatchdog::Stage stage;
        const char* named;
    } cases[] = {
        {ShellWatchdog::Stage::StartUp, "the start-up"},
        {ShellWatchdog::Stage::FrameLoop, "the frame loop"},
        {ShellWatchdog::Stage::CleanUp, "the engine's clean-up"},
    };
    for (const auto& c : cases) {
        const ChildRun run = runChild([&c] {
            ShellWatchdog::Limits limits;
            limits.engineLimit = 2s;
            ShellWatchdog watchdog(limits);
            watchdog.setStage(c.stage);
            signalThisProcess(SIGINT);
            std::this_thread::sleep_for(60s);
        });
        EXPECT_EQ(run.status, 128 + SIGINT) << run.output;
        EXPECT_TRUE(contains(run.output, std::string("quillfen: the game did not quit after signal 2: ") + c.named
                                             + " did not finish within 2 seconds (no script was running); ending at once\n"))
            << run.output;
        EXPECT_LT(run.took, 20s);
    }
}

TEST(ShellWatchdogTest, ASecondSignalWritesOutWhatIsBufferedAndEndsAtOnce)
{
    const ChildRun run = runChild([] {
        ShellWatchdog watchdog;
        const se::ScriptEntry script;
        std::printf("a line still in the buffer\nand a part of one");
        signalThisProcess(SIGTERM);
        if (!waitForReason(watchdog, ShellWatchdog::Reason::Signal)) {
            _exit(1);
        }
        signalThisProcess(SIGINT);
        std::this_thread::sleep_for(30s);
    });
    EXPECT_EQ(run.status, 128 + SIGINT) << run.output;
    EXPECT_EQ(run.output, "a line still in the buffer\nand a part of "
                          "onequillfen: a second signal; ending at once\n");
    EXPECT_LT(run.took, 10s);
}

// As when the start-up is held in a graphics driver's set-up: the kernel hands a signal sent to the
// process to its main thread first, which runs no handler before it is back. The watchdog sees the
// stop all the same, and ends the start-up that does not finish, with its line.
TEST(ShellWatchdogTest, AStopIsSeenWhileTheMainThreadIsHeldInTheKernel)
{
    const ChildRun run = runChild([] {
        ShellWatchdog::Limits limits;
        limits.engineLimit = 2s;
        ShellWatchdog watchdog(limits);
        std::thread([] {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (mainThreadState() != 'D' && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
            signalThisProcess(SIGTERM);
        }).detach();
        holdInTheKernel(60s);
    });
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
    EXPECT_TRUE(contains(run.output, "quillfen: the game did not quit after signal 15: the start-up did not finish "
                                     "within 2 seconds (no script was running); ending at once\n"))
        << run.output;
    EXPECT_LT(run.took, 30s);
}

// The watchdog blocks the stop signals in every thread of the game: a program the game starts (the
// URL opener) must not inherit that, or SIGTERM could never end it.
TEST(ShellWatchdogTest, AProgramTheGameStartsHasTheStopSignalsUnblocked)
{
    qf::test::TempDir folder;
    const std::string record = folder.path() + "blocked.txt";
    const std::string command = "exec sed -n 's/^SigBlk:[[:space:]]*//p' /proc/self/status > '" + record + "'";
    const ChildRun run = runChild([&command] {
        ShellWatchdog watchdog;
        const pid_t program = fork();
        if (program == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (waitpid(program, &status, 0) != program || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            _exit(1);
        }
    });
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream file(record);
    std::string blocked;
    file >> blocked;
    ASSERT_FALSE(blocked.empty());
    const uint64_t stopSignals = (uint64_t{1} << (SIGTERM - 1)) | (uint64_t{1} << (SIGINT - 1));
    EXPECT_EQ(std::stoull(blocked, nullptr, 16) & stopSignals, 0u) << blocked;
}

} // namespace
