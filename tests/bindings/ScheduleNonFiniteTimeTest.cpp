// A game's NaN (a time computed from nothing) or infinity, given to any scheduling call, is refused
// with a line: every timer of the director's scheduler and of a game's own qf.Scheduler runs on, and
// the refused call schedules nothing.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

class ScheduleNonFiniteTimeTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var director = qf.Director.getInstance(), scene = new qf.Scene(); scene.init();"
             "var node = new qf.Node(); scene.addChild(node); director.runWithScene(scene);"
             "var own = new qf.Scheduler(), target = {}, ticks = {director: 0, own: 0, refused: 0};"
             "director.getScheduler().schedule(function () { ticks.director++; }, {}, 0, false);"
             "own.schedule(function () { ticks.own++; }, {}, 0, false);"
             "function refused() { ticks.refused++; }");
        frames(1);
    }

    // Director frames; the game steps its own scheduler by 1/60 s in each.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            runFrames(1);
            eval("own.update(1 / 60);");
        }
    }
};

struct Call {
    const char* what;
    // Script with V standing for the value.
    const char* script;
    // Whether the call schedules `refused` on `target` (node for a node's call) when it is taken.
    const char* scheduled;
};

const Call kCalls[] = {
    {"a node's interval", "node.schedule(refused, V);", "node.isScheduled(refused)"},
    {"a node's delay", "node.schedule(refused, 0.1, 3, V);", "node.isScheduled(refused)"},
    {"a node's scheduleOnce", "node.scheduleOnce(refused, V);", "node.isScheduled(refused)"},
    {"the director's scheduler's interval", "director.getScheduler().schedule(refused, target, V, false);",
     "director.getScheduler().isScheduled(refused, target)"},
    {"the director's scheduler's delay", "director.getScheduler().schedule(refused, target, 0, 2, V, false);",
     "director.getScheduler().isScheduled(refused, target)"},
    {"a game's scheduler's interval", "own.schedule(target, refused, V, false);", "own.isScheduled(refused, target)"},
    {"a game's scheduler's delay", "own.schedule(refused, target, 0.5, 1, V, false);",
     "own.isScheduled(refused, target)"},
    {"a game's scheduler's update", "own.update(V);", "false"},
    {"the director's scheduler's time scale", "director.getScheduler().setTimeScale(V);", "false"},
    {"a game's scheduler's time scale", "own.setTimeScale(V);", "false"},
};

// NaN and the infinities, and a number past what a float holds.
const char* const kValues[] = {"NaN", "Infinity", "-Infinity", "1e300", "0 / 0"};

TEST_F(ScheduleNonFiniteTimeTest, EveryCallRefusesItAndEveryTimerRunsOn)
{
    for (const Call& call : kCalls) {
        for (const char* value : kValues) {
            std::string script = call.script;
            script.replace(script.find('V'), 1, value);
            SCOPED_TRACE(script);
            eval("ticks.director = ticks.own = ticks.refused = 0;");
            const std::string text = printed(script);
            EXPECT_TRUE(contains(text, "is refused")) << text;
            EXPECT_TRUE(contains(text, "finite")) << text;
            EXPECT_EQ(json(call.scheduled), "false");
            frames(5);
            EXPECT_EQ(json("[ticks.director, ticks.own, ticks.refused]"), "[5,5,0]");
            EXPECT_EQ(json("[director.getScheduler().getTimeScale(), own.getTimeScale()]"), "[1,1]");
        }
    }
}

// A refused reschedule of a function keeps its earlier timer, which fires on.
TEST_F(ScheduleNonFiniteTimeTest, ARefusedRescheduleKeepsTheEarlierTimer)
{
    eval("node.schedule(refused, 0);");
    frames(1);
    const std::string text = printed("node.schedule(refused, NaN);");
    EXPECT_TRUE(contains(text, "qf.Node.schedule: an interval of nan s after a delay of 0 s is refused")) << text;
    EXPECT_FALSE(contains(text, "already scheduled")) << text;
    eval("ticks.refused = 0;");
    frames(3);
    EXPECT_EQ(json("[node.isScheduled(refused), ticks.refused]"), "[true,3]");
}

} // namespace
} // namespace qf::test
