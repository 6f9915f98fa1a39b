// Scheduling script functions on nodes and schedulers, over frames.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Counts how often script callbacks run over whole frames, to pin down when schedules start,
// pause, end and are refused. The tests work on the globals that SetUp leaves behind: a running
// scene, its child node, and tick, which adds to ticks. A timer made by a schedule call spends its
// first frame starting up, so n frames give n - 1 calls, while a scheduleUpdate callback runs from
// the first frame on. The expected counts rest on that difference.
class ScheduleBindingTest : public BindingsTest {
protected:
    void SetUp() override
    {
        BindingsTest::SetUp();
        eval("var scene = new qf.Scene(); var node = new qf.Node(); scene.addChild(node);"
             "qf.Director.getInstance().runWithScene(scene); var ticks = 0; function tick() { ticks++; }");
        // A scene given to runWithScene enters at the start of the next frame. Without this one,
        // node would not be running yet and the counts in the tests would be off.
        runFrames(1);
    }
};

TEST_F(ScheduleBindingTest, AScheduledFunctionRunsEveryFrameUntilUnscheduled)
{
    // A timer starts counting on the frame after it is scheduled.
    eval("node.schedule(tick); node.schedule(tick);");
    EXPECT_EQ(json("node.isScheduled(tick)"), "true");
    runFrames(4);
    // Of 4 frames the first starts the timer and 3 fire it. Had the second schedule call added a
    // timer of its own, this would be 6.
    EXPECT_EQ(json("ticks"), "3");
    eval("node.unschedule(tick);");
    runFrames(2);
    EXPECT_EQ(json("[ticks, node.isScheduled(tick)]"), "[3,false]");
}

// A frozen or sealed function takes no property: it is still found again by itself.
TEST_F(ScheduleBindingTest, FrozenAndSealedFunctionsCanBeUnscheduled)
{
    for (const char* seal : {"Object.freeze", "Object.seal", "Object.preventExtensions"}) {
        // The rounds share ticks, so it starts again from 0 in each.
        eval(std::string("ticks = 0; var locked = ") + seal + "(function () { ticks++; });"
             "node.schedule(locked);");
        runFrames(3);
        EXPECT_EQ(json("[ticks, node.isScheduled(locked)]"), "[2,true]") << seal;
        eval("node.unschedule(locked);");
        runFrames(2);
        EXPECT_EQ(json("[ticks, node.isScheduled(locked)]"), "[2,false]") << seal;
        // Scheduling it again replaces its timer instead of adding a second one.
        eval("node.schedule(locked); node.schedule(locked);");
        runFrames(3);
        // 2 from before plus 2 from these three frames; two timers would have made it 6.
        EXPECT_EQ(json("ticks"), "4") << seal;
        eval("node.unschedule(locked);");
    }
}

TEST_F(ScheduleBindingTest, AScheduleOnceRunsOnceAndIsForgotten)
{
    eval("var self; node.scheduleOnce(function (dt) { ticks++; self = this; });");
    runFrames(3);
    // Three frames leave room for a second call, which a repeating timer would have made. The
    // callback's this is the node it was scheduled on.
    EXPECT_EQ(json("[ticks, self === node]"), "[1,true]");
}

TEST_F(ScheduleBindingTest, AStoppedNodesSchedulesWaitUntilItEnters)
{
    eval("var offstage = new qf.Node(); offstage.schedule(tick);");
    runFrames(2);
    EXPECT_EQ(json("ticks"), "0");
    eval("scene.addChild(offstage);");
    runFrames(3);
    // The frames spent outside the scene do not count as the timer's start: of the 3 after
    // entering, one starts it and 2 fire.
    EXPECT_EQ(json("ticks"), "2");
    eval("offstage.removeFromParent();");
    runFrames(2);
    // Removal drops the schedule altogether, where a node that has not entered yet only holds it
    // back.
    EXPECT_EQ(json("[ticks, offstage.isScheduled(tick)]"), "[2,false]");
}

// pause() stops everything a node runs, whichever call scheduled it, and resume() starts it again,
// as leaving and entering the scene do.
TEST_F(ScheduleBindingTest, PauseAndResumeReachEveryScheduleOfTheNode)
{
    // Frames of 0.02 s, however fast they are drawn: the action's delay passes within a frame.
    director->setFixedDeltaTime(0.02f);
    // Each counter is reached by a different route: the node's schedule, its update, the scheduler
    // called directly with the node as target, and an endless action. snapshot() copies through
    // JSON because a plain reference would change along with counts, and stalled() would then list
    // every name.
    eval(R"(
var scheduler = qf.Director.getInstance().getScheduler();
var counts = {};
function counter(name) { counts[name] = 0; return function () { counts[name]++; }; }
node.schedule(counter("node's schedule"), 0);
node.update = counter("node's scheduleUpdate");
node.scheduleUpdate();
scheduler.schedule(counter("scheduler's schedule"), node, 0, false);
var step = new qf.Sequence();
step.initWithTwoActions(qf.DelayTime.create(0.001), qf.CallFunc.create(counter('action')));
var forever = new qf.RepeatForever(); forever.initWithAction(step); node.runAction(forever);
function stalled(before) {
    return Object.keys(counts).filter(function (name) { return counts[name] === before[name]; });
}
function snapshot() { return JSON.parse(JSON.stringify(counts)); }
)");
    runFrames(3);
    eval("node.pause(); var paused = snapshot();");
    runFrames(5);
    // Lists the names that moved during the pause, so a failure tells which route kept running.
    // stalled() below asks the reverse, which names stood still.
    EXPECT_EQ(json("Object.keys(counts).filter(function (name) { return counts[name] !== paused[name]; })"), "[]");
    EXPECT_EQ(json("scheduler.isTargetPaused(node)"), "true");
    eval("node.resume(); var resumed = snapshot();");
    runFrames(10);
    EXPECT_EQ(json("stalled(resumed)"), "[]");
    EXPECT_EQ(json("scheduler.isTargetPaused(node)"), "false");
    // Guards the empty lists above, which would also come out empty if no counter had been
    // registered.
    EXPECT_EQ(json("Object.keys(counts).length"), "4");
}

TEST_F(ScheduleBindingTest, AnUpdateReadsTheUpdateMethodEveryFrame)
{
    // The update is scheduled before node.update is assigned, and the method is replaced later
    // without scheduling again; both work because it is looked up as each frame runs.
    eval("node.scheduleUpdate(); node.update = function (dt) { ticks++; };");
    runFrames(2);
    eval("node.update = function (dt) { ticks += 10; };");
    runFrames(1);
    eval("node.unscheduleUpdate();");
    runFrames(1);
    // Two frames of 1 and one of 10; the frame after unscheduleUpdate adds nothing.
    EXPECT_EQ(json("ticks"), "12");
}

TEST_F(ScheduleBindingTest, TheSchedulerTakesItsTargetAndCallbackInEitherOrder)
{
    eval("var scheduler = qf.Director.getInstance().getScheduler(); var target = {count: 0};"
         "function count() { this.count++; }"
         "scheduler.schedule(target, count, 0, false); scheduler.schedule(count, target, 0, false);");
    runFrames(3);
    // Both orders name the same pair, so there is one timer and three frames give 2; two timers
    // would give 4.
    EXPECT_EQ(json("target.count"), "2");
    eval("scheduler.pauseTarget(target);");
    runFrames(1);
    EXPECT_EQ(json("[target.count, scheduler.isTargetPaused(target), scheduler.isScheduled(count, target)]"),
              "[2,true,true]");
    // Resumed first, so that the count standing still is due to the unschedule and not to the
    // pause.
    eval("scheduler.resumeTarget(target); scheduler.unschedule(count, target);");
    runFrames(1);
    EXPECT_EQ(json("[target.count, scheduler.isTargetPaused({})]"), "[2,false]");
    const std::string three = printed("scheduler.schedule(count, target, 0.5);");
    EXPECT_TRUE(contains(three, "wrong number of arguments: 3, expected: >=4")) << three;
}

TEST_F(ScheduleBindingTest, APlainTargetIsKeptAliveWhileScheduled)
{
    // Nothing but the schedule refers to the callback once the outer function returns, so it has
    // to be held through the collection for the count to reach 2.
    eval("(function () { var lonely = {count: 0}; globalThis.lonelyCount = function () { return lonely.count; };"
         "  qf.Director.getInstance().getScheduler().schedule(function () { this.count++; }, lonely, 0, false); })();");
    collectGarbage();
    runFrames(3);
    EXPECT_EQ(json("lonelyCount()"), "2");
}

TEST_F(ScheduleBindingTest, KeysNameTimersAndUnknownOnesAreReported)
{
    // The number in the key is not known beforehand, so it is searched for. If none matches, the
    // key ends in "undefined" and the next check fails.
    eval("node.schedule(tick, 0); var key = '__node_schedule_key:' + (function () {"
         "  for (var k = 0; k < 100000; k++) { if (node.isScheduled('__node_schedule_key:' + k)) return k; } })();");
    EXPECT_EQ(json("node.isScheduled(key)"), "true");
    eval("qf.Director.getInstance().getScheduler().unschedule(key, node);");
    EXPECT_EQ(json("node.isScheduled(tick)"), "false");
    eval("var stranger = new qf.Node(); stranger.schedule(function () {});");
    const std::string text = printed("node.unschedule(function () {}); node.unschedule('no-key');"
                                     "new qf.Node().unschedule(tick);");
    // Three unschedule calls that match nothing print one line between them.
    EXPECT_EQ(text, "WARNING: Scheduler_unscheduleCommon not found\n");
}

TEST_F(ScheduleBindingTest, ArgumentsAreCheckedBeforeAnythingIsScheduled)
{
    const struct {
        const char* call;
        const char* message;
    } failures[] = {
        {"node.schedule()", "wrong number of arguments: 0, expected: >=1"},
        {"node.scheduleOnce()", "wrong number of arguments: 0, expected: >=1"},
        {"node.schedule(tick, 'soon')", "Converting 'interval' argument failed"},
        {"node.schedule(tick, 0, 1, 'later')", "Converting 'delay' argument failed"},
        {"node.schedule('tick')", "Converting 'callback' argument failed"},
        {"node.scheduleUpdateWithPriority('high')", "Converting priority failed!"},
        {"node.unscheduleUpdate(1)", "wrong number of arguments: 1, was expecting 0"},
        {"node.unschedule()", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const auto& failure : failures) {
        const std::string text = printed(std::string(failure.call) + ";");
        EXPECT_TRUE(contains(text, failure.message)) << failure.call << ":\n" << text;
        EXPECT_TRUE(contains(text, "[ERROR] Failed to invoke ")) << failure.call;
    }
    runFrames(2);
    // Two of the rows pass a valid tick with a bad interval or delay. Two frames would be enough
    // for such a timer to fire once, so 0 shows that none was made.
    EXPECT_EQ(json("[ticks, node.isScheduled(tick)]"), "[0,false]");
}

} // namespace
} // namespace qf::test
