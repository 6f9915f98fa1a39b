// --fixed-fps N: every frame advances the game by exactly 1/N s and frames are not paced, so two
// headless runs of the same timer-driven game draw the same frames and log the same lines, however
// slowly or unevenly the machine draws them.

#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qf::test::GameRun;
using qf::test::runGame;

// A timer drops a square every 0.1 s, an action moves another across the view, and a callback of
// every frame checks the frame's dt against 1/N and logs the game's time every 15 frames.
std::string timerGame(int framesPerSecond)
{
    return "var N = " + std::to_string(framesPerSecond) + R"JS(;
var step = Math.fround(1 / N);
var director = qf.Director.getInstance();
var size = director.getWinSize();
var scene = new qf.Scene();
scene.init();
var backdrop = new qf.LayerColor();
backdrop.init({r: 20, g: 30, b: 60, a: 255});
scene.addChild(backdrop);
function square(x, y, colour) {
    var s = new qf.Sprite();
    s.initWithTexture(null, {x: 0, y: 0, width: 16, height: 16});
    s.setColor(colour);
    s.setPosition(x, y);
    return s;
}
var frames = 0, ticks = 0, elapsed = 0, otherSteps = [];
scene.schedule(function () {
    ticks++;
    scene.addChild(square(20 + (ticks % 40) * 22, 40 + Math.floor(ticks / 40) * 22, {r: 250, g: 200, b: 60}));
}, 0.1);
var mover = square(0, size.height / 2, {r: 80, g: 220, b: 120});
scene.addChild(mover);
mover.runAction(qf.MoveBy.create(1.5, {x: size.width, y: 0}));
scene.schedule(function (dt) {
    frames++;
    elapsed += dt;
    if (dt !== step) otherSteps.push(dt);
    if (frames % 15 === 0)
        log('frame ' + frames + ' time ' + elapsed.toFixed(6) + ' ticks ' + ticks + ' at ' + mover.getPositionX().toFixed(3)
            + ' other steps [' + otherSteps.join(', ') + ']');
}, 0);
director.runWithScene(scene);
)JS";
}

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines the game's script logged, in order.
std::vector<std::string> scriptLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind("JS: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(FixedFpsTest, TwoRunsOfATimerDrivenGameDrawAndLogTheSame)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", timerGame(30));
    std::string screenshots[2];
    std::vector<std::string> lines[2];
    for (int run = 0; run < 2; ++run) {
        screenshots[run] = folder.path() + "frame" + std::to_string(run) + ".png";
        const GameRun game = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--fixed-fps", "30",
                                              "--frames", "45", "--screenshot", screenshots[run], "--timeout", "120"});
        ASSERT_EQ(game.exitStatus, 0) << game.output;
        lines[run] = scriptLines(game.output);
    }
    // 30 frames are one second of the game: ten timer ticks, the mover two thirds across.
    ASSERT_GE(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0], "JS: frame 15 time 0.500000 ticks 5 at 320.000 other steps []");
    EXPECT_EQ(lines[0][1], "JS: frame 30 time 1.000000 ticks 10 at 640.000 other steps []");
    EXPECT_EQ(lines[0], lines[1]);
    const std::string first = fileBytes(screenshots[0]);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == fileBytes(screenshots[1])) << "the two runs drew different frames";
}

TEST(FixedFpsTest, EveryFrameAdvancesTheGameByOneNth)
{
    qf::test::TempDir folder;
    for (int framesPerSecond : {1, 24, 60, 144}) {
        folder.write("bundle/main.js", timerGame(framesPerSecond));
        const GameRun game = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--fixed-fps",
                                              std::to_string(framesPerSecond), "--frames", "35", "--screenshot",
                                              folder.path() + "frame.png", "--timeout", "120"});
        ASSERT_EQ(game.exitStatus, 0) << game.output;
        const std::vector<std::string> lines = scriptLines(game.output);
        ASSERT_GE(lines.size(), 2u) << game.output;
        // Every frame's dt was 1/N, the first one's too; 15 of them make 15/N seconds, 30 of them 30/N.
        char expected[64];
        std::snprintf(expected, sizeof expected, "JS: frame 15 time %.6f ticks", 15.0 / framesPerSecond);
        EXPECT_EQ(lines[0].substr(0, std::string(expected).size()), expected) << lines[0];
        std::snprintf(expected, sizeof expected, "JS: frame 30 time %.6f ticks", 30.0 / framesPerSecond);
        EXPECT_EQ(lines[1].substr(0, std::string(expected).size()), expected) << lines[1];
        EXPECT_NE(lines[1].find("other steps []"), std::string::npos) << lines[1];
    }
}

TEST(FixedFpsTest, BadFrameRatesAreRefusedWithTheUsage)
{
    qf::test::TempDir folder;
    for (const char* value : {"0", "-30", "1001", "4294967326", "thirty", "30.5", "1e2", "", " 30"}) {
        const GameRun run = runGame(folder, {"--headless", "--fixed-fps", value});
        EXPECT_EQ(run.exitStatus, 64) << "'" << value << "'\n" << run.output;
        EXPECT_NE(run.output.find(std::string("invalid value for --fixed-fps: ") + value + "\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
    const GameRun missing = runGame(folder, {"--headless", "--fixed-fps"});
    EXPECT_EQ(missing.exitStatus, 64) << missing.output;
    EXPECT_NE(missing.output.find("--fixed-fps needs a value"), std::string::npos) << missing.output;
}

} // namespace
