// What the engine keeps for script (callbacks, scheduled functions, a call-function action's
// function, target and data, listeners' functions) belongs to the script object it was given for,
// never to a root: an owner whose callback refers back to it is collected once script lets go of
// it, and an owner the scene keeps goes on being called through any number of collections. The JIT
// stays on; collections are forced.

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

} // namespace
} // namespace qf::test
