// Every getter that hands back an engine object its holder links to without owning it, and what
// each link is (the survey's "link" column): "weak", the holder answers null once the object is
// destroyed; "kept", the holder keeps the object alive while it links to it. The holder is kept in
// script, the linked object goes each ordinary way (removed with and without cleanup, its scene
// replaced, dropped without ever being shown, a pool's container destroyed), frames run while the
// game makes and drops nodes and touches of its own, and then the getter is called and its answer
// used: an answer must be null or the very object linked (marked by the row), never a freed object
// or another one that took its memory. A link left bare fails its row. Under collections every frame
// (forceGC() and JavaScriptCore collecting every few allocations), and with ordinary allocation.

#include "bindings/GameShellFixture.h"

#include <string>

namespace qf::test {
namespace {

const char* const kHelpers = R"JS(
var director = qf.Director.getInstance();
function madeSprite() { var sprite = new qf.Sprite(); sprite.init(); return sprite; }
var dispatcher = director.getEventDispatcher();
function running() { return director.getRunningScene(); }
// What the game does every frame: 20 nodes made and dropped (half shown for a frame), touches of
// its own, and the custom events rows send.
var shown = [];
var customEvents = [];
function churn() {
    shown.forEach(function (node) { node.removeFromParent(); });
    shown = [];
    for (var i = 0; i < 20; ++i) {
        var node = i % 2 ? madeSprite() : new qf.Node();
        node.setPosition(i, i);
        if (i % 2) { running().addChild(node); shown.push(node); }
    }
    for (var k = 0; k < 4; ++k) new qf.Touch();
    customEvents.forEach(function (event) { dispatcher.dispatchEvent(event); });
}
function touchListener(onTouchBegan) {
    return qf.EventListener.create({event: qf.EventListener.TOUCH_ONE_BY_ONE, onTouchBegan: onTouchBegan});
}
)JS";

// Each row: link ("weak" or "kept"), make() answering {holder, linked}, the ways linked goes (lists
// of steps, each given what make() answered), get(holder) answering the getter's results, and
// optionally use(result) (the result used as a game would), after(holder) (the holder used once its
// link went), strict (the answer must be null: a link that holds only during a call) and check(results)
// for a kept link (true when right).
const char* const kRows = R"JS(
function show(node) { running().addChild(node); }
function showInPushedScene(node) { var game = new qf.Scene(); game.addChild(node); director.pushScene(game); }
var nodeWays = {
    'removed with cleanup': [function (made) { show(made.linked); }, function (made) { made.linked.removeFromParent(true); }],
    'removed without cleanup': [function (made) { show(made.linked); },
        function (made) { made.linked.removeFromParent(false); }],
    'its scene replaced': [function (made) { showInPushedScene(made.linked); },
        function () { director.replaceScene(new qf.Scene()); }],
    'dropped unshown': [],
};
function usePosition(node) { node.getPosition(); node.setVisible(true); }
function ranOn(node, action) { node.runAction(action); return {holder: action, linked: node}; }
function holderShown(made) { show(made.holder); return made; }
var rows = {
    "action's target": {
        link: 'weak', ways: nodeWays,
        make: function () { return ranOn(madeSprite(), qf.MoveBy.create(1000, {x: 1, y: 0})); },
        get: function (action) { return [action.getTarget(), action.getOriginalTarget()]; },
        use: usePosition,
    },
    "a sequence's inner action's target": {
        link: 'weak', ways: nodeWays,
        make: function () {
            var inner = qf.MoveBy.create(1000, {x: 1, y: 0});
            var sequence = new qf.Sequence();
            sequence.init([inner, qf.DelayTime.create(1)]);
            var made = ranOn(madeSprite(), sequence);
            made.holder = inner;
            return made;
        },
        get: function (action) { return [action.getTarget(), action.getOriginalTarget()]; },
        use: usePosition,
    },
    "kept touch event's current target": {
        link: 'weak', ways: nodeWays, strict: true,
        make: function () {
            var kept = {};
            var node = madeSprite();
            qf.eventManager.addListener(touchListener(function (touch, event) { kept.event = event; return false; }), node);
            return {holder: kept, linked: node};
        },
        get: function (kept) { return [kept.event ? kept.event.getCurrentTarget() : null]; },
    },
    "reused custom event's current target": {
        link: 'weak', ways: nodeWays, strict: true,
        make: function () {
            var event = new qf.EventCustom('weak links');
            customEvents.push(event);
            var node = madeSprite();
            dispatcher.addEventListenerWithSceneGraphPriority(qf.EventListenerCustom.create('weak links', function () {}), node);
            return {holder: event, linked: node};
        },
        get: function (event) { return [event.getCurrentTarget()]; },
    },
    "kept touch event's touches": {
        link: 'kept', ways: {'the tap ended': []},
        make: function () {
            var kept = {};
            var node = new qf.Node();
            show(node);
            qf.eventManager.addListener(touchListener(function (touch, event) { kept.event = event; return false; }), node);
            return {holder: kept, linked: node};
        },
        get: function (kept) { return kept.event ? kept.event.getTouches() : []; },
        check: function (touches) {
            return touches.length > 0 && touches.every(function (touch) {
                var at = touch instanceof qf.Touch && touch.getLocation();
                return at && Math.abs(at.x - 240) < 0.01 && Math.abs(at.y - 160) < 0.01;
            });
        },
    },
    "pooled effect's particle batch node": {
        link: 'weak',
        ways: Object.assign({"the pool's container dropped": []}, nodeWays),
        make: function () {
            var batch = qf.ParticleBatchNode.create(dir + 'tile.png');
            var effect = qf.ParticleSystem.createWithTotalParticles(4);
            batch.addChild(effect);
            return {holder: effect, linked: batch};
        },
        get: function (effect) { return [effect.getBatchNode()]; },
        use: function (batch) { batch.getTexture(); },
        after: function (effect) {
            effect.removeFromParent(false);
            show(effect);
            effect.resetSystem();
        },
    },
    "LabelTTF's render label": {
        link: 'weak',
        ways: {
            'removed with cleanup': [function (made) { made.linked.removeFromParent(true); }],
            'removed without cleanup': [function (made) { made.linked.removeFromParent(false); }],
            'all children removed': [function (made) { made.holder.removeAllChildren(); }],
        },
        make: function () { var label = new qf.LabelTTF(); return holderShown({holder: label, linked: label.getRenderLabel()}); },
        get: function (label) { return [label.getRenderLabel()]; },
        use: function (label) { label.getString(); },
    },
    "edit box's background sprite": {
        link: 'weak',
        ways: {
            'all protected children removed': [function (made) { made.holder.removeAllProtectedChildren(); }],
            'removed without cleanup': [function (made) { made.holder.removeAllProtectedChildrenWithCleanup(false); }],
        },
        make: function () {
            var box = qfui.EditBox.create({width: 100, height: 30}, new qfui.Scale9Sprite());
            return holderShown({holder: box, linked: box.getBackgroundSprite()});
        },
        get: function (box) { return [box.getBackgroundSprite()]; },
        use: function (sprite) { sprite.getContentSize(); },
        after: function (box) { box.setContentSize({width: 120, height: 40}); },
    },
    // Links that were sound before the others were mended.
    "program state's node binding": {
        link: 'weak', ways: nodeWays,
        make: function () {
            var sprite = madeSprite();
            sprite.setGLProgramState(qf.GLProgramState.getOrCreateWithGLProgramName('ShaderPositionTextureColor').clone());
            return {holder: sprite.getGLProgramState(), linked: sprite};
        },
        get: function (state) { return [state.getNodeBinding()]; },
        use: usePosition,
    },
    "node's parent": {
        link: 'weak', ways: nodeWays,
        make: function () { var parent = new qf.Node(); var child = new qf.Node(); parent.addChild(child);
            return {holder: child, linked: parent}; },
        get: function (child) { return [child.getParent()]; },
        use: usePosition,
    },
    "component's owner": {
        link: 'weak', ways: nodeWays,
        make: function () { var node = new qf.Node(); var component = new qf.Component(); node.addComponent(component);
            return {holder: component, linked: node}; },
        get: function (component) { return [component.getOwner()]; },
        use: usePosition,
    },
    "sprite's batch node": {
        link: 'weak', ways: nodeWays,
        make: function () {
            var batch = qf.SpriteBatchNode.create(dir + 'tile.png');
            var sprite = madeSprite();
            sprite.initWithTexture(batch.getTexture());
            batch.addChild(sprite);
            return {holder: sprite, linked: batch};
        },
        get: function (sprite) { return [sprite.getBatchNode()]; },
        use: usePosition,
    },
};

var cases = [];
Object.keys(rows).forEach(function (row) {
    Object.keys(rows[row].ways).forEach(function (way) { cases.push({row: row, way: way, name: row + ', ' + way}); });
});
function setUpAll() {
    cases.forEach(function (entry) {
        entry.made = rows[entry.row].make();
        entry.made.linked.mark = entry.name;
    });
}
function stepCount() {
    return Math.max.apply(null, cases.map(function (entry) { return rows[entry.row].ways[entry.way].length; }));
}
function stepAll(index) {
    cases.forEach(function (entry) {
        var steps = rows[entry.row].ways[entry.way];
        if (index < steps.length) steps[index](entry.made);
    });
}
// Script keeps the holders only.
function dropLinked() { cases.forEach(function (entry) { entry.made.linked = null; }); }
function useHolders() {
    cases.forEach(function (entry) { var after = rows[entry.row].after; if (after) after(entry.made.holder); });
}
// The cases whose getters answered wrong, with what they answered.
function wrongAnswers() {
    var wrong = [];
    cases.forEach(function (entry) {
        var row = rows[entry.row];
        var results = row.get(entry.made.holder);
        if (row.link === 'kept') {
            if (!row.check(results)) wrong.push(entry.name + ': ' + JSON.stringify(results));
            return;
        }
        results.forEach(function (result, index) {
            if (result === null) return;
            if (row.strict || result.mark !== entry.name) {
                wrong.push(entry.name + ' (' + index + '): ' + (result.mark || Object.prototype.toString.call(result)));
                return;
            }
            if (row.use) row.use(result);
        });
    });
    return wrong;
}
)JS";

class WeakLinksFixture : public GameShellTest {
protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        eval(kHelpers);
        eval(kRows);
    }

    // Frames while the game makes and drops nodes, each after a collection when collected.
    void frames(int count, bool collected)
    {
        for (int index = 0; index < count; ++index) {
            eval("churn();");
            if (collected) {
                collectedFrame(_frame++);
            } else {
                runFrames(1);
                tap();
            }
        }
    }

    void expectEveryLinkAnswersItsObjectOrNull(bool collected)
    {
        eval("setUpAll();");
        frames(2, collected);
        const int steps = eval("stepCount()").toInt32();
        for (int step = 0; step < steps; ++step) {
            eval("stepAll(" + std::to_string(step) + ");");
            frames(2, collected);
        }
        eval("dropLinked();");
        frames(8, collected);
        EXPECT_EQ(json("wrongAnswers()"), "[]");
        // The holders go on working once their links went.
        eval("useHolders();");
        frames(4, collected);
        EXPECT_EQ(json("wrongAnswers()"), "[]");
    }

private:
    int _frame = 0;
};

class WeakLinksUnderCollections : public WeakLinksFixture {};
class WeakLinks : public WeakLinksFixture {};

TEST_F(WeakLinksUnderCollections, EveryLinkAnswersItsObjectOrNullWhicheverWayTheObjectGoes)
{
    expectEveryLinkAnswersItsObjectOrNull(true);
}

TEST_F(WeakLinks, EveryLinkAnswersItsObjectOrNullWithOrdinaryAllocation)
{
    expectEveryLinkAnswersItsObjectOrNull(false);
}

} // namespace
} // namespace qf::test
