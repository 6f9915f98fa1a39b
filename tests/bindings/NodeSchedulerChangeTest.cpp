// A node given another scheduler (a slow-motion clock that the director's scheduler runs): what
// script schedules on the node runs on, and is paused, unscheduled and cleaned up from, the
// scheduler the node has. What it had scheduled on the scheduler it leaves goes with it, as its
// engine timers do, with a line; it neither runs on there every frame nor keeps the node alive.

#include "bindings/TrackedOwnersFixture.h"

#include <string>

namespace qf::test {

namespace {

const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
var count = 0;
// The second scheduler runs only while the clock does: what runs while it is stopped runs on the
// director's scheduler.
var slow = new qf.Scheduler();
var clock = {running: true, update: function (dt) { if (clock.running) slow.update(dt); }};
director.getScheduler().scheduleUpdate(clock, 0, false);
// Each way schedules a counting function on the node (scheduleOnce after 0.25 s), and answers the
// function object isScheduled and unschedule take (none for an update).
var ways = {
    schedule: function (node, counting) { node.schedule(counting, 0); return counting; },
    scheduleOnce: function (node, counting) { node.scheduleOnce(counting, 0.25); return counting; },
    scheduleUpdate: function (node, counting) { node.update = counting; node.scheduleUpdate(); return null; },
};
// A node in the running scene with the way's schedule on the slow scheduler, set before or after
// scheduling (then scheduled again).
function scheduledNode(way, order, counting) {
    var node = new qf.Node();
    scene.addChild(node);
    if (order === 'before') node.setScheduler(slow);
    var scheduled = ways[way](node, counting);
    if (order === 'after') {
        node.setScheduler(slow);
        ways[way](node, counting);
    }
    return {node: node, scheduled: scheduled};
}
function counter() { return function () { count++; }; }
)JS";

class NodeSchedulerChangeTest : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        // Every frame is 0.1 s, however fast it is drawn.
        director->setFixedDeltaTime(0.1f);
        eval(kHelpers);
    }

    // The count after frames with the slow clock stopped, then after frames with it running.
    std::string countsOverFrames(int frames = 5)
    {
        eval("count = 0; clock.running = false;");
        runFrames(frames);
        const std::string stopped = json("count");
        eval("count = 0; clock.running = true;");
        runFrames(frames);
        return stopped + "," + json("count");
    }
};

const char* const kWays[] = {"schedule", "scheduleOnce", "scheduleUpdate"};
const char* const kOrders[] = {"before", "after"};

// Firings over five frames of 0.1 s: an update every frame, a timer every frame but the first (which
// starts its count), a scheduleOnce once after 0.25 s.
std::string firings(const std::string& way)
{
    return way == "scheduleUpdate" ? "5" : way == "schedule" ? "4" : "1";
}

TEST_F(NodeSchedulerChangeTest, SchedulesRunOnTheNodesSchedulerAndFollowItsCalls)
{
    struct Step {
        const char* name;
        // Run on the case's node, "made" ({node, scheduled}), right after it was scheduled.
        const char* call;
        // The counts over frames with the slow clock stopped, then running, for every way but
        // scheduleOnce (null: as firings says).
        const char* counts;
    };
    const Step steps[] = {
        {"left alone", "", nullptr},
        {"unscheduled",
         "if (made.scheduled) made.node.unschedule(made.scheduled); else made.node.unscheduleUpdate();", "0,0"},
        {"unscheduled with all its callbacks", "made.node.unscheduleAllCallbacks();", "0,0"},
        {"paused", "made.node.pause();", "0,0"},
        {"paused and resumed", "made.node.pause(); made.node.resume();", nullptr},
        {"taken out of the scene", "made.node.removeFromParent();", "0,0"},
    };
    for (const char* way : kWays) {
        for (const char* order : kOrders) {
            for (const Step& step : steps) {
                const std::string name = std::string(way) + ", scheduler set " + order + ", " + step.name;
                const std::string made = printed(std::string("var made = scheduledNode('") + way + "', '" + order
                                                 + "', counter()); " + step.call);
                const std::string expected = step.counts ? step.counts : "0," + firings(way);
                EXPECT_EQ(countsOverFrames(), expected) << name;
                // What is scheduled (its timer) answers where it runs.
                if (std::string(way) != "scheduleUpdate" && std::string(step.name) == "left alone") {
                    EXPECT_EQ(json("made.node.isScheduled(made.scheduled)"),
                              std::string(way) == "schedule" ? "true" : "false")
                        << name;
                }
                // Leaving a scheduler is told only when it took something with it.
                const bool told = made.find("qf.Node.setScheduler: 1 script schedule of the node (timers, update) "
                                            "on the scheduler it leaves is removed") != std::string::npos;
                EXPECT_EQ(told, std::string(order) == "after") << name << ":\n" << made;
                eval("made.node.removeFromParent(); made = null;");
            }
        }
    }
}

TEST_F(NodeSchedulerChangeTest, IsScheduledAnswersForTheNodesScheduler)
{
    for (const char* way : {"schedule", "scheduleOnce"}) {
        for (const char* order : kOrders) {
            eval(std::string("var made = scheduledNode('") + way + "', '" + order + "', counter());");
            EXPECT_EQ(json("[made.node.isScheduled(made.scheduled), slow.isScheduled(made.scheduled, made.node),"
                           " director.getScheduler().isScheduled(made.scheduled, made.node)]"),
                      "[true,true,false]")
                << way << ", scheduler set " << order;
            eval("made.node.removeFromParent(); made = null;");
        }
    }
}

// A node dropped by the game is collected once out of the scene, whether or not its callback forces
// collections while it runs.
TEST_F(NodeSchedulerChangeTest, ADroppedNodeIsCollected)
{
    for (const char* way : kWays) {
        for (const char* order : kOrders) {
            for (const char* collecting : {"", "forceGC();"}) {
                eval(std::string("(function () { var made = scheduledNode('") + way + "', '" + order
                     + "', track(function () { count++; " + collecting + " })); track(made.node);"
                     + " globalThis.dropped = made.node; })();");
                runFrames(4);
                eval("dropped.removeFromParent(); dropped = null;");
                runFrames(2);
                EXPECT_EQ(aliveAfterCollections(), 0) << way << ", scheduler set " << order << " " << collecting;
            }
        }
    }
}

} // namespace
} // namespace qf::test
