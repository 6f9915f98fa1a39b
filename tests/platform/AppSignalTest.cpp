// SIGTERM and SIGINT end the game as its exit statuses say (0, with the line naming the signal) at
// every moment of its start-up, not by the signal itself, and a second one while it ends ends it at
// once (128 + the signal, with its line); a signal that came in ignored, as a shell's background
// job gets SIGINT, stays ignored for the whole run.

#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qf::test::GameProcess;

// The game keeps running with no scene once its script has said so.
constexpr const char* kScript = "log('started');";

// The signals the process catches, ignores, and those its thread blocks: from its status in /proc.
struct SignalDispositions {
    uint64_t caught = 0;
    uint64_t ignored = 0;
    uint64_t blocked = 0;
};

SignalDispositions dispositionsOf(const std::string& statusPath)
{
    SignalDispositions dispositions;
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string mask;
        fields >> name >> mask;
        if (name == "SigCgt:") {
            dispositions.caught = std::stoull(mask, nullptr, 16);
        } else if (name == "SigIgn:") {
            dispositions.ignored = std::stoull(mask, nullptr, 16);
        } else if (name == "SigBlk:") {
            dispositions.blocked = std::stoull(mask, nullptr, 16);
        }
    }
    return dispositions;
}

SignalDispositions dispositionsOf(pid_t pid)
{
    return dispositionsOf("/proc/" + std::to_string(pid) + "/status");
}

uint64_t bitOf(int signal)
{
    return uint64_t{1} << (signal - 1);
}

// Waits until the game catches SIGTERM: the earliest moment a handler can answer a signal.
bool waitUntilSigtermIsCaught(const GameProcess& game)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((dispositionsOf(game.pid()).caught & bitOf(SIGTERM)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

std::string executableOf(const std::string& process)
{
    std::error_code failed;
    return std::filesystem::read_symlink("/proc/" + process + "/exe", failed).string();
}

// Waits until the forked child runs the game's program and its first instructions have held the stop
// signals: from then on a signal waits for the game. (Before that, a loaded machine may leave the
// launched program unscheduled for milliseconds.)
bool waitUntilLaunched(const GameProcess& game)
{
    const std::string testProgram = executableOf("self");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        const std::string running = executableOf(std::to_string(game.pid()));
        if (!running.empty() && running != testProgram && (dispositionsOf(game.pid()).blocked & bitOf(SIGTERM)) != 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
}

class AppSignalTest : public ::testing::Test {
protected:
    std::unique_ptr<GameProcess> startGame(const std::vector<int>& ignoredSignals = {})
    {
        folder.write("bundle/main.js", kScript);
        return std::make_unique<GameProcess>(
            folder, std::vector<std::string>{"--bundle", folder.path() + "bundle", "--headless", "--timeout", "120"},
            std::vector<qf::test::EnvironmentChange>{}, qf::test::GameDocuments::InTestFolder, ignoredSignals);
    }

    // For each moment and each stop signal: starts the game, waits until ready says so and then the
    // moment, and sends the signal, which must end the game as a quit.
    void expectEachSignalQuits(bool (*ready)(const GameProcess&), std::initializer_list<std::chrono::milliseconds> moments)
    {
        for (const std::chrono::milliseconds moment : moments) {
            for (int signal : {SIGINT, SIGTERM}) {
                std::unique_ptr<GameProcess> game = startGame();
                ASSERT_TRUE(ready(*game)) << game->output();
                std::this_thread::sleep_for(moment);
                game->sendSignal(signal);
                const std::string which = std::to_string(moment.count()) + " ms, signal " + std::to_string(signal);
                EXPECT_EQ(game->waitForExit(60s), 0) << which << "\n" << game->output();
                EXPECT_NE(game->output().find("quillfen: signal " + std::to_string(signal) + " received; quitting"),
                          std::string::npos)
                    << which << "\n" << game->output();
            }
        }
    }

    qf::test::TempDir folder;
};

TEST_F(AppSignalTest, ASignalDuringStartUpEndsTheGameAsAQuit)
{
    // From the first moment the game can answer a signal, through the checks of the bundle and the
    // display, the window, the script machine and the boot scripts, to the running game.
    expectEachSignalQuits(waitUntilSigtermIsCaught, {0ms, 10ms, 20ms, 50ms, 100ms, 150ms, 250ms});
}

// Waits until the game's program has mapped the script machine's library, early in the loading of
// its libraries, long before its main. (The forked child maps it too until it runs the game: the
// test program links it.)
bool waitUntilLoadingLibraries(const GameProcess& game)
{
    const std::string testProgram = executableOf("self");
    const std::string process = std::to_string(game.pid());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string running = executableOf(process);
        if (running.empty() || running == testProgram) {
            std::this_thread::yield();
            continue;
        }
        std::ifstream mapped("/proc/" + process + "/maps");
        const std::string text((std::istreambuf_iterator<char>(mapped)), std::istreambuf_iterator<char>());
        if (text.find("libjavascriptcoregtk") != std::string::npos) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST_F(AppSignalTest, ASignalSoonAfterTheLaunchEndsTheGameAsAQuit)
{
    {
        // The stop signals are held before the game's libraries load, whatever the machine's load.
        std::unique_ptr<GameProcess> game = startGame();
        ASSERT_TRUE(waitUntilLoadingLibraries(*game)) << game->output();
        EXPECT_NE(dispositionsOf(game->pid()).blocked & bitOf(SIGTERM), 0u);
        game->sendSignal(SIGTERM);
        EXPECT_EQ(game->waitForExit(60s), 0) << game->output();
    }
    // From the launch on, the game's executable spends tens of milliseconds loading its libraries
    // before its main: a signal then waits for the game, which quits.
    expectEachSignalQuits(waitUntilLaunched, {2ms, 5ms, 10ms, 20ms, 50ms, 100ms, 200ms});
}

TEST_F(AppSignalTest, ASecondSignalWhileTheGameEndsEndsItAtOnce)
{
    // A game with much to free, so that its end after the script machine's clean-up takes a while.
    folder.write("bundle/main.js", R"(
        var scene = new qf.Scene();
        scene.init();
        for (var i = 0; i < 100000; i++) {
            var sprite = new qf.Sprite();
            sprite.initWithTexture(null, {x: 0, y: 0, width: 2, height: 2});
            scene.addChild(sprite);
        }
        qf.Director.getInstance().runWithScene(scene);
        log('started');
    )");
    // The game is stopped once its clean-up has ended and before it is gone, and the second signal
    // reaches it there: its last moments, when the engine's own work is done. A game that is gone
    // before it could be stopped is started again.
    bool stoppedWhileEnding = false;
    for (int attempt = 0; attempt < 5 && !stoppedWhileEnding; ++attempt) {
        GameProcess game(folder, {"--bundle", folder.path() + "bundle", "--headless"});
        ASSERT_TRUE(game.waitForOutput("JS: started", 120s)) << game.output();
        game.sendSignal(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (game.output().find("ScriptEngine::cleanup end") == std::string::npos
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        stoppedWhileEnding = game.suspend();
        if (!stoppedWhileEnding) {
            continue;
        }
        game.sendSignal(SIGTERM);
        game.sendSignal(SIGCONT);
        EXPECT_EQ(game.waitForExit(60s), 128 + SIGTERM) << game.output();
        EXPECT_NE(game.output().find("quillfen: a second signal; ending at once"), std::string::npos) << game.output();
    }
    EXPECT_TRUE(stoppedWhileEnding) << "the game was gone each time before it could be stopped";
}

// A stop signal goes to a thread that does not block it, the main thread first, which may be held
// in the kernel for long (a graphics driver's set-up): every thread of the running game, those of
// its libraries included, leaves both to the watchdog's thread, which reads them.
TEST_F(AppSignalTest, EveryThreadOfTheGameLeavesTheStopSignalsToTheWatchdog)
{
    std::unique_ptr<GameProcess> game = startGame();
    ASSERT_TRUE(game->waitForOutput("JS: started", 60s)) << game->output();
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(game->pid()) + "/task")) {
        const SignalDispositions thread = dispositionsOf(task.path().string() + "/status");
        EXPECT_EQ(thread.blocked & (bitOf(SIGTERM) | bitOf(SIGINT)), bitOf(SIGTERM) | bitOf(SIGINT))
            << "thread " << task.path().filename();
        ++threads;
    }
    EXPECT_GT(threads, 1);
    game->sendSignal(SIGTERM);
    EXPECT_EQ(game->waitForExit(60s), 0) << game->output();
    EXPECT_NE(game->output().find("quillfen: signal 15 received; quitting"), std::string::npos) << game->output();
}

TEST_F(AppSignalTest, ASigintIgnoredAtTheStartStaysIgnoredForTheWholeRun)
{
    std::unique_ptr<GameProcess> game = startGame({SIGINT});
    ASSERT_TRUE(waitUntilSigtermIsCaught(*game)) << game->output();
    // At the start, through the start-up and while the game runs: each SIGINT changes nothing.
    for (const std::chrono::milliseconds wait : {0ms, 100ms, 300ms, 600ms}) {
        std::this_thread::sleep_for(wait);
        const SignalDispositions dispositions = dispositionsOf(game->pid());
        EXPECT_NE(dispositions.ignored & bitOf(SIGINT), 0u) << wait.count() << " ms";
        EXPECT_EQ(dispositions.caught & bitOf(SIGINT), 0u) << wait.count() << " ms";
        game->sendSignal(SIGINT);
    }
    ASSERT_TRUE(game->waitForOutput("JS: started", 60s)) << game->output();
    game->sendSignal(SIGINT);
    EXPECT_EQ(game->waitForExit(2s), -1) << game->output();
    EXPECT_NE(dispositionsOf(game->pid()).ignored & bitOf(SIGINT), 0u);
    // SIGTERM, which came in handled, still quits it.
    game->sendSignal(SIGTERM);
    EXPECT_EQ(game->waitForExit(60s), 0) << game->output();
    EXPECT_NE(game->output().find("quillfen: signal 15 received; quitting"), std::string::npos) << game->output();
    EXPECT_EQ(game->output().find("signal 2"), std::string::npos) << game->output();
}

} // namespace
