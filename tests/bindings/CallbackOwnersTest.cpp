// What the engine keeps for script (callbacks, scheduled functions, a call-function action's
// function, target and data, listeners' functions) belongs to the script object it was given for,
// never to a root: an owner whose callback refers back to it is collected once script lets go of
// it, and an owner the scene keeps goes on being called through any number of collections. A copy
// of a call-function action (cloned or reversed, alone or inside every action that copies what it
// holds) holds its own function, target and data for its own script object: it runs them once what
// it was copied from is collected, and lets go of them when it goes. The JIT stays on; collections
// are forced, and for the copies come from ordinary allocation too.

#include "bindings/TrackedOwnersFixture.h"
#include "core/base/Scheduler.h"
#include "core/events/EventDispatcher.h"
#include "scene/Scene.h"
#include "scripting/script-engine/NativeConversions.h"
#include "support/TrackedOwners.h"

#include <string>

namespace qf::test {
namespace {

// Each way makes a new owner that keeps a callback referring back to it, and lets go of it.
const char* const kOwnerWays = R"JS(
var scheduler = qf.Director.getInstance().getScheduler();
var dispatcher = qf.Director.getInstance().getEventDispatcher();
var dropped = {
    menuItemInit: function () { var i = track(new qf.MenuItem()); i.initWithCallback(function () { return i; }); },
    menuItemReplaced: function () {
        var i = track(new qf.MenuItem());
        i.initWithCallback(function () { return i; });
        i.setCallback(function () { return [i]; });
    },
    menuItemFont: function () { var i = track(new qf.MenuItemFont()); i.initWithString('x', function () { return i; }); },
    visitCallbacks: function () {
        var n = track(new qf.Node());
        n.setBeforeVisitCallback(function () { return n; });
        n.setAfterVisitCallback(function () { return n; });
    },
    renderTextureSave: function () {
        var t = track(qf.RenderTexture.create(8, 8));
        t.saveToFile('owner.png', 1, true, function () { return t; });
    },
    nodeSchedule: function () { var n = track(new qf.Node()); n.schedule(function () { return n; }, 1); },
    nodeScheduleOnce: function () { var n = track(new qf.Node()); n.scheduleOnce(function () { return n; }, 1); },
    // Paused: a running schedule keeps its target as work under way.
    schedulerSchedule: function () {
        var n = track(new qf.Node());
        scheduler.schedule(function () { return n; }, n, 1, true);
    },
    callFunc: function () { var n = track(new qf.Node()); n.action = qf.CallFunc.create(function () { return n; }); },
    callFuncTargetAndData: function () {
        var n = track(new qf.Node());
        n.action = qf.CallFunc.create(function () {}, n, {node: n});
    },
    callFuncInSequence: function () {
        var n = track(new qf.Node());
        n.action = new qf.Sequence();
        n.action.init([qf.DelayTime.create(1), qf.CallFunc.create(function () { return n; })]);
    },
    accelerationListener: function () {
        var l = track(qf.EventListenerAcceleration.create(function () { return l; }));
    },
    customListener: function () { var l = track(qf.EventListenerCustom.create('owner', function () { return l; })); },
    touchListener: function () {
        var l = track(qf.EventListenerTouchOneByOne.create());
        l.onTouchBegan = function () { return l; };
    },
    removedDispatcherListener: function () {
        var l = track(dispatcher.addCustomListener('owner', function () { return l; }));
        dispatcher.removeListener(l);
    },
};
)JS";

class CallbackOwners : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        eval(kOwnerWays);
    }
};

TEST_F(CallbackOwners, AnOwnerWhoseCallbackRefersToItIsCollectedOnceDropped)
{
    const char* const ways[] = {"menuItemInit",          "menuItemReplaced",   "menuItemFont",
                                "visitCallbacks",        "renderTextureSave",  "nodeSchedule",
                                "nodeScheduleOnce",      "schedulerSchedule",  "callFunc",
                                "callFuncTargetAndData", "callFuncInSequence", "accelerationListener",
                                "customListener",        "touchListener",      "removedDispatcherListener"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        eval(std::string("trackedOwners = []; for (var i = 0; i < 6; ++i) dropped.") + way + "(); undefined;");
        runFrames(2);
        // Optimised script code may keep the last one a little longer.
        EXPECT_LE(aliveAfterCollections(), 1) << "of 6 owners";
    }
}

TEST_F(CallbackOwners, OwnersTheSceneKeepsAreStillCalledAfterCollections)
{
    // Only the scene (and the dispatcher, for the listener) keeps these; every callback counts.
    eval(R"JS(
        var calls = {};
        function count(name) { calls[name] = (calls[name] || 0) + 1; }
        (function () {
            var item = track(new qf.MenuItem());
            item.initWithCallback(function () { count('menu'); return item; });
            var menu = new qf.Menu();
            menu.initWithArray([item]);
            menu.setTag(1);
            scene.addChild(menu);
            var n = track(new qf.Node());
            n.setBeforeVisitCallback(function () { count('visit'); return n; });
            n.schedule(function () { count('schedule'); return n; }, 0);
            scheduler.schedule(function () { count('scheduler'); return n; }, n, 0, false);
            var sequence = new qf.Sequence();
            sequence.init([qf.DelayTime.create(0.05), qf.CallFunc.create(function () { count('callFunc'); return n; })]);
            // A copy runs; the sequence script made is dropped.
            var forever = new qf.RepeatForever();
            forever.initWithAction(sequence.clone());
            n.runAction(forever);
            scene.addChild(n);
            var listener = track(qf.EventListenerCustom.create('ping', function () { count('listener'); return listener; }));
            qf.eventManager.addListener(listener, 1);
            var custom = track(dispatcher.addCustomListener('ping', function () { count('dispatcher'); return custom; }));
        })();
    )JS");
    EXPECT_EQ(aliveAfterCollections(6), 4);
    eval("calls = {};");
    for (int frame = 0; frame < 10; ++frame) {
        director->getScheduler()->update(0.02f);
        runFrames(1);
    }
    director->getEventDispatcher()->dispatchCustomEvent("ping");
    eval("scene.getChildByTag(1).getChildren()[0].activate();");
    EXPECT_EQ(json("['menu', 'visit', 'schedule', 'scheduler', 'callFunc', "
                   "'listener', 'dispatcher']"
                   ".filter(function (name) { return !calls[name]; })"),
              "[]");
}

TEST_F(CallbackOwners, ASaveInFlightCallsItsCallbackAndThenLetsGo)
{
    eval("var saved = [];"
         "function saveOne(i) {"
         "  var t = track(qf.RenderTexture.create(8, 8));"
         "  t.beginWithClear(1, 0, 0, 1); t.end();"
         "  t.saveToFile('saved' + i + '.png', 1, true, function (rt, path) { saved.push(rt === t && path.length > 0); });"
         "}"
         "for (var i = 0; i < 3; ++i) saveOne(i);");
    // Nothing but the saves keeps them until the frame draws.
    const int beforeTheFrame =
        collectTracked([](const std::string& code) { return eval(code); }, [] {}, 3);
    EXPECT_EQ(beforeTheFrame, 3);
    runFrames(1);
    EXPECT_EQ(json("saved"), "[true,true,true]");
    EXPECT_LE(aliveAfterCollections(), 1) << "of 3 render textures";
}

// Every way a call-function action is copied: alone, and inside each action that copies what it
// holds when it is cloned or reversed (or, for a reverse time, made). A row is [name, copy(call)
// answering the copy of something holding call (which it drops), calls one run of the copy makes at
// least, whether the call runs on the forced target]. Rows with a plain copy of call also execute it.
const char* const kCopyWays = R"JS(
var target = {name: 'target'}, data = {name: 'data'};
var forced = new qf.Node();
forced.setTag(99);
scene.addChild(forced);
function sequence(first, second) { var made = new qf.Sequence(); made.initWithTwoActions(first, second); return made; }
function later(action) { return sequence(qf.DelayTime.create(0.01), action); }
function spawn(action) {
    var made = new qf.Spawn();
    made.initWithTwoActions(action, qf.DelayTime.create(0.01));
    return made;
}
// A new Kind initialised with the arguments after Kind.
function wrapped(Kind) {
    var made = new Kind();
    made.initWithAction.apply(made, [].slice.call(arguments, 1));
    return made;
}
function bezier(action) {
    var made = qf.EaseBezierAction.create(action);
    made.setBezierParamer(0, 0.5, 0.5, 1);
    return made;
}
function targeted(action) { var made = new qf.TargetedAction(); made.initWithTarget(forced, action); return made; }
var copyWays = [
    ['clone', function (c) { return c.clone(); }, 1],
    ['reverse', function (c) { return c.reverse(); }, 1],
    ['clone of a dropped clone', function (c) { return c.clone().clone(); }, 1],
    ['reverse of a dropped clone', function (c) { return c.clone().reverse(); }, 1],
    ['sequence clone', function (c) { return later(c).clone(); }, 1],
    ['sequence reverse', function (c) { return sequence(c, qf.DelayTime.create(0.01)).reverse(); }, 1],
    ['spawn clone', function (c) { return spawn(c).clone(); }, 1],
    ['spawn reverse', function (c) { return spawn(c).reverse(); }, 1],
    ['repeat clone', function (c) { return wrapped(qf.Repeat, later(c), 2).clone(); }, 2],
    ['repeat reverse', function (c) { return wrapped(qf.Repeat, later(c), 2).reverse(); }, 2],
    ['repeat forever clone', function (c) { return wrapped(qf.RepeatForever, later(c)).clone(); }, 1],
    ['repeat forever reverse', function (c) { return wrapped(qf.RepeatForever, later(c)).reverse(); }, 1],
    ['repeat forever of a sequence clone', function (c) { return wrapped(qf.RepeatForever, later(c).clone()); }, 1],
    ['ease clone', function (c) { return qf.EaseIn.create(later(c), 2).clone(); }, 1],
    ['ease reverse', function (c) { return qf.EaseIn.create(later(c), 2).reverse(); }, 1],
    ['bezier ease clone', function (c) { return bezier(later(c)).clone(); }, 1],
    ['bezier ease reverse', function (c) { return bezier(later(c)).reverse(); }, 1],
    ['easing convenience clone', function (c) { return later(c).easing({tag: 6}).clone(); }, 1],
    ['repeat convenience clone', function (c) { return later(c).repeat(2).clone(); }, 2],
    ['speed clone', function (c) { return wrapped(qf.Speed, later(c), 2).clone(); }, 1],
    ['speed reverse', function (c) { return wrapped(qf.Speed, later(c), 2).reverse(); }, 1],
    ['reverse time made', function (c) { return qf.ReverseTime.create(later(c)); }, 1],
    ['reverse time clone', function (c) { return qf.ReverseTime.create(later(c)).clone(); }, 1],
    ['reverse time reverse', function (c) { return qf.ReverseTime.create(later(c)).reverse(); }, 1],
    ['targeted action clone', function (c) { return targeted(later(c)).clone(); }, 1, true],
    ['targeted action reverse', function (c) { return targeted(later(c)).reverse(); }, 1, true],
];
// Each copy with what its function heard ('node tag' when this, the node and the data were right,
// else 'wrong') and a weak reference to the function, which nothing but the copy holds.
var copies = [];
function makeCopies() {
    copyWays.forEach(function (way, index) {
        var heard = [];
        var f = function (node, passed) {
            heard.push(this === target && passed === data ? (node ? node.getTag() : 'none') : 'wrong');
        };
        var call = track(qf.CallFunc.create(f, target, data));
        copies.push({copy: way[1](call), heard: heard, f: new WeakRef(f)});
    });
}
function functionsAlive() { return copies.filter(function (entry) { return entry.f.deref() !== undefined; }).length; }
function runCopies() {
    copies.forEach(function (entry, index) {
        if (entry.copy instanceof qf.CallFunc) entry.copy.execute();
        var node = new qf.Node();
        node.setTag(index);
        scene.addChild(node);
        node.runAction(entry.copy);
    });
}
// The rows whose copy heard less than it should, or wrongly.
function wrongCopies() {
    return copyWays.filter(function (way, index) {
        var heard = copies[index].heard;
        var expected = way[3] ? 99 : index;
        var executed = copies[index].copy instanceof qf.CallFunc ? 1 : 0;
        return heard.length < way[2] + executed || heard.some(function (tag, call) {
            return tag !== (call < executed ? 'none' : expected);
        });
    }).map(function (way) { return way[0]; });
}
function dropCopies() {
    copies.forEach(function (entry, index) { scene.removeChildByTag(index); entry.copy = null; });
}
// A pooled sprite running for ever a sequence around a copy (made the way-th way) of a call-function
// action that names the sprite (a speed, which no sequence takes, runs as it is); taken out of the
// scene (its actions kept) and dropped.
function poolSprite(way) {
    var sprite = track(new qf.Sprite());
    sprite.init();
    scene.addChild(sprite);
    var copy = copyWays[way][1](qf.CallFunc.create(function () { return sprite; }));
    sprite.runAction(copy instanceof qf.Speed ? copy : wrapped(qf.RepeatForever, later(copy)));
    sprite.removeFromParent(false);
}
)JS";

class CallbackCopiesFixture : public TrackedOwnersTest {
protected:
    void SetUp() override
    {
        TrackedOwnersTest::SetUp();
        eval(kCopyWays);
    }

    // Frames with a collection before each (or only a frame's garbage).
    void frames(int count, bool forced)
    {
        for (int index = 0; index < count; ++index) {
            collectedFrame(_frame++, forced);
        }
    }

    void expectEveryCopyHoldsItsOwnCallback(bool forced)
    {
        const int ways = eval("copyWays.length").toInt32();
        eval("makeCopies();");
        // The originals go; what the copies hold stays.
        EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of " << ways << " originals";
        EXPECT_EQ(eval("functionsAlive()").toInt32(), ways);
        eval("runCopies();");
        frames(10, forced);
        EXPECT_EQ(json("wrongCopies()"), "[]");
        // The copies go, and what they held with them.
        eval("dropCopies(); trackedOwners = copies.map(function (entry) { return entry.f; }); copies = [];");
        EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of " << ways << " functions";
    }

    void expectRunnersNamedByCopiesToGo(bool forced)
    {
        const int ways = eval("copyWays.length").toInt32();
        for (int way = 0; way < ways; ++way) {
            SCOPED_TRACE(eval("copyWays[" + std::to_string(way) + "][0]").toString());
            eval("trackedOwners = []; for (var i = 0; i < 4; ++i) poolSprite(" + std::to_string(way) + "); undefined;");
            frames(2, forced);
            // Optimised script code may keep the last one a little longer.
            EXPECT_LE(aliveAfterCollections(collectionRounds(forced), forced), 1) << "of 4 sprites";
        }
    }

private:
    int _frame = 0;
};

class CallbackCopiesUnderCollections : public CallbackCopiesFixture {};
class CallbackCopies : public CallbackCopiesFixture {};

TEST_F(CallbackCopiesUnderCollections, EveryCopyHoldsItsOwnCallbackUntilItGoes)
{
    expectEveryCopyHoldsItsOwnCallback(true);
}

TEST_F(CallbackCopies, EveryCopyHoldsItsOwnCallbackUntilItGoesWithOrdinaryAllocation)
{
    expectEveryCopyHoldsItsOwnCallback(false);
}

TEST_F(CallbackCopiesUnderCollections, ASpriteACopysCallbackNamesGoesOnceDropped)
{
    expectRunnersNamedByCopiesToGo(true);
}

TEST_F(CallbackCopies, ASpriteACopysCallbackNamesGoesOnceDroppedWithOrdinaryAllocation)
{
    expectRunnersNamedByCopiesToGo(false);
}

} // namespace
} // namespace qf::test
