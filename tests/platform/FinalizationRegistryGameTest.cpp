#include "platform/GameProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using qf::test::GameRun;
using qf::test::runGame;

// Registers 400 short-lived objects a frame for 200 frames, then keeps making garbage until nine in
// ten of them were reported finalized (or 3,000 frames passed), and prints how many were. The
// machine hands finalized objects to the registry's callback only from its run loop's work.
const char* const kGame = R"(
var registered = 0, finalized = 0, frame = 0;
var registry = new FinalizationRegistry(function () { finalized++; });
var scene = new qf.Scene();
scene.init();
var ticker = new qf.Node();
scene.addChild(ticker);
ticker.update = function () {
    frame++;
    if (frame <= 200) {
        for (var i = 0; i < 400; i++) {
            registry.register({ payload: new Array(64).fill(frame) }, i);
            registered++;
        }
    } else {
        var garbage = [];
        for (var j = 0; j < 200; j++) garbage.push(new Array(64).fill(j));
    }
    if ((frame > 200 && finalized >= registered * 0.9) || frame >= 3000) {
        log('finalized ' + finalized + ' of ' + registered);
        close();
    }
};
ticker.scheduleUpdate();
qf.Director.getInstance().runWithScene(scene);
)";

TEST(FinalizationRegistryGameTest, AHeadlessGameGetsItsFinalizationCallbacks)
{
    qf::test::TempDir folder;
    folder.write("bundle/main.js", kGame);
    const GameRun run = runGame(folder, {"--bundle", folder.path() + "bundle", "--headless", "--timeout", "240"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(run.output, counts, std::regex("finalized (\\d+) of (\\d+)"))) << run.output;
    const long finalized = std::stol(counts[1]);
    const long registered = std::stol(counts[2]);
    EXPECT_EQ(registered, 80000);
    EXPECT_GE(finalized * 10, registered * 9) << run.output;
}

} // namespace
