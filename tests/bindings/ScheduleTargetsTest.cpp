// One rule for what a schedule keeps, whichever call made it (the scheduler's schedule or
// scheduleUpdate, or a node's own) and whatever its target (a node or a plain object): a schedule
// that runs keeps its target and its function, as work under way; a paused one keeps them no longer
// than the target's other holds; unscheduling, by the game or by a node's cleanup, lets both go.
// Nothing in script refers to the targets or functions once scheduled, collections come every frame
// and the game makes and drops nodes meanwhile.

#include "bindings/GameShellFixture.h"

#include <string>

namespace qf::test {
namespace {

const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
function madeSprite() { var sprite = new qf.Sprite(); sprite.init(); return sprite; }
var scheduler = director.getScheduler();
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
function churn() {
    for (var i = 0; i < 20; ++i) {
        var node = madeSprite();
        director.getRunningScene().addChild(node);
        node.removeFromParent();
    }
}
// A target of a kind, made for the case name: a node in no scene, a node shown in the running
// scene, or a plain object. Tracked, as is the function scheduled on it.
var targets = {
    'node in no scene': function () { return track(new qf.Node()); },
    'shown node': function () { var node = track(new qf.Node()); director.getRunningScene().addChild(node); return node; },
    'plain object': function () { return track({}); },
};
// The ways to schedule: each schedules a counting function on target, paused or not.
var calls_ = {
    "scheduler's schedule": function (target, name, paused) {
        scheduler.schedule(track(function () { count(name); }), target, 0, paused);
    },
    "scheduler's scheduleUpdate": function (target, name, paused) {
        target.update = track(function () { count(name); });
        scheduler.scheduleUpdate(target, 0, paused);
    },
};
var ways = Object.keys(calls_);
)JS";

class ScheduleTargetsUnderCollections : public GameShellTest {
protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        eval(kHelpers);
    }
};

TEST_F(ScheduleTargetsUnderCollections, ARunningScheduleKeepsItsTargetAndFunction)
{
    eval("var names = [];"
         "['node in no scene', 'plain object'].forEach(function (kind) { ways.forEach(function (way) {"
         "  var name = way + ' on a ' + kind; names.push(name); calls_[way](targets[kind](), name, false);"
         "}); });"
         "function starved() { return names.filter(function (name) { return !(calls[name] >= 35); }); }");
    churnedFrames(40);
    EXPECT_EQ(json("starved()"), "[]");
}

// Once paused (by the scheduler, or by a node leaving the scene without cleanup), nothing but the
// target's other holds keeps it: here there are none, so target and function are collected.
TEST_F(ScheduleTargetsUnderCollections, APausedScheduleKeepsItsTargetNoLongerThanItsOtherHolds)
{
    const std::string cases[] = {
        // Node targets leaving the scene without cleanup.
        "var node = targets['shown node'](); calls_[way](node, 'left', false); node.removeFromParent(false);",
        "var node = targets['shown node'](); node.scheduleUpdate(); node.removeFromParent(false);",
        "var node = targets['shown node'](); node.schedule(track(function () {}), 0); node.removeFromParent(false);",
        // Plain objects scheduled paused, or paused afterwards.
        "calls_[way](targets['plain object'](), 'paused', true);",
        "var plain = targets['plain object'](); calls_[way](plain, 'paused later', false); scheduler.pauseTarget(plain);",
    };
    for (const char* way : {"scheduler's schedule", "scheduler's scheduleUpdate"}) {
        for (const std::string& scheduling : cases) {
            eval(std::string("(function (way) {") + scheduling + "})(\"" + way + "\");");
            churnedFrames(2);
        }
    }
    churnedFrames(3);
    EXPECT_EQ(aliveAfterCollections(), 0);
}

// A timer that ends by itself (once, or after its last repeat) lets go of its function while the
// game keeps the target, whatever the target: a game that schedules a one-shot call on a controller
// it keeps, every frame, does not pile up every function it ever scheduled. A function that
// schedules itself again from its last firing goes on running.
TEST_F(ScheduleTargetsUnderCollections, ATimerThatEndsLetsGoOfItsFunctionWhileTheTargetIsKept)
{
    eval(R"(
var kept = {
    'node in no scene': new qf.Node(),
    'shown node': (function () { var node = new qf.Node(); director.getRunningScene().addChild(node); return node; })(),
    'plain object': {},
};
// Each ending schedules a counting function on target and answers how often it fires in all.
var endings = {
    "scheduler's one-shot": function (target, name) {
        scheduler.schedule(track(function () { count(name); }), target, 0, 0, 0, false);
        return 1;
    },
    "scheduler's three firings": function (target, name) {
        scheduler.schedule(track(function () { count(name); }), target, 0, 2, 0, false);
        return 3;
    },
    "node's scheduleOnce": function (target, name) {
        target.scheduleOnce(track(function () { count(name); }), 0);
        return 1;
    },
    "node's schedule, three firings": function (target, name) {
        target.schedule(track(function () { count(name); }), 0, 2, 0);
        return 3;
    },
};
var expected = {};
Object.keys(kept).forEach(function (kind) {
    Object.keys(endings).forEach(function (ending) {
        // A node's own calls run only while it is in the scene.
        if (ending.indexOf("node's") === 0 && kind !== 'shown node') return;
        var name = ending + ' on a ' + kind;
        expected[name] = endings[ending](kept[kind], name);
    });
});
// Scheduled again from each firing but the last: nothing but the plain target refers to it.
(function () {
    var target = kept['plain object'];
    var again = track(function () {
        count('again');
        if (calls.again < 3) scheduler.schedule(again, target, 0, 0, 0, false);
    });
    scheduler.schedule(again, target, 0, 0, 0, false);
    expected.again = 3;
})();
function wrongCounts() {
    return Object.keys(expected).filter(function (name) { return calls[name] !== expected[name]; })
        .map(function (name) { return name + ': ' + calls[name]; });
}
)");
    churnedFrames(12);
    EXPECT_EQ(json("wrongCounts()"), "[]");
    EXPECT_EQ(aliveAfterCollections(), 0);
}

// While the game still holds a paused target, its schedule is there to resume.
TEST_F(ScheduleTargetsUnderCollections, APausedTargetTheGameHoldsRunsAgainWhenResumed)
{
    eval("var held = {}; ways.forEach(function (way) {"
         "  held[way] = {}; calls_[way](held[way], way, false); scheduler.pauseTarget(held[way]); });");
    churnedFrames(20);
    eval("calls = {}; ways.forEach(function (way) { scheduler.resumeTarget(held[way]); });");
    churnedFrames(10);
    EXPECT_EQ(json("ways.filter(function (way) { return !(calls[way] >= 9); })"), "[]");
}

TEST_F(ScheduleTargetsUnderCollections, UnschedulingLetsTargetAndFunctionGo)
{
    eval(R"(
var unschedulings = {
    'unschedule': function (target) {
        var f = track(function () {});
        scheduler.schedule(f, target, 0, false);
        return function () { scheduler.unschedule(f, target); };
    },
    'unscheduleUpdate': function (target) {
        target.update = track(function () {});
        scheduler.scheduleUpdate(target, 0, false);
        return function () { scheduler.unscheduleUpdate(target); };
    },
    'unscheduleAllForTarget': function (target) {
        scheduler.schedule(track(function () {}), target, 0, false);
        scheduler.scheduleUpdate(target, 0, false);
        return function () { scheduler.unscheduleAllForTarget(target); };
    },
};
var pending = [];
['node in no scene', 'plain object'].forEach(function (kind) {
    Object.keys(unschedulings).forEach(function (way) { pending.push(unschedulings[way](targets[kind]())); });
});
// A node's cleanup unschedules what its own calls and the scheduler's scheduled on it.
ways.forEach(function (way) {
    var node = targets['shown node']();
    calls_[way](node, 'cleaned', false);
    node.schedule(track(function () {}), 0);
    pending.push(function () { node.removeFromParent(true); });
});
var replaced = new qf.Scene();
director.pushScene(replaced);
)");
    churnedFrames(3);
    eval("var node = track(new qf.Node()); replaced.addChild(node); node.scheduleUpdate();"
         "scheduler.schedule(track(function () {}), node, 0, false); node = null; replaced = null;"
         "director.replaceScene(new qf.Scene());");
    churnedFrames(3);
    eval("pending.forEach(function (unschedule) { unschedule(); }); pending = [];");
    churnedFrames(3);
    EXPECT_EQ(aliveAfterCollections(), 0);
}

} // namespace
} // namespace qf::test
