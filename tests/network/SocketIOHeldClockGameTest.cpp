// A Socket.IO connection lives through whatever the game does to its clock: a pause menu left open,
// a scheduler swapped in or slowed to a stop, every timer of the director's scheduler removed. The
// heartbeat counts wall-clock time on the main run loop, so a real server whose ping timeout is far
// shorter than the hold (1 s interval, 1 s timeout: a connection without heartbeats ends 2 s into
// the hold) keeps the player; after the hold the connection still answers. The game runs as a
// player runs it: headless, unpaced with a fixed frame rate, and in a window.

#include "RealSocketIOServer.h"
#include "platform/GameProcess.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace qf::test {
namespace {

struct Hold {
    const char* what;
    // Script run when the hold begins and when it ends (director is the director).
    const char* begin;
    const char* end;
};

const Hold kHolds[] = {
    {"the director paused", "director.pause();", "director.resume();"},
    {"the director given another scheduler",
     "saved = director.getScheduler(); director.setScheduler(new qf.Scheduler());", "director.setScheduler(saved);"},
    {"the scheduler slowed to a stop", "director.getScheduler().setTimeScale(0);",
     "director.getScheduler().setTimeScale(1);"},
    {"every timer of the scheduler removed", "director.getScheduler().unscheduleAllCallbacks();", ""},
};

enum class Launch { Headless, FixedFps, Window };

struct LaunchKind {
    const char* what;
    Launch launch;
};

const LaunchKind kLaunches[] = {
    {"headless", Launch::Headless}, {"unpaced", Launch::FixedFps}, {"in a window", Launch::Window}};

// The game: connects, plays 2.5 s, holds its clock for 6 s (timed by the clock, from the
// "director_after_draw" event, which comes paused or not), lets it go and asks the server for an
// echo. Every step, and a "disconnect" before the game's own end, is a line.
std::string heldClockGame(const std::string& url, const Hold& hold)
{
    return "var director = qf.Director.getInstance(), saved = null;\n"
           "var scene = new qf.Scene();\n"
           "scene.init();\n"
           "director.runWithScene(scene);\n"
           "var socket = SocketIO.connect('" + url + "');\n"
           "var phase = 'connecting', since = 0;\n"
           "socket.on('connect', function () { phase = 'playing'; since = Date.now(); log('step connected'); });\n"
           "socket.on('disconnect', function () {\n"
           "  if (phase !== 'done') { log('step disconnected while ' + phase); close(); }\n"
           "});\n"
           "socket.on('echo', function (data) { log('step echo ' + data); phase = 'done'; close(); });\n"
           "director.getEventDispatcher().addCustomListener('director_after_draw', function () {\n"
           "  if (phase === 'playing' && Date.now() - since > 2500) {\n"
           "    " + hold.begin + "\n"
           "    phase = 'held'; since = Date.now(); log('step held');\n"
           "  } else if (phase === 'held' && Date.now() - since > 6000) {\n"
           "    " + hold.end + "\n"
           "    phase = 'let go'; log('step let go'); socket.emit('echo', 'after');\n"
           "  }\n"
           "});\n";
}

using HeldCase = std::tuple<const char*, Hold, LaunchKind>;

class SocketIOHeldClockGame : public ::testing::TestWithParam<HeldCase> {};

TEST_P(SocketIOHeldClockGame, TheConnectionOutlivesTheHold)
{
    const std::string version = std::get<0>(GetParam());
    const Hold& hold = std::get<1>(GetParam());
    const Launch launch = std::get<2>(GetParam()).launch;
    const std::string why = RealSocketIOServer::whyUnavailable(version);
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    if (launch == Launch::Window && !ensureXDisplay()) {
        GTEST_SKIP() << "no X server (Xvfb) for the window";
    }
    RealSocketIOServer server(version, {"--ping-interval", "1000", "--ping-timeout", "1000"});
    ASSERT_NE(server.port(), 0);
    TempDir folder;
    folder.write("bundle/main.js", heldClockGame(server.url("http", ""), hold));
    std::vector<std::string> arguments = {"--bundle", folder.path() + "bundle", "--timeout", "60"};
    if (launch != Launch::Window) {
        arguments.push_back("--headless");
    }
    if (launch == Launch::FixedFps) {
        arguments.insert(arguments.end(), {"--fixed-fps", "30"});
    }
    const GameRun game = runGame(folder, arguments);
    EXPECT_EQ(game.exitStatus, 0) << game.output;
    EXPECT_NE(game.output.find("JS: step held"), std::string::npos) << game.output;
    EXPECT_NE(game.output.find("JS: step echo \"after\""), std::string::npos) << game.output;
    EXPECT_EQ(game.output.find("JS: step disconnected"), std::string::npos) << game.output;
    for (const std::string& line : server.lines()) {
        EXPECT_EQ(line.find("ping timeout"), std::string::npos) << line;
    }
}

// Every hold headless; the pause also unpaced and in a window.
std::vector<HeldCase> heldCases()
{
    std::vector<HeldCase> cases;
    for (const char* version : kRealSocketIOVersions) {
        for (const Hold& hold : kHolds) {
            cases.emplace_back(version, hold, kLaunches[0]);
        }
        cases.emplace_back(version, kHolds[0], kLaunches[1]);
        cases.emplace_back(version, kHolds[0], kLaunches[2]);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Holds, SocketIOHeldClockGame, ::testing::ValuesIn(heldCases()),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                             return caseIdentifier(std::string("socket.io ") + std::get<0>(info.param) + " "
                                               + std::get<1>(info.param).what + " " + std::get<2>(info.param).what);
                         });

} // namespace
} // namespace qf::test
