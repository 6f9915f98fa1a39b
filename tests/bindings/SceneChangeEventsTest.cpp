// Which node events the running scene and its children get when a scene is pushed over it, popped
// and replaced, and when: at the start of the next frame, not during the call.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

class SceneChangeEventsTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Each node logs its events by its name, before the engine's own step (which passes the
        // event on to its children).
        eval("var heard = [];"
             "function logging(base) { var events = {};"
             " ['onEnter', 'onEnterTransitionDidFinish', 'onExitTransitionDidStart', 'onExit', 'cleanup']"
             "  .forEach(function (event) { events[event] = function () {"
             "   heard.push(this.getName() + '.' + event); this._super(); }; });"
             " return base.extend(events); }"
             "var LoggingScene = logging(qf.Scene); var LoggingNode = logging(qf.Node);"
             "function scene(name) { var s = new LoggingScene(); s.init(); s.setName(name);"
             " var child = new LoggingNode(); child.setName(name.toLowerCase()); s.addChild(child); return s; }"
             "var director = qf.Director.getInstance();"
             "function step(code) { heard = []; code(); var during = heard.join(' '); return during; }"
             "function after() { var said = heard.join(' '); heard = []; return said; }");
    }

    // What the change heard during its call, and in the frame after it.
    std::string change(const std::string& code)
    {
        const std::string during = json("step(function () { " + code + " })");
        runFrames(1);
        return during + " | " + json("after()");
    }
};

TEST_F(SceneChangeEventsTest, PushPopAndReplaceSendTheseEvents)
{
    EXPECT_EQ(change("director.runWithScene(scene('Game'))"),
              "\"\" | \"Game.onEnter game.onEnter Game.onEnterTransitionDidFinish game.onEnterTransitionDidFinish\"");
    // Under a pushed scene the game scene exits but is not cleaned up: it comes back as it was.
    EXPECT_EQ(change("director.pushScene(scene('Pause'))"),
              "\"\" | \"Game.onExitTransitionDidStart game.onExitTransitionDidStart Game.onExit game.onExit"
              " Pause.onEnter pause.onEnter Pause.onEnterTransitionDidFinish pause.onEnterTransitionDidFinish\"");
    EXPECT_EQ(change("director.popScene()"),
              "\"\" | \"Pause.onExitTransitionDidStart pause.onExitTransitionDidStart Pause.onExit pause.onExit"
              " Pause.cleanup pause.cleanup"
              " Game.onEnter game.onEnter Game.onEnterTransitionDidFinish game.onEnterTransitionDidFinish\"");
    EXPECT_EQ(change("director.replaceScene(scene('Next'))"),
              "\"\" | \"Game.onExitTransitionDidStart game.onExitTransitionDidStart Game.onExit game.onExit"
              " Game.cleanup game.cleanup"
              " Next.onEnter next.onEnter Next.onEnterTransitionDidFinish next.onEnterTransitionDidFinish\"");
}

// What onExit and cleanup mean for a game: under a pushed scene its schedules and actions wait, and
// go on after the pop; a replaced scene's are gone.
TEST_F(SceneChangeEventsTest, APushedOverSceneWaitsAndAReplacedOneStops)
{
    eval("var game = scene('Game'); director.runWithScene(game); var ticks = 0;"
         "function count() { ticks++; } game.schedule(count);");
    runFrames(3);
    eval("director.pushScene(scene('Pause'));");
    runFrames(1);
    eval("var under = ticks;");
    runFrames(3);
    EXPECT_EQ(json("[ticks - under, game.isScheduled(count)]"), "[0,true]");
    eval("director.popScene();");
    runFrames(3);
    EXPECT_EQ(json("ticks - under > 0"), "true");
    eval("director.replaceScene(scene('Next'));");
    runFrames(1);
    eval("var replaced = ticks;");
    runFrames(3);
    EXPECT_EQ(json("[ticks - replaced, game.isRunning(), game.isScheduled(count)]"), "[0,false,false]");
}

} // namespace
} // namespace qf::test
