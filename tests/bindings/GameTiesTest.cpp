// The game's own ties (jsb.registerNativeRef and jsb.unregisterNativeRef) and the engine's are kept
// apart: neither undoes the other on any pair, the engine never calls what a game put at those
// names, and an action the manager no longer runs lets go of its target. Collections are forced and
// come from ordinary allocation too.

#include "bindings/ChurnFixture.h"

#include <string>

namespace qf::test {
namespace {

class GameTiesTest : public ChurnTest {
protected:
    void SetUp() override
    {
        ChurnTest::SetUp();
        eval("function alive(refs) { return refs.filter(function (ref) { return ref.deref() !== undefined; }).length; }");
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

// An action the manager no longer runs lets go of its target, as a stop does: kept by the game, it
// answers null and the node may go.
TEST_F(GameTiesTest, AnActionTheManagerDroppedLetsGoOfItsTarget)
{
    eval(R"(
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
        end: function (nodes) { each(nodes, function (node) { node.stopAllActions(); node.removeFromParent(false); }); },
    },
    'the action removed': {
        add: function (node) { scene.addChild(node); },
        end: function (nodes, actions) {
            each(actions, function (action) { director.getActionManager().removeAction(action); });
            each(nodes, function (node) { node.removeFromParent(false); });
        },
    },
};
var kept = {}, refs = {};
Object.keys(ways).forEach(function (way) {
    kept[way] = []; refs[way] = [];
    for (var i = 0; i < 5; ++i) {
        (function () {
            var node = new qf.Sprite(), action = qf.MoveBy.create(100, {x: 1, y: 0});
            ways[way].add(node);
            node.runAction(action);
            kept[way].push(action); refs[way].push(new WeakRef(node));
        })();
    }
});
)");
    runFrames(2);
    eval("Object.keys(ways).forEach(function (way) {"
         " ways[way].end(refs[way].map(function (ref) { return ref.deref(); }), kept[way]); });");
    runFrames(2);
    churn();
    EXPECT_EQ(json("Object.keys(ways).map(function (way) { return kept[way].filter(function (action) {"
                   " return action.getTarget() !== null; }).length + alive(refs[way]); })"),
              "[0,0,0,0]");
}

} // namespace
} // namespace qf::test
