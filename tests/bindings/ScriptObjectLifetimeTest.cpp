// Script objects of engine objects under the collector's pressure: a script object the collector has
// condemned is never handed out again (the script then writes into freed memory), and listeners and
// actions the engine still uses keep their script objects with everything scripts put on them.
// The JIT stays on; the script allocates enough for the collector to run on its own between the
// forced collections.

#include "bindings/BindingsFixture.h"
#include "bindings/ChurnFixture.h"
#include "support/TrackedOwners.h"

#include "core/events/EventCustom.h"
#include "core/events/EventDispatcher.h"
#include "core/events/EventKeyboard.h"

#include <string>

namespace qf::test {
namespace {

// One way an object stores another for later: made is the object to store, store the body of a
// function of `kept` (that object) returning the storing object, fetch reads the stored one back
// from `held`.
struct StoredRow {
    const char* what;
    const char* made;
    const char* store;
    const char* fetch;
};

class ScriptObjectLifetimeTest : public BindingsTest {
protected:
    // Stores many objects, each with a note, in objects script keeps, drops the stored ones and
    // collects: each stored object must come back with its note. Many of each, so that a stray
    // reference the collector finds on the native stack cannot hide a loss.
    void expectStoredObjectsKeepTheirNotes(const StoredRow& row)
    {
        eval(std::string("var store = function (kept) { ") + row.store + " }; var holders = [];"
             "for (var i = 0; i < 20; ++i) { holders.push(store((function (i) { var made = " + row.made
             + "; made.note = {index: i}; return made; })(i))); }");
        for (int round = 0; round < 4; ++round) {
            eval("garbage(20000);");
            collectGarbage();
            runFrames(1);
        }
        EXPECT_EQ(json(std::string("holders.filter(function (held, i) { var note = ") + row.fetch
                       + ".note; return note && note.index === i; }).length"),
                  "20")
            << row.what;
        eval("holders = null; scene.removeAllChildren();");
    }
};

TEST_F(ScriptObjectLifetimeTest, ACondemnedScriptObjectIsNeverHandedOutAgain)
{
    eval(kChurnHelpers);
    eval(R"(
var wrong = [];
var getters = [
    ['getEventDispatcher', qf.EventDispatcher], ['getTextureCache', qf.TextureCache],
    ['getScheduler', qf.Scheduler], ['getActionManager', qf.ActionManager], ['getOpenGLView', qf.GLView],
];
function churn(round) {
    var listener = qf.EventListener.create({
        event: qf.EventListener.TOUCH_ONE_BY_ONE,
        onTouchBegan: function () { return true; },
    });
    qf.eventManager.addListener(listener, 1);
    // Script objects for the director's services made through another path, then dropped.
    var node = new qf.Node();
    node.getEventDispatcher();
    node.getScheduler();
    node.getActionManager();
    garbage(2000);
    for (var g = 0; g < getters.length; ++g) {
        var object = director[getters[g][0]]();
        if (!(object instanceof getters[g][1])) {
            wrong.push(round + ': ' + getters[g][0] + ' gave ' + Object.prototype.toString.call(object));
        }
        object['mark' + (round % 7)] = {round: round};
    }
    qf.eventManager.removeListener(listener);
    for (var k = 0; k < 16; ++k) {
        var sprite = new qf.Sprite();
        sprite.setPosition(k, round);
        sprite.tag = {round: round, k: k};
        if (k % 2) {
            scene.addChild(sprite);
        }
    }
    garbage(1000);
    scene.removeAllChildren();
}
)");
    for (int round = 0; round < 300; ++round) {
        eval("churn(" + std::to_string(round) + ");");
        if (round % 20 == 0) {
            collectGarbage();
        }
        runFrames(1);
    }
    EXPECT_EQ(json("wrong.slice(0, 5)"), "[]");
}

// An engine object that only its own script object held goes with it: once the collector took that
// script object (or it and a parent that goes too), a getter that names the object (a sprite's batch
// node, a component's owner) answers null, never a new script object for something about to be
// destroyed.
TEST_F(ScriptObjectLifetimeTest, WhatOnlyACollectedScriptObjectHeldIsNotHandedBackByAGetter)
{
    const std::string tile = writePng("tile.png", 4, 4);
    eval(kTrackedOwnersScript);
    eval("var tile = '" + tile + "';" + R"(
var rows = {
    "sprite's batch node": function () {
        var batch = qf.SpriteBatchNode.create(tile);
        var sprite = new qf.Sprite();
        sprite.initWithTexture(batch.getTexture());
        batch.addChild(sprite);
        return {linked: batch, holder: sprite, get: function (s) { return s.getBatchNode(); }};
    },
    "component's owner": function () {
        var node = new qf.Node();
        var component = new qf.Component();
        node.addComponent(component);
        return {linked: node, holder: component, get: function (c) { return c.getOwner(); }};
    },
    "a dropped parent's child": function () {
        var parent = new qf.Node();
        var child = new qf.Node();
        parent.addChild(child);
        var component = new qf.Component();
        child.addComponent(component);
        return {linked: child, holder: component, get: function (c) { return c.getOwner(); }};
    },
};
// One texture for every batch node and what it draws.
var texture = (function () { var batch = new qf.SpriteBatchNode(); batch.init(); return batch.getTexture(); })();
var made = [];
Object.keys(rows).forEach(function (row) {
    for (var i = 0; i < 16; ++i) {
        var entry = rows[row]();
        entry.linked.mark = row + ' ' + i;
        made.push({row: row, holder: entry.holder, get: entry.get});
    }
});
// Asked before the frame ends, while the collected objects wait for the autorelease pool.
function answers() {
    var result = {wrong: [], gone: 0};
    made.forEach(function (entry) {
        var linked = entry.get(entry.holder);
        if (linked === null) ++result.gone;
        else if (linked.mark === undefined) result.wrong.push(entry.row);
    });
    return result;
}
)");
    // What the making autoreleased is let go with the frame.
    runFrames(1);
    eval("collectFrom(17); var first = answers();");
    EXPECT_EQ(json("first.wrong"), "[]");
    EXPECT_GT(eval("first.gone").toInt32(), 0) << "nothing was collected";
    runFrames(1);
    EXPECT_EQ(json("answers().wrong"), "[]");
}

// A level the game let go of still holds a piece the game keeps; the collector takes the level's
// script object while the next level is built. What the piece answers and what the engine does agree,
// for every getter that names a holder (parent, owner, batch node, scene): answered without one, the
// piece is taken by the next level at once and stays there once the old level is gone; answered with
// one, it is the very level (marked).
TEST_F(ScriptObjectLifetimeTest, APieceAnsweredWithoutAParentIsTakenByTheNextLevel)
{
    eval(kTrackedOwnersScript);
    eval(kChurnHelpers);
    eval(R"(
var rows = {
    "a layer's child": {
        make: function () {
            var layer = new qf.Layer();
            var child = new qf.Sprite();
            layer.addChild(child);
            scene.addChild(layer);
            return {level: layer, piece: child};
        },
        next: function () { var layer = new qf.Layer(); scene.addChild(layer); return layer; },
        get: function (child) { return child.getParent(); },
        take: function (level, child) { level.addChild(child); },
        placed: function (level, child) { return child.getParent() === level && child.isRunning(); },
    },
    "a node's component": {
        make: function () {
            var node = new qf.Node();
            var component = new qf.Component();
            node.addComponent(component);
            scene.addChild(node);
            return {level: node, piece: component};
        },
        next: function () { var node = new qf.Node(); scene.addChild(node); return node; },
        get: function (component) { return component.getOwner(); },
        take: function (node, component) { node.addComponent(component); },
        placed: function (node, component) {
            return component.getOwner() === node && node.getComponent(component.getName()) === component;
        },
    },
    "a sprite batch node's sprite": {
        make: function () {
            var batch = this.next();
            var sprite = new qf.Sprite();
            sprite.initWithTexture(batch.getTexture());
            batch.addChild(sprite);
            return {level: batch, piece: sprite};
        },
        next: function () { var batch = new qf.SpriteBatchNode(); batch.initWithTexture(texture, 4); scene.addChild(batch); return batch; },
        get: function (sprite) { return sprite.getBatchNode(); },
        take: function (batch, sprite) { batch.addChild(sprite); },
        placed: function (batch, sprite) { return sprite.getBatchNode() === batch && sprite.getParent() === batch; },
    },
    "a particle batch node's system": {
        make: function () {
            var batch = this.next();
            var system = new qf.ParticleSystem();
            system.initWithTotalParticles(4);
            system.setTexture(texture);
            batch.addChild(system);
            return {level: batch, piece: system};
        },
        next: function () { var batch = new qf.ParticleBatchNode(); batch.initWithTexture(texture, 16); scene.addChild(batch); return batch; },
        get: function (system) { return system.getBatchNode(); },
        take: function (batch, system) { batch.addChild(system); },
        placed: function (batch, system) { return system.getBatchNode() === batch && system.getParent() === batch; },
    },
    "a scene's node": {
        make: function () { var level = this.next(); var node = new qf.Node(); level.addChild(node); return {level: level, piece: node}; },
        next: function () { var level = new qf.Scene(); level.init(); return level; },
        get: function (node) { return node.getScene(); },
        take: function (level, node) { level.addChild(node); },
        placed: function (level, node) { return node.getScene() === level && node.getParent() === level; },
    },
};
// One texture for every batch node and what it draws.
var texture = (function () { var batch = new qf.SpriteBatchNode(); batch.init(); return batch.getTexture(); })();
var made = [];
Object.keys(rows).forEach(function (row) {
    for (var i = 0; i < 16; ++i) {
        var entry = rows[row].make();
        entry.level.mark = row + ' ' + i;
        entry.level.removeFromParent();
        made.push({row: row, piece: entry.piece});
    }
});
// The game's next level: a piece without a parent joins it.
function buildNextLevel() {
    var result = {wrong: [], gone: 0};
    made.forEach(function (entry) {
        var row = rows[entry.row];
        var answer = row.get(entry.piece);
        if (answer === null) {
            ++result.gone;
            entry.next = row.next();
            row.take(entry.next, entry.piece);
            if (!row.placed(entry.next, entry.piece)) result.wrong.push(entry.row + ': not taken');
        } else if (answer.mark === undefined) {
            result.wrong.push(entry.row + ': another object');
        }
    });
    return result;
}
function lost() {
    return made.filter(function (entry) { return entry.next && !rows[entry.row].placed(entry.next, entry.piece); })
        .map(function (entry) { return entry.row; });
}
)");
    // What the making autoreleased is let go with the frame.
    runFrames(1);
    eval("collectFrom(17); var built = buildNextLevel();");
    EXPECT_EQ(json("built.wrong"), "[]");
    EXPECT_GT(eval("built.gone").toInt32(), 0) << "nothing was collected";
    runFrames(1);
    collectGarbage();
    runFrames(1);
    EXPECT_EQ(json("lost()"), "[]");
}

// However a listener was registered, and whatever held the dispatcher's script object, its
// callbacks and properties live as long as it stays registered.
TEST_F(ScriptObjectLifetimeTest, RegisteredListenersKeepTheirCallbacksThroughCollections)
{
    eval(kChurnHelpers);
    eval(R"(
var heard = [];
var holder = new qf.Node();
scene.addChild(holder);
function keyListener(name) {
    var k = qf.EventListenerKeyboard.create();
    k.label = name;
    k._onKeyPressed = function (code) { heard.push(this.label + ':' + code); };
    return k;
}
(function () {
    qf.eventManager.addListener(keyListener('manager'), 1);
    qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(keyListener('fixed'), 2);
    qf.Director.getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(keyListener('graph'), holder);
    var custom = qf.EventListenerCustom.create('ping', function () { heard.push('custom'); });
    qf.Director.getInstance().getEventDispatcher().addEventListenerWithFixedPriority(custom, 3);
})();
)");
    runFrames(2);
    for (int round = 0; round < 4; ++round) {
        eval("garbage(20000);");
        collectGarbage();
        runFrames(1);
    }
    auto* key = new EventKeyboard(static_cast<EventKeyboard::KeyCode>(124), true);
    director->getEventDispatcher()->dispatchEvent(key);
    key->release();
    EventCustom ping("ping");
    director->getEventDispatcher()->dispatchEvent(&ping);
    EXPECT_EQ(json("heard.slice().sort()"), "[\"custom\",\"fixed:124\",\"graph:124\",\"manager:124\"]");

    // Once removed, nothing holds the listeners any more: their script objects may go.
    eval("qf.Director.getInstance().getEventDispatcher().removeAllListeners(); heard = [];");
    collectGarbage();
    runFrames(1);
    key = new EventKeyboard(static_cast<EventKeyboard::KeyCode>(124), true);
    director->getEventDispatcher()->dispatchEvent(key);
    key->release();
    EXPECT_EQ(json("heard"), "[]");
}

// A node its action manager still keeps (taken out without cleanup, or never shown) comes back from
// its action's getTarget with its own script object, whatever way the action was run, once script
// dropped the node and collections came.
TEST_F(ScriptObjectLifetimeTest, AnActionsTargetKeepsItsScriptObjectWhileTheManagerKeepsIt)
{
    eval(kChurnHelpers);
    eval(R"(
var manager = director.getActionManager();
function longAction() { return qf.MoveBy.create(100, {x: 10, y: 0}); }
var runs = {
    "runAction, then taken out without cleanup": function (node, action) {
        scene.addChild(node); node.runAction(action); node.removeFromParent(false);
    },
    "runAction on a node never shown": function (node, action) { node.runAction(action); },
    "the manager's addAction, paused": function (node, action) { manager.addAction(action, node, true); },
    "runAction, taken out without cleanup once started": function (node, action) {
        scene.addChild(node); node.runAction(action); takenOutLater.push(node);
    },
};
var takenOutLater = [];
var actions = [];
Object.keys(runs).forEach(function (run) {
    for (var i = 0; i < 8; ++i) {
        (function () {
            var node = new qf.Sprite();
            node.note = run + ' ' + i;
            var action = longAction();
            runs[run](node, action);
            actions.push({run: run, note: run + ' ' + i, action: action});
        })();
    }
});
function wrongTargets() {
    return actions.filter(function (entry) {
        var target = entry.action.getTarget();
        return !target || target.note !== entry.note;
    }).map(function (entry) { var t = entry.action.getTarget(); return entry.note + (t ? " note " + t.note : " null"); });
}
)");
    runFrames(1);
    eval("takenOutLater.forEach(function (node) { node.removeFromParent(false); }); takenOutLater = [];");
    for (int round = 0; round < 4; ++round) {
        eval("garbage(20000);");
        collectGarbage();
        runFrames(1);
    }
    EXPECT_EQ(json("wrongTargets()"), "[]");
}

TEST_F(ScriptObjectLifetimeTest, ARunningActionKeepsWhatScriptsPutOnIt)
{
    eval(kChurnHelpers);
    eval(R"(
var mover = new qf.Sprite();
scene.addChild(mover);
(function () {
    var action = qf.MoveBy.create(100, {x: 10, y: 0});
    action.setTag(7);
    action.note = {text: 'kept'};
    mover.runAction(action);
    var sequence = new qf.Sequence();
    sequence.initWithTwoActions(qf.DelayTime.create(100), qf.FadeTo.create(1, 0));
    sequence.setTag(8);
    sequence.note = 'kept too';
    mover.runAction(sequence);
})();
)");
    for (int round = 0; round < 4; ++round) {
        eval("garbage(20000);");
        collectGarbage();
        runFrames(1);
    }
    EXPECT_EQ(json("[mover.getActionByTag(7).note, mover.getActionByTag(8).note]"), "[{\"text\":\"kept\"},\"kept too\"]");
}

// A node or action that an action stores for later keeps its script object, with what scripts put on
// it, for as long as the action holds it. The last row also replaces the forced target of a running
// action: the first one must outlive that.
TEST_F(ScriptObjectLifetimeTest, WhatAnActionStoresForLaterKeepsWhatScriptsPutOnIt)
{
    eval(kChurnHelpers);
    const StoredRow rows[] = {
        {"the forced target given at initialisation", "new qf.Sprite()",
         "var t = new qf.TargetedAction(); t.initWithTarget(kept, qf.DelayTime.create(100)); return t;",
         "held.getForcedTarget()"},
        {"a forced target set later", "new qf.Sprite()",
         "var t = new qf.TargetedAction(); t.initWithTarget(new qf.Node(), qf.DelayTime.create(100));"
         " t.setForcedTarget(kept); return t;",
         "held.getForcedTarget()"},
        {"the inner action of a repeat", "qf.DelayTime.create(2)",
         "var r = new qf.Repeat(); r.initWithAction(qf.DelayTime.create(1), 3); r.setInnerAction(kept); return r;",
         "held.getInnerAction()"},
        {"the inner action of a repeat forever", "qf.DelayTime.create(2)",
         "var r = new qf.RepeatForever(); r.initWithAction(qf.DelayTime.create(1)); r.setInnerAction(kept);"
         " return r;",
         "held.getInnerAction()"},
        {"the inner action of a speed", "qf.DelayTime.create(2)",
         "var s = new qf.Speed(); s.initWithAction(qf.DelayTime.create(1), 1); s.setInnerAction(kept); return s;",
         "held.getInnerAction()"},
        {"a forced target set while the action runs", "new qf.Sprite()",
         "var t = new qf.TargetedAction(); t.initWithTarget(new qf.Node(), qf.MoveBy.create(100, {x: 5, y: 0}));"
         " var runner = new qf.Node(); scene.addChild(runner); runner.runAction(t); t.setForcedTarget(kept);"
         " return t;",
         "held.getForcedTarget()"},
    };
    for (const StoredRow& row : rows) {
        expectStoredObjectsKeepTheirNotes(row);
    }
}

// The links the engine keeps without a reference, set from script to a node nothing else keeps: the
// node stays alive, with what scripts put on it, while the linking object can be reached (it was
// once freed at the next collection, and the link then read or moved freed memory).
TEST_F(ScriptObjectLifetimeTest, ANodeScriptLinksStaysAliveWhileTheLinkingObjectDoes)
{
    eval(kChurnHelpers);
    const StoredRow rows[] = {
        {"the target of a running action", "new qf.Sprite()",
         "var a = qf.MoveBy.create(100, {x: 5, y: 0}); var runner = new qf.Node(); scene.addChild(runner);"
         " runner.runAction(a); a.setTarget(kept); return a;",
         "held.getTarget()"},
        {"the target an action was started on by script", "new qf.Sprite()",
         "var a = qf.MoveBy.create(1, {x: 1, y: 0}); a.startWithTarget(kept); a.step(0.1); return a;",
         "(held.step(0.2), held.getTarget())"},
        {"an action's original target", "new qf.Sprite()",
         "var a = qf.DelayTime.create(1); a.setOriginalTarget(kept); return a;", "held.getOriginalTarget()"},
        {"a component's owner", "new qf.Sprite()", "var c = new qf.Component(); c.setOwner(kept); return c;",
         "held.getOwner()"},
        {"a node's parent", "new qf.Node()", "var n = new qf.Sprite(); n.setParent(kept); return n;",
         "(held.convertToWorldSpace({x: 1, y: 1}), held.getParent())"},
        {"a sprite's batch node", "new qf.SpriteBatchNode()",
         "var s = new qf.Sprite(); s.setBatchNode(kept); return s;", "held.getBatchNode()"},
        {"a particle system's batch node", "new qf.ParticleBatchNode()",
         "var p = qf.ParticleSystem.createWithTotalParticles(4); p.setBatchNode(kept); return p;",
         "held.getBatchNode()"},
    };
    for (const StoredRow& row : rows) {
        expectStoredObjectsKeepTheirNotes(row);
    }
}

// A node the game froze, sealed or made non-extensible keeps the children the engine ties to it.
TEST_F(ScriptObjectLifetimeTest, ANodeTheGameLockedKeepsItsChildren)
{
    eval(kChurnHelpers);
    const StoredRow rows[] = {
        {"a frozen parent", "new qf.Node()",
         "var p = new qf.Node(); scene.addChild(p); Object.freeze(p); p.addChild(kept); return p;",
         "held.getChildren()[0]"},
        {"a sealed parent", "new qf.Sprite()",
         "var p = new qf.Node(); scene.addChild(p); Object.seal(p); p.addChild(kept); return p;",
         "held.getChildren()[0]"},
        {"a non-extensible parent", "new qf.Node()",
         "var p = new qf.Node(); scene.addChild(p); Object.preventExtensions(p); p.addChild(kept); return p;",
         "held.getChildren()[0]"},
        {"a parent frozen after its child came", "new qf.Node()",
         "var p = new qf.Node(); scene.addChild(p); p.addChild(kept); Object.freeze(p); return p;",
         "held.getChildren()[0]"},
    };
    for (const StoredRow& row : rows) {
        expectStoredObjectsKeepTheirNotes(row);
    }
}

} // namespace
} // namespace qf::test
