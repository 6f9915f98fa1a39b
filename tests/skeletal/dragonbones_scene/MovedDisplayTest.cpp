// A display taken out of its scene (with or without cleanup, by its parent or with its scene) and
// added to a running scene again plays on from where it stood, once a frame; what the game stopped
// stays stopped until the game starts it again.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

namespace qf::test {
namespace {

using MovedDisplayTest = DragonBonesSceneTest;

struct Move {
    const char* name;
    const char* out;  // takes "display" out of the running scene
    const char* back; // puts it into a running scene again (the global "scene" names that scene)
    int frames;       // main-loop frames each half needs (a scene replaced needs one)
};

// Those that replace the scene come last: the scene the display was built into is gone after them.
const Move kMoves[] = {
    {"removeFromParent()", "display.removeFromParent();", "scene.addChild(display);", 0},
    {"removeFromParent(false)", "display.removeFromParent(false);", "scene.addChild(display);", 0},
    {"to another layer", "var layer = new qf.Node(); scene.addChild(layer); display.removeFromParent();",
     "layer.addChild(display);", 0},
    {"removeChild(display, true) by its parent", "scene.removeChild(display, true);", "scene.addChild(display);", 0},
    {"to the next scene", "var next = new qf.Scene(); next.init(); display.removeFromParent(); next.addChild(display);",
     "qf.Director.getInstance().replaceScene(next); scene = next;", 1},
    {"left in a scene that ends, then added to the next",
     "var next = new qf.Scene(); next.init(); qf.Director.getInstance().replaceScene(next);",
     "display.removeFromParent(); next.addChild(display); scene = next;", 1},
};

// The state's unwrapped time in seconds ("idle" lasts 0.5 s).
const char* const kIdleTime = "(state.getCurrentTime() + state.getCurrentPlayTimes() * 0.5)";

TEST_F(MovedDisplayTest, AMovedDisplayPlaysOnOnceAFrameAndSendsItsEvents)
{
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        buildHero();
        eval("var heard = []; display.setEventCallback(function(e){ heard.push(e.type); });"
             "var state = display.getAnimation().play('idle', 0);");
        step(0.2f);
        eval(move.out);
        runFrames(move.frames);
        eval(std::string("var before = ") + kIdleTime + ";");
        // Out of the scene, time stands.
        step(0.2f);
        EXPECT_NEAR(eval(std::string(kIdleTime) + " - before").toFloat(), 0.f, 1e-4f);
        eval(move.back);
        runFrames(move.frames);
        eval(std::string("heard = []; before = ") + kIdleTime + ";");
        for (int i = 0; i < 5; ++i) {
            step(0.2f);
        }
        // Once a frame: 1 s on, two plays of 0.5 s ended (none twice).
        EXPECT_NEAR(eval(std::string(kIdleTime) + " - before").toFloat(), 1.f, 1e-4f);
        EXPECT_EQ(json("[heard, display.isRunning()]"), R"([["loopComplete","loopComplete"],true])");
        eval("display.removeFromParent(); display.dispose(); display = undefined;");
    }
}

// A hero moved between layers by its own listener, inside its update, plays on.
TEST_F(MovedDisplayTest, ADisplayItsOwnListenerMovesPlaysOn)
{
    buildHero();
    eval("var layers = [new qf.Node(), new qf.Node()]; scene.addChild(layers[0]); scene.addChild(layers[1]);"
         "var heard = 0; display.addEventListener('loopComplete', function(){"
         "  ++heard; display.removeFromParent(); layers[heard % 2].addChild(display); });"
         "var state = display.getAnimation().play('idle', 0);");
    for (int i = 0; i < 11; ++i) {
        step(0.2f);
    }
    EXPECT_EQ(json(std::string("[heard, Math.round(") + kIdleTime + " * 10), display.getParent() === layers[0]]"),
              "[4,22,true]");
}

TEST_F(MovedDisplayTest, WhatTheGameStoppedStaysStoppedUntilItStartsItAgain)
{
    struct Stop {
        const char* stop;
        const char* start;
    };
    const Stop stops[] = {
        {"display.getAnimation().stop('');", "display.getAnimation().play();"},
        {"display.getAnimation().stop('idle');", "display.getAnimation().play();"},
        {"state.stop();", "state.play();"},
        // A stopped start plays once: played again, it loops.
        {"display.getAnimation().gotoAndStopByTime('idle', 0.2);", "state.playTimes = 0; state.play();"},
        {"display.advanceTimeBySelf(false);", "display.advanceTimeBySelf(true);"},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.stop);
        buildHero();
        eval("var heard = []; display.setEventCallback(function(e){ heard.push(e.type); });"
             "var state = display.getAnimation().play('idle', 0);");
        step(0.2f);
        eval(stop.stop);
        eval(std::string("state = display.getAnimation().getState('idle'); var before = ") + kIdleTime +
             "; display.removeFromParent(); scene.addChild(display); heard = [];");
        step(0.2f);
        step(0.2f);
        EXPECT_EQ(json(std::string("[") + kIdleTime + " - before, heard]"), "[0,[]]");
        eval(stop.start);
        step(0.2f);
        step(0.2f);
        step(0.2f);
        EXPECT_NEAR(eval(std::string(kIdleTime) + " - before").toFloat(), 0.6f, 1e-4f);
        EXPECT_EQ(json("heard"), R"(["loopComplete"])");
        eval("display.removeFromParent(); display.dispose(); display = undefined;");
    }
}

} // namespace
} // namespace qf::test
