#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qf::test::GameProcess;

// Scripts that never return, each logging "looping" first: a plain loop, one inside a getter that
// a native function reads (the native code meets the stop and goes on), and one that catches.
const char* const kRunawayScripts[] = {
    "log('looping'); while (true) {}",
    "var p = {get x() { for (;;) {} }, y: 0}; log('looping'); while (true) { qf.pAdd(p, p); }",
    "log('looping'); for (;;) { try { while (true) {} } catch (e) {} }",
};

class AppStopTest : public ::testing::Test {
protected:
    // Starts the game on a bundle of the script in its own folder; waitForLoop waits for the loop.
    static std::unique_ptr<GameProcess> startGame(const qf::test::TempDir& folder, const char* script,
                                                  std::vector<std::string> arguments, bool waitForLoop = true)
    {
        folder.write("bundle/main.js", script);
        arguments.insert(arguments.begin(), {"--bundle", folder.path() + "bundle", "--headless"});
        auto game = std::make_unique<GameProcess>(folder, arguments);
        if (waitForLoop) {
            EXPECT_TRUE(game->waitForOutput("JS: looping", 60s)) << game->output();
        }
        return game;
    }

    std::unique_ptr<GameProcess> startLooping(const char* script, std::vector<std::string> arguments)
    {
        return startGame(folder, script, std::move(arguments));
    }

    qf::test::TempDir folder;
};

TEST_F(AppStopTest, TheTimeoutEndsAScriptThatNeverReturns)
{
    // The timeout counts from the launch: it leaves a loaded machine time to reach the script.
    constexpr int kTimeoutSeconds = 10;
    qf::test::TempDir folders[std::size(kRunawayScripts)];
    std::unique_ptr<GameProcess> games[std::size(kRunawayScripts)];
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(kRunawayScripts); ++i) {
        games[i] = startGame(folders[i], kRunawayScripts[i], {"--timeout", std::to_string(kTimeoutSeconds)}, false);
    }
    for (size_t i = 0; i < std::size(kRunawayScripts); ++i) {
        EXPECT_EQ(games[i]->waitForExit(60s), 2) << kRunawayScripts[i] << "\n" << games[i]->output();
        const std::string output = games[i]->output();
        EXPECT_NE(output.find("JS: looping"), std::string::npos) << output;
        EXPECT_NE(output.find("main.js did not return; it was stopped"), std::string::npos) << output;
        EXPECT_NE(output.find("quillfen: the game did not end within " + std::to_string(kTimeoutSeconds) + " seconds"),
                  std::string::npos)
            << output;
    }
    // Generous, as a loaded machine starts and ends processes slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kTimeoutSeconds + 40));
}

TEST_F(AppStopTest, SigtermAndSigintStopAScriptThatNeverReturns)
{
    // A run with a timeout has the script machine's stop checks on: the script is stopped and the
    // game quits as it would from its window.
    for (const char* script : kRunawayScripts) {
        const int signal = script == kRunawayScripts[1] ? SIGINT : SIGTERM;
        std::unique_ptr<GameProcess> game = startLooping(script, {"--timeout", "120"});
        game->sendSignal(signal);
        EXPECT_EQ(game->waitForExit(10s), 0) << script << "\n" << game->output();
        const std::string output = game->output();
        EXPECT_NE(output.find("main.js did not return; it was stopped"), std::string::npos) << output;
        EXPECT_NE(output.find("quillfen: signal " + std::to_string(signal) + " received; quitting"), std::string::npos)
            << output;
    }
}

TEST_F(AppStopTest, WithoutStopChecksASignalEndsAStuckGameAfterItsGrace)
{
    std::unique_ptr<GameProcess> game = startLooping(kRunawayScripts[0], {});
    game->sendSignal(SIGTERM);
    EXPECT_EQ(game->waitForExit(20s), 128 + SIGTERM) << game->output();
    EXPECT_NE(game->output().find("quillfen: the game did not quit after signal " + std::to_string(SIGTERM)),
              std::string::npos)
        << game->output();
}

TEST_F(AppStopTest, ASecondSignalEndsTheGameAtOnce)
{
    // Both signals reach the game together, so the second comes before the first could end it.
    std::unique_ptr<GameProcess> game = startLooping(kRunawayScripts[0], {});
    game->suspend();
    game->sendSignal(SIGINT);
    game->sendSignal(SIGTERM);
    game->sendSignal(SIGCONT);
    const int status = game->waitForExit(10s);
    EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << game->output();
    EXPECT_NE(game->output().find("quillfen: a second signal; ending at once"), std::string::npos) << game->output();
}

} // namespace
