// One script function scheduled again on the same target: the new schedule replaces the earlier
// one, and when that one still had firings to come a line says so, with the new timing.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

class ScheduleAgainTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        // Every frame is 0.1 s, however fast it is drawn.
        director->setFixedDeltaTime(0.1f);
        eval("var scene = new qf.Scene(); scene.init(); var node = new qf.Node(); scene.addChild(node);"
             "qf.Director.getInstance().runWithScene(scene); var runs = [];"
             "var clock = 0; node.schedule(function (dt) { clock = Math.round((clock + dt) * 10) / 10; }, 0);");
        runFrames(1);
    }
};

TEST_F(ScheduleAgainTest, ThreeWavesThroughOneFunctionRunTheLastOnceAndSaySo)
{
    const std::string said = printed("function wave() { runs.push(clock); }"
                                     "node.scheduleOnce(wave, 0.5); node.scheduleOnce(wave, 1.0);"
                                     "node.scheduleOnce(wave, 1.5);");
    EXPECT_EQ(said,
              "qf.Node.scheduleOnce: the function \"wave\" is already scheduled on this target; the earlier schedule "
              "is dropped and it now runs once after 1 s\n"
              "qf.Node.scheduleOnce: the function \"wave\" is already scheduled on this target; the earlier schedule "
              "is dropped and it now runs once after 1.5 s\n");
    runFrames(25);
    EXPECT_EQ(json("[runs.length, runs[0] >= 1.5 && runs[0] < 1.8]"), "[1,true]") << json("runs");
    EXPECT_EQ(json("node.isScheduled(wave)"), "false");

    // Nothing was still to run, so nothing is replaced and nothing said: a function that schedules
    // itself again from its last firing, one scheduled again after it ran out or was unscheduled,
    // and updates scheduled twice.
    eval("var hops = 0; function hop() { hops++; if (hops < 4) { node.scheduleOnce(hop, 0.1); } }"
         "node.scheduleOnce(hop, 0.1); runs = [];"
         "function twice() { runs.push(clock); } node.schedule(twice, 0.1, 1);"
         "function gone() {} node.schedule(gone, 1); node.unschedule(gone);");
    const std::string frames = output([&] { runFrames(12); });
    EXPECT_EQ(frames, "");
    EXPECT_EQ(json("[hops, runs.length]"), "[4,2]");
    EXPECT_EQ(printed("node.schedule(twice, 0.1); node.schedule(gone, 1);"
                      "node.update = function () {}; node.scheduleUpdate(); node.scheduleUpdate();"
                      "node.scheduleUpdateWithPriority(2);"),
              "");
}

// The line gives the new timing as each form of scheduling sets it, and names no anonymous function.
TEST_F(ScheduleAgainTest, TheLineGivesTheNewTiming)
{
    struct Case {
        const char* again;
        const char* line;
    } const kCases[] = {
        {"node.schedule(f, 0.5)", "qf.Node.schedule: the function \"f\" is already scheduled on this target; the "
                                  "earlier schedule is dropped and it now runs every 0.5 s\n"},
        {"node.schedule(f)", "qf.Node.schedule: the function \"f\" is already scheduled on this target; the earlier "
                             "schedule is dropped and it now runs every frame\n"},
        {"node.schedule(f, 0.25, 2, 3)", "qf.Node.schedule: the function \"f\" is already scheduled on this target; "
                                         "the earlier schedule is dropped and it now runs every 0.25 s, 3 times, "
                                         "first after 3 s\n"},
        {"node.schedule(f, 2, 0)", "qf.Node.schedule: the function \"f\" is already scheduled on this target; the "
                                   "earlier schedule is dropped and it now runs once after 2 s\n"},
        {"qf.Director.getInstance().getScheduler().schedule(f, node, 0.5, false)",
         "qf.Scheduler.schedule: the function \"f\" is already scheduled on this target; the earlier schedule is "
         "dropped and it now runs every 0.5 s\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.again);
        eval("var f = function f() {}; node.scheduleOnce(f, 10);");
        EXPECT_EQ(printed(std::string(c.again) + ";"), c.line);
        eval("node.unschedule(f);");
    }
    EXPECT_EQ(printed("var g = [function () {}][0]; node.schedule(g, 1); node.scheduleOnce(g, 2); node.unschedule(g);"),
              "qf.Node.scheduleOnce: the function is already scheduled on this target; the earlier schedule is "
              "dropped and it now runs once after 2 s\n");
}

} // namespace
} // namespace qf::test
