// An engine object that keeps another for two reasons at once (a toggle's sub-item that is also its
// shown child, a clipping node's stencil that is also its child), or at two places for one reason (a
// multiplex's layer at two places, a program the shader cache keeps under two names), keeps its
// script object, with what scripts put on it, until the last reason or place goes; once it goes, the
// script object may be collected. Collections come from ordinary allocation, and are forced too.

#include "bindings/ChurnFixture.h"

#include <string>

namespace qf::test {
namespace {

class TiesByReasonTest : public ChurnTest {
protected:
    // Runs every row of the holders' table (below), with collections from ordinary allocation and,
    // when forced, forced ones.
    void expectKeptUntilTheLastGoes(bool forced);
};

// Each row: make() answers {holder, held} with held kept for two reasons; dropOne undoes one of them,
// read answers held through the holder's getter (or null when it has none), dropLast undoes the other.
const char* const kHolders = R"JS(
var rows = {
    "a toggle's sub-item that is its shown child, once the selection moves on": {
        make: function () {
            var toggle = new qf.MenuItemToggle(), on = new qf.MenuItem(), off = new qf.MenuItem();
            toggle.initWithItem(on);
            toggle.addSubItem(off);
            return {holder: toggle, held: on};
        },
        dropOne: function (toggle) { toggle.setSelectedIndex(1); },
        read: function (toggle) { return toggle.getSubItems()[0]; },
        dropLast: function (toggle) { toggle.setSubItems([toggle.getSubItems()[1]]); },
    },
    "a multiplex's layer that it shows, once it shows another": {
        make: function () {
            var multiplex = new qf.LayerMultiplex(), first = new qf.Layer(), second = new qf.Layer();
            multiplex.initWithArray([first, second]);
            return {holder: multiplex, held: first};
        },
        dropOne: function (multiplex) { multiplex.switchTo(1); },
        read: function () { return null; },
        dropLast: function (multiplex) { multiplex.switchTo(0); multiplex.switchToAndReleaseMe(1); },
    },
    "a clipping node's stencil that was its child too": {
        make: function () {
            var clipper = new qf.ClippingNode(), stencil = new qf.Node();
            clipper.setStencil(stencil);
            clipper.addChild(stencil);
            return {holder: clipper, held: stencil};
        },
        dropOne: function (clipper, stencil) { clipper.removeChild(stencil); },
        read: function (clipper) { return clipper.getStencil(); },
        dropLast: function (clipper) { clipper.setStencil(null); },
    },
    "a node's user object that was its child too": {
        make: function () {
            var node = new qf.Node(), user = new qf.Node();
            node.setUserObject(user);
            node.addChild(user);
            return {holder: node, held: user};
        },
        dropOne: function (node, user) { node.removeChild(user); },
        read: function () { return null; },
        dropLast: function (node) { node.setUserObject(null); },
    },
    "a node's user object set again": {
        make: function () {
            var node = new qf.Node(), user = new qf.Node();
            node.setUserObject(user);
            return {holder: node, held: user};
        },
        dropOne: function (node, user) { node.setUserObject(user); },
        read: function () { return null; },
        dropLast: function (node) { node.setUserObject(null); },
    },
    "a render texture's sprite, once taken out of its children": {
        make: function () {
            var texture = qf.RenderTexture.create(8, 8);
            return {holder: texture, held: texture.getSprite()};
        },
        dropOne: function (texture, sprite) { texture.removeChild(sprite); },
        read: function (texture) { return texture.getSprite(); },
        dropLast: function (texture) { texture.setSprite(null); },
    },
    "a multiplex's layer at two places, once the first is released": {
        make: function () {
            var multiplex = new qf.LayerMultiplex(), layer = new qf.Layer();
            multiplex.initWithArray([layer, new qf.Layer(), layer]);
            return {holder: multiplex, held: layer};
        },
        dropOne: function (multiplex) { multiplex.switchToAndReleaseMe(1); },
        read: function (multiplex) { multiplex.switchTo(2); return multiplex.getChildren()[0]; },
        dropLast: function (multiplex) { multiplex.switchToAndReleaseMe(1); },
    },
    "a program a shader cache keeps under two names, once one takes another program": {
        make: function () {
            var cache = new qf.ShaderCache(), program = new qf.GLProgram();
            cache.addProgram(program, 'first');
            cache.addProgram(program, 'second');
            return {holder: cache, held: program};
        },
        dropOne: function (cache) { cache.addProgram(new qf.GLProgram(), 'first'); },
        read: function (cache) { return cache.getProgram('second'); },
        dropLast: function (cache) { cache.addProgram(new qf.GLProgram(), 'second'); },
    },
    "a frame the frame cache keeps under two names, once one is removed": {
        make: function () {
            var names = {first: 'twice a ' + made, second: 'twice b ' + made++}, frame = new qf.SpriteFrame();
            frameCache.addSpriteFrame(frame, names.first);
            frameCache.addSpriteFrame(frame, names.second);
            return {holder: names, held: frame};
        },
        dropOne: function (names) { frameCache.removeSpriteFrameByName(names.first); },
        read: function (names) { return frameCache.getSpriteFrame(names.second); },
        dropLast: function (names) { frameCache.removeSpriteFrameByName(names.second); },
    },
    "a toggle's sub-item at two places, once one goes": {
        make: function () {
            var toggle = new qf.MenuItemToggle(), item = new qf.MenuItem();
            toggle.initWithItem(item);
            toggle.addSubItem(new qf.MenuItem());
            toggle.addSubItem(item);
            return {holder: toggle, held: item};
        },
        dropOne: function (toggle) { toggle.setSelectedIndex(1); toggle.setSubItems(toggle.getSubItems().slice(1)); },
        read: function (toggle) { return toggle.getSubItems()[1]; },
        dropLast: function (toggle) { toggle.setSubItems(toggle.getSubItems().slice(0, 1)); },
    },
    "a component added again under another name, once the first is removed": {
        make: function () {
            var node = new qf.Node(), component = new qf.Component();
            component.setName('first');
            node.addComponent(component);
            component.setName('second');
            node.addComponent(component);
            return {holder: node, held: component};
        },
        dropOne: function (node) { node.removeComponent('first'); },
        read: function (node) {
            var component = node.getComponent('second');
            return component && component.getOwner() === node ? component : {};
        },
        dropLast: function (node) { node.removeComponent('second'); },
    },
    "a map info's layer in its layers and its children, once taken out of its layers": {
        make: function () {
            var info = new qf.TMXMapInfo(), layer = new qf.TMXLayerInfo();
            info.setLayers([layer]);
            info.setAllChildren([layer]);
            return {holder: info, held: layer};
        },
        dropOne: function (info) { info.setLayers([]); },
        read: function (info) { return info.getAllChildren()[0]; },
        dropLast: function (info) { info.setAllChildren([]); },
    },
    "a touch event's touch at two places, once one goes": {
        make: function () {
            var event = new qf.EventTouch(), touch = new qf.Touch();
            event.setTouches([touch, touch]);
            return {holder: event, held: touch};
        },
        dropOne: function (event, touch) { event.setTouches([touch]); },
        read: function (event) { return event.getTouches()[0]; },
        dropLast: function (event) { event.setTouches([]); },
    },
    "a child that the game tied to its parent itself": {
        make: function () {
            var parent = new qf.Node(), child = new qf.Node();
            parent.addChild(child);
            jsb.registerNativeRef(parent, child);
            return {holder: parent, held: child};
        },
        dropOne: function (parent, child) { parent.removeChild(child); },
        read: function () { return null; },
        dropLast: function (parent, child) { jsb.unregisterNativeRef(parent, child); },
    },
};
var frameCache = qf.SpriteFrameCache.getInstance(), made = 0;
var holders, refs;
function makeAll(row) {
    holders = []; refs = [];
    for (var i = 0; i < 10; ++i) {
        (function (i) {
            var made = rows[row].make();
            made.held.note = {index: i};
            refs.push(new WeakRef(made.held));
            holders.push(made.holder);
        })(i);
    }
}
function each(row, step) {
    holders.forEach(function (holder, i) { rows[row][step](holder, refs[i].deref()); });
}
function alive() { return refs.filter(function (ref) { return ref.deref() !== undefined; }).length; }
function notesRead(row) {
    return holders.filter(function (holder, i) {
        var held = rows[row].read(holder);
        return held === null || (held.note && held.note.index === i);
    }).length;
}
)JS";

void TiesByReasonTest::expectKeptUntilTheLastGoes(bool forced)
{
    eval(kHolders);
    const int count = std::stoi(json("Object.keys(rows).length"));
    for (int index = 0; index < count; ++index) {
        const std::string row = json("Object.keys(rows)[" + std::to_string(index) + "]");
        SCOPED_TRACE(row);
        eval("var row = " + row + "; makeAll(row); each(row, 'dropOne');");
        churn(forced);
        EXPECT_EQ(json("alive()"), "10");
        EXPECT_EQ(json("notesRead(row)"), "10");
        eval("each(row, 'dropLast');");
        // Let go, they are collected (without forced collections, once the collector gets to them);
        // it may still find a stray reference to one of them in the machine's own code or registers,
        // which is no tie (a tie would keep all ten).
        for (int round = 0; round < (forced ? 1 : 6) && (round == 0 || std::stoi(json("alive()")) > 1); ++round) {
            churn(forced);
        }
        EXPECT_LE(std::stoi(json("alive()")), 1);
        eval("holders = null; refs = null;");
    }
}

TEST_F(TiesByReasonTest, WhatIsKeptForTwoReasonsLivesUntilTheLastGoes)
{
    expectKeptUntilTheLastGoes(true);
}

TEST_F(TiesByReasonTest, WhatIsKeptForTwoReasonsLivesUntilTheLastGoesWithOrdinaryAllocation)
{
    expectKeptUntilTheLastGoes(false);
}

// A scene the director's stack holds at two places keeps its script object when the upper one is
// popped, and runs again with what script put on it.
TEST_F(TiesByReasonTest, AScenePushedTwiceKeepsItsScriptObjectOnceOnePlaceIsPopped)
{
    eval("var pushed = new qf.Scene(); pushed.note = 'kept'; var pushedRef = new WeakRef(pushed);"
         "director.pushScene(pushed);");
    runFrames(1);
    eval("director.pushScene(new qf.Scene());");
    runFrames(1);
    eval("director.pushScene(pushed); pushed = null;");
    runFrames(1);
    eval("director.popScene();");
    churn();
    EXPECT_EQ(json("pushedRef.deref() !== undefined"), "true");
    eval("director.popScene();");
    runFrames(1);
    EXPECT_EQ(json("director.getRunningScene().note"), "\"kept\"");
}

// The toggle made the natural way, its items in no variable: its callback reads each selection's
// own value, and what scripts put on the items stays, whichever item is shown.
TEST_F(TiesByReasonTest, AToggleMadeTheNaturalWayKeepsItsItems)
{
    eval(R"(
var heard = [];
var toggle = (function () {
    var made = new qf.MenuItemToggle();
    var on = new qf.MenuItem(); on.value = 'on';
    var off = new qf.MenuItem(); off.value = 'off';
    made.initWithItem(on);
    made.addSubItem(off);
    made.setCallback(function (sender) { heard.push(sender.getSelectedItem().value); });
    return made;
})();
var menu = new qf.Menu(); menu.initWithArray([toggle]); scene.addChild(menu);
)");
    for (int press = 0; press < 4; ++press) {
        eval("toggle.activate();");
        churn();
    }
    EXPECT_EQ(json("heard"), "[\"off\",\"on\",\"off\",\"on\"]");
    EXPECT_EQ(json("toggle.getSubItems().map(function (item) { return item.value; })"), "[\"on\",\"off\"]");
}

// A repeating action on a sub-item fires again once the item is shown again.
TEST_F(TiesByReasonTest, ASubItemsRepeatingActionRunsAgainOnceItIsReselected)
{
    eval(R"(
var ticks = 0;
var toggle = (function () {
    var made = new qf.MenuItemToggle();
    var on = new qf.MenuItem(), off = new qf.MenuItem();
    made.initWithItem(on);
    made.addSubItem(off);
    var tick = new qf.Sequence();
    tick.initWithTwoActions(qf.DelayTime.create(0.01), qf.CallFunc.create(function () { ++ticks; }));
    var forever = new qf.RepeatForever();
    forever.initWithAction(tick);
    on.runAction(forever);
    return made;
})();
scene.addChild(toggle);
)");
    eval("toggle.setSelectedIndex(1);");
    churn();
    eval("toggle.setSelectedIndex(0); ticks = 0;");
    churn();
    runFrames(10);
    EXPECT_GT(std::stoi(json("ticks")), 0);
}

} // namespace
} // namespace qf::test
