// Timers on every kind of target script can pass — frozen, sealed and non-extensible objects,
// proxies whose traps throw, revoked proxies, arrays, functions, nodes — behave as on a plain
// object, on the director's scheduler and on a second one alike: a one-shot held by nothing but its
// timer fires once, an every-frame timer runs until unscheduled, isScheduled tells which. Each
// scheduler keeps its own records, and the engine unties only what it tied. Collections come every
// frame and the game makes and drops nodes meanwhile.

#include "bindings/GameShellFixture.h"

#include <string>

namespace qf::test {
namespace {

const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
var scheduler = director.getScheduler();
// A second scheduler, run every frame by the director's.
var second = new qf.Scheduler();
scheduler.scheduleUpdate(second, 0, false);
var schedulers = { "director's scheduler": scheduler, 'second scheduler': second };
var calls = {};
function count(name) { calls[name] = (calls[name] || 0) + 1; }
function churn() {
    for (var i = 0; i < 20; ++i) {
        var node = new qf.Sprite(); node.init();
        director.getRunningScene().addChild(node);
        node.removeFromParent();
    }
}
function throwing() { throw new Error('trap'); }
var traps = { get: throwing, set: throwing, has: throwing, defineProperty: throwing, deleteProperty: throwing,
              ownKeys: throwing, getOwnPropertyDescriptor: throwing, getPrototypeOf: throwing,
              preventExtensions: throwing, isExtensible: throwing };
var kinds = {
    'plain object': function () { return {}; },
    'frozen object': function () { return Object.freeze({}); },
    'sealed object': function () { return Object.seal({}); },
    'non-extensible object': function () { return Object.preventExtensions({}); },
    'null-prototype object': function () { return Object.create(null); },
    'array': function () { return []; },
    'frozen array': function () { return Object.freeze([]); },
    'function': function () { return function () {}; },
    'proxy with throwing traps': function () { return new Proxy({}, traps); },
    'function proxy with throwing traps': function () { return new Proxy(function () {}, traps); },
    'revoked proxy': function () { var made = Proxy.revocable({}, {}); made.revoke(); return made.proxy; },
    'node in no scene': function () { return new qf.Node(); },
    'frozen node': function () { return Object.freeze(new qf.Node()); },
    'shown node': function () { var node = new qf.Node(); director.getRunningScene().addChild(node); return node; },
};
var callbackShapes = {
    'callback': function (f) { return f; },
    'frozen callback': function (f) { return Object.freeze(f); },
};
)JS";

class ScheduleTargetKinds : public GameShellTest {
protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        eval(kHelpers);
    }
};

TEST_F(ScheduleTargetKinds, EveryTargetRunsAsAPlainObjectDoes)
{
    eval(R"(
var cases = [];
Object.keys(kinds).forEach(function (kind) {
    Object.keys(schedulers).forEach(function (schedulerName) {
        Object.keys(callbackShapes).forEach(function (shape) {
            var name = shape + ' on a ' + kind + ' by the ' + schedulerName;
            var shaped = callbackShapes[shape], on = schedulers[schedulerName], target = kinds[kind]();
            // Held by nothing but its timer.
            on.schedule(shaped(function () { count('once: ' + name); }), target, 0, 0, 0, false);
            var every = shaped(function () { count('every: ' + name); });
            on.schedule(every, target, 0, false);
            cases.push({ name: name, on: on, target: target, every: every });
        });
    });
});
function wrong(expectScheduled, everyAtLeast, everyAtMost) {
    return cases.filter(function (c) {
        var every = calls['every: ' + c.name] || 0;
        return calls['once: ' + c.name] !== 1 || every < everyAtLeast || every > everyAtMost
            || c.on.isScheduled(c.every, c.target) !== expectScheduled;
    }).map(function (c) { return c.name + ': once ' + calls['once: ' + c.name] + ', every ' + calls['every: ' + c.name]; });
}
)");
    churnedFrames(12);
    EXPECT_EQ(json("wrong(true, 10, 12)"), "[]");
    eval("cases.forEach(function (c) { c.on.unschedule(c.every, c.target); });"
         "var stopped = JSON.parse(JSON.stringify(calls));");
    churnedFrames(3);
    EXPECT_EQ(json("cases.filter(function (c) { return calls['every: ' + c.name] !== stopped['every: ' + c.name]; })"
                   ".map(function (c) { return c.name; })"),
              "[]");
    EXPECT_EQ(json("wrong(false, 10, 12)"), "[]");
}

// One function on one target, scheduled by both schedulers: both timers run, neither replaces the
// other, and each scheduler's unschedule stops its own.
TEST_F(ScheduleTargetKinds, EachSchedulerRunsAndStopsItsOwnTimer)
{
    eval(R"(
var pairs = ['plain object', 'frozen object', 'proxy with throwing traps', 'shown node'].map(function (kind) {
    return { kind: kind, target: kinds[kind](), f: function () { count(kind); } };
});
var before = {};
function markFrame() { before = JSON.parse(JSON.stringify(calls)); }
// The firings of each pair since markFrame, all equal to n.
function firedSinceMark(n) {
    return pairs.filter(function (p) { return (calls[p.kind] || 0) - (before[p.kind] || 0) !== n; })
        .map(function (p) { return p.kind + ' fired ' + ((calls[p.kind] || 0) - (before[p.kind] || 0)); });
}
)");
    // (A proxy's throwing trap is reported when its object is handed to native code.)
    EXPECT_EQ(printed("pairs.forEach(function (p) {"
                      "  scheduler.schedule(p.f, p.target, 0, false); second.schedule(p.f, p.target, 0, false); });")
                  .find("already scheduled"),
              std::string::npos);
    churnedFrames(2);
    struct Step {
        const char* unschedule;
        const char* stillScheduled;
        int firedPerFrame;
    };
    const Step steps[] = {
        {"", "[true,true]", 2},
        {"scheduler.unschedule(p.f, p.target);", "[false,true]", 1},
        {"second.unschedule(p.f, p.target);", "[false,false]", 0},
    };
    for (const Step& step : steps) {
        eval(std::string("pairs.forEach(function (p) {") + step.unschedule + "}); markFrame();");
        churnedFrames(2);
        EXPECT_EQ(json("firedSinceMark(" + std::to_string(step.firedPerFrame * 2) + ")"), "[]") << step.unschedule;
        for (const char* kind : {"plain object", "frozen object", "proxy with throwing traps", "shown node"}) {
            EXPECT_EQ(json(std::string("pairs.filter(function (p) { return p.kind === '") + kind
                           + "'; }).map(function (p) {"
                             " return [scheduler.isScheduled(p.f, p.target), second.isScheduled(p.f, p.target)]; })[0]"),
                      step.stillScheduled)
                << kind << " after " << step.unschedule;
        }
    }
}

// A function the game tied to a controller itself stays tied when a timer of that function on that
// controller ends or is unscheduled: the engine takes back only its own tie.
TEST_F(ScheduleTargetKinds, TheGamesOwnTieOutlivesTheTimer)
{
    eval(R"(
var controllers = { 'plain controller': {}, 'node controller': kinds['shown node']() };
var endings = {
    "scheduler's one-shot": function (controller, f) { scheduler.schedule(f, controller, 0, 0, 0, false); },
    "second scheduler's one-shot": function (controller, f) { second.schedule(f, controller, 0, 0, 0, false); },
    'unscheduled timer': function (controller, f) {
        scheduler.schedule(f, controller, 0, false);
        scheduler.unschedule(f, controller);
    },
    'unscheduleAllForTarget': function (controller, f) {
        scheduler.schedule(f, controller, 0, false);
        scheduler.unscheduleAllForTarget(controller);
    },
};
var tied = [];
Object.keys(controllers).forEach(function (kind) {
    Object.keys(endings).forEach(function (ending) {
        var controller = controllers[kind], f = function () {};
        jsb.registerNativeRef(controller, f);
        endings[ending](controller, f);
        tied.push({ name: ending + ' on a ' + kind, ref: new WeakRef(f) });
    });
});
)");
    churnedFrames(8);
    EXPECT_EQ(aliveAfterCollections(), 0);
    EXPECT_EQ(json("tied.filter(function (t) { return t.ref.deref() === undefined; })"
                   ".map(function (t) { return t.name; })"),
              "[]");
}

// Timers on every kind of target ending after one to three firings, some scheduling themselves
// again, some collecting from inside their call, arrays unscheduled in bulk, and schedulers dropped
// with timers still on them: every frame, with a collection every frame. The game runs on.
TEST_F(ScheduleTargetKinds, HostileTargetsUnderCollectionsNeverBreakTheGame)
{
    eval(R"(
var fired = 0, frame = 0;
function scheduleHostile() {
    frame++;
    var dropped = new qf.Scheduler();
    var on = [scheduler, second, dropped];
    Object.keys(kinds).forEach(function (kind, index) {
        var target = kinds[kind]();
        var f = function () {
            fired++;
            if (index % 4 === 0) collectFrom(index);
            if (index % 3 === 0) on[index % 3].schedule(f, target, 0, 0, 0, false);
        };
        if (index % 2) Object.freeze(f);
        on[index % 3].schedule(f, target, 0, frame % 3, 0, false);
        if (kind === 'array' && frame % 4 === 0) on[index % 3].unscheduleAllForTarget(target);
    });
}
)");
    for (int index = 0; index < 40; ++index) {
        eval("scheduleHostile();");
        churnedFrames(1);
    }
    EXPECT_GT(eval("fired").toInt32(), 100);
}

// What the scheduler runs of a proxy target: looking the target's native object up runs no trap, a
// schedule sets the target's id property (`set`, `getOwnPropertyDescriptor`, `defineProperty`); an
// update reads `update` through the proxy on every frame, and asks `has` too while there is none.
// A trap that throws there is reported the first time only, not on every frame.
TEST_F(ScheduleTargetKinds, AProxyTargetsTrapsRunAsTheReferenceSaysAndAThrowingReadIsToldOnce)
{
    eval(R"(
var trapped = {}, keysGot = [];
function noting(name) {
    return function (target, key) {
        trapped[name] = (trapped[name] || 0) + 1; keysGot.push(name + ':' + String(key));
        return Reflect[name].apply(null, arguments);
    };
}
var noted = {};
['get', 'set', 'has', 'defineProperty', 'deleteProperty', 'ownKeys', 'getOwnPropertyDescriptor',
 'getPrototypeOf', 'preventExtensions', 'isExtensible'].forEach(function (name) { noted[name] = noting(name); });
var updates = 0;
var watched = new Proxy({update: function () { ++updates; }}, noted);
scheduler.schedule(function () {}, watched, 0, 0, 0, false);
var afterSchedule = Object.keys(trapped).sort();
trapped = {}; keysGot = [];
scheduler.scheduleUpdate(watched, 0, false);
)");
    EXPECT_EQ(json("afterSchedule"), R"(["defineProperty","getOwnPropertyDescriptor","set"])");
    churnedFrames(5);
    EXPECT_GE(eval("updates").toInt32(), 4);
    EXPECT_EQ(json("Object.keys(trapped)"), R"(["get"])");
    EXPECT_EQ(json("keysGot.filter(function (got) { return got === 'get:update'; }).length === updates"), "true");
    // While `get` answers undefined (no `update` yet), `has` is asked too, every frame.
    eval("scheduler.unscheduleUpdate(watched); var bare = new Proxy({}, noted); trapped = {}; keysGot = [];"
         "scheduler.scheduleUpdate(bare, 0, false); trapped = {}; keysGot = [];");
    churnedFrames(5);
    EXPECT_EQ(json("Object.keys(trapped).sort()"), R"(["get","has"])");
    EXPECT_EQ(json("[keysGot.length >= 8, keysGot.filter(function (got) { return got === 'get:update'; }).length"
                   " === keysGot.filter(function (got) { return got === 'has:update'; }).length]"),
              "[true,true]");
    eval("scheduler.unscheduleUpdate(bare);");

    eval("var hostile = new Proxy({}, traps); scheduler.scheduleUpdate(hostile, 0, false);");
    const std::string told = output([this] { runFrames(10); });
    size_t reports = 0;
    for (size_t at = told.find("trap"); at != std::string::npos; at = told.find("trap", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1u) << told;
    eval("scheduler.unscheduleUpdate(hostile); scheduler.unscheduleUpdate(watched);");
}

} // namespace
} // namespace qf::test
