// The game's own ties (jsb.registerNativeRef and jsb.unregisterNativeRef) and the engine's are kept
// apart: neither undoes the other on any pair, the engine never calls what a game put at those
// names, and an action the manager no longer runs lets go of its target, as does every action it ran.
// Collections are forced and come from ordinary allocation too.

#include "bindings/ChurnFixture.h"

#include <string>

namespace qf::test {
namespace {

// An action the manager no longer runs lets go of its target, as a stop does, and so does every
// action it ran on the node (a sequence's, a spawn's, a repeat's, an ease's, a speed's, a reverse
// time's; a targeted action's on its forced target): kept by the game, each answers null and the
// node may go, whichever way the running action was dropped or stopped.
const char* const kDroppedActions = R"(
var shown = new qf.Scene();
director.pushScene(shown);
function each(nodes, step) { nodes.forEach(step); }
var ways = {
    'removed from its parent': {
        add: function (node) { scene.addChild(node); },
        end: function (nodes) { each(nodes, function (node) { node.removeFromParent(); }); },
    },
    'its scene replaced': {
        add: function (node) { shown.addChild(node); },
        end: function () { director.replaceScene(new qf.Scene()); shown = null; },
    },
    'its actions stopped': {
        add: function (node) { scene.addChild(node); },
        end: function (nodes) {
            each(nodes, function (node) { node.stopAllActions(); node.removeFromParent(false); });
        },
    },
    'the action removed': {
        add: function (node) { scene.addChild(node); },
        end: function (nodes, actions) {
            each(actions, function (action) { director.getActionManager().removeAction(action); });
            each(nodes, function (node) { node.removeFromParent(false); });
        },
    },
    'the action stopped, then removed': {
        add: function (node) { scene.addChild(node); },
        end: function (nodes, actions) {
            each(actions, function (action) { action.stop(); director.getActionManager().removeAction(action); });
            each(nodes, function (node) { node.removeFromParent(false); });
        },
    },
};
function move() { return qf.MoveBy.create(100, {x: 1, y: 0}); }
function pair(Kind, first, second) { var made = new Kind(); made.initWithTwoActions(first, second); return made; }
// A new Kind initialised with the arguments after Kind.
function wrapped(Kind) {
    var made = new Kind();
    made.initWithAction.apply(made, [].slice.call(arguments, 1));
    return made;
}
// What the game keeps of what runs: kind(inner, forced) answers the action to run around inner (an
// action lasting 100 s), or inner itself. The targeted action runs inner on forced.
var kinds = {
    'the action': function (inner) { return inner; },
    "a sequence's first action": function (inner) { return pair(qf.Sequence, inner, move()); },
    "a sequence's second action": function (inner) { return pair(qf.Sequence, qf.DelayTime.create(0), inner); },
    "a spawn's action": function (inner) { return pair(qf.Spawn, move(), inner); },
    "a repeat's action": function (inner) { return wrapped(qf.Repeat, inner, 3); },
    "a repeat forever's action": function (inner) { return wrapped(qf.RepeatForever, inner); },
    "an ease's action": function (inner) { return qf.EaseIn.create(inner, 2); },
    "a speed's action": function (inner) { return wrapped(qf.Speed, inner, 1); },
    "a reverse time's action": function (inner) { return wrapped(qf.ReverseTime, inner); },
    "a targeted action's action": function (inner, forced) {
        var made = new qf.TargetedAction();
        made.initWithTarget(forced, inner);
        return made;
    },
    "a sequence's action in a repeat forever": function (inner) {
        return wrapped(qf.RepeatForever, pair(qf.Sequence, inner, move()));
    },
};
var rows = [];
Object.keys(kinds).forEach(function (kind) {
    Object.keys(ways).forEach(function (way) {
        var row = {name: kind + ', ' + way, way: way, kept: [], running: [], refs: []};
        for (var i = 0; i < 3; ++i) {
            (function () {
                var node = new qf.Sprite(), forced = new qf.Node(), inner = move();
                ways[way].add(node);
                var running = kinds[kind](inner, forced);
                node.runAction(running);
                row.kept.push(inner);
                row.running.push(running);
                row.refs.push(new WeakRef(node), new WeakRef(forced));
            })();
        }
        rows.push(row);
    });
});
function endAll() {
    rows.forEach(function (row) {
        ways[row.way].end(row.refs.filter(function (ref, i) { return i % 2 === 0; })
            .map(function (ref) { return ref.deref(); }), row.running);
        row.running = null;
    });
}
// The rows whose kept actions still answer a target, or whose nodes stayed.
function holding() {
    return rows.filter(function (row) {
        return row.kept.some(function (action) { return action.getTarget() !== null; }) || alive(row.refs) > 0;
    }).map(function (row) { return row.name; });
}
)";

class GameTiesTest : public ChurnTest {
protected:
    void SetUp() override
    {
        ChurnTest::SetUp();
        eval("function alive(refs) { return refs.filter(function (ref) { return ref.deref() !== undefined; }).length; }");
    }

    // Runs the dropped actions' table, with collections from ordinary allocation and (when forced)
    // forced ones.
    void expectKeptActionsToLetGo(bool forced)
    {
        eval(kDroppedActions);
        runFrames(2);
        eval("endAll();");
        runFrames(2);
        churn(forced);
        EXPECT_EQ(json("holding()"), "[]");
    }
};

// The game unties pairs it never tied: the engine's ties hold.
TEST_F(GameTiesTest, AGameUntyingWhatTheEngineTiedChangesNothing)
{
    eval(R"(
var layer = new qf.Layer(); scene.addChild(layer);
var heard = 0;
(function () {
    for (var i = 0; i < 10; ++i) {
        var child = new qf.Node(); child.note = {index: i};
        layer.addChild(child);
        jsb.unregisterNativeRef(layer, child);
        var listener = qf.EventListener.create({event: qf.EventListener.CUSTOM, eventName: 'untied',
            callback: function () { ++heard; }});
        qf.eventManager.addListener(listener, child);
        jsb.unregisterNativeRef(child, listener);
        jsb.unregisterNativeRef(director.getEventDispatcher(), listener);
    }
})();
)");
    churn();
    EXPECT_EQ(json("layer.getChildren().filter(function (child, i) { return child.note && child.note.index === i; })"
                   ".length"),
              "10");
    eval("director.getEventDispatcher().dispatchEvent(new qf.EventCustom('untied'));");
    EXPECT_EQ(json("heard"), "10");
}

// The game's own tie outlives the engine's on the same pair.
TEST_F(GameTiesTest, AGamesTieOutlivesTheEnginesOnTheSamePair)
{
    eval(R"(
var layer = new qf.Layer(); scene.addChild(layer);
var refs = [];
(function () {
    for (var i = 0; i < 10; ++i) {
        var sprite = new qf.Sprite(); sprite.note = {index: i};
        jsb.registerNativeRef(layer, sprite);
        layer.addChild(sprite);
        layer.removeChild(sprite);
        refs.push(new WeakRef(sprite));
    }
})();
)");
    churn();
    EXPECT_EQ(json("alive(refs)"), "10");
    EXPECT_EQ(json("refs.filter(function (ref, i) { var s = ref.deref(); return s && s.note.index === i; }).length"),
              "10");
    eval("refs.forEach(function (ref) { jsb.unregisterNativeRef(layer, ref.deref()); });");
    churn();
    EXPECT_EQ(json("alive(refs)"), "0");
}

// A game's replacements that count ties and change the scene are never called by the engine's own
// work: removing listeners and actions from inside the engine's loops goes on as if they were not
// there.
TEST_F(GameTiesTest, TheEngineNeverCallsAGamesReplacementRegistry)
{
    eval(R"(
var calls = 0;
function meddle() {
    ++calls;
    scene.removeAllChildren();
    director.getEventDispatcher().removeAllListeners();
    director.getActionManager().removeAllActions();
}
jsb.registerNativeRef = meddle;
jsb.unregisterNativeRef = meddle;
var heard = 0;
var nodes = [];
for (var i = 0; i < 10; ++i) {
    var node = new qf.Node(); scene.addChild(node); nodes.push(node);
    node.runAction(qf.MoveBy.create(100, {x: 1, y: 0}));
    node.runAction(qf.RotateBy.create(100, 90));
    qf.eventManager.addListener(qf.EventListener.create({event: qf.EventListener.CUSTOM, eventName: 'kept',
        callback: function () { ++heard; }}), node);
}
)");
    runFrames(2);
    eval("nodes.slice(0, 5).forEach(function (node) { node.stopAllActions();"
         " director.getEventDispatcher().removeListeners(node, false); });"
         "nodes.slice(5).forEach(function (node) { node.removeFromParent(); });");
    churn();
    EXPECT_EQ(json("calls"), "0");
    EXPECT_EQ(json("nodes.map(function (node) { return node.getNumberOfRunningActions(); })"),
              "[0,0,0,0,0,0,0,0,0,0]");
    eval("director.getEventDispatcher().dispatchEvent(new qf.EventCustom('kept'));");
    EXPECT_EQ(json("heard"), "0");
}


TEST_F(GameTiesTest, AnActionTheManagerDroppedLetsGoOfItsTarget)
{
    expectKeptActionsToLetGo(true);
}

TEST_F(GameTiesTest, AnActionTheManagerDroppedLetsGoOfItsTargetWithOrdinaryAllocation)
{
    expectKeptActionsToLetGo(false);
}

} // namespace
} // namespace qf::test
