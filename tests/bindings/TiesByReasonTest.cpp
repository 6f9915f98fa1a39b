// An engine object that keeps another for two reasons at once (a toggle's sub-item that is also its
// shown child, a clipping node's stencil that is also its child) keeps its script object, with what
// scripts put on it, until the last reason goes; once it goes, the script object may be collected.
// Collections are forced and come from ordinary allocation too.

#include "bindings/ChurnFixture.h"

#include <string>

namespace qf::test {
namespace {

class TiesByReasonTest : public ChurnTest {};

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

TEST_F(TiesByReasonTest, WhatIsKeptForTwoReasonsLivesUntilTheLastGoes)
{
    eval(kHolders);
    const int count = std::stoi(json("Object.keys(rows).length"));
    for (int index = 0; index < count; ++index) {
        const std::string row = json("Object.keys(rows)[" + std::to_string(index) + "]");
        SCOPED_TRACE(row);
        eval("var row = " + row + "; makeAll(row); each(row, 'dropOne');");
        churn();
        EXPECT_EQ(json("alive()"), "10");
        EXPECT_EQ(json("notesRead(row)"), "10");
        eval("each(row, 'dropLast');");
        churn();
        // Let go, they are collected; the collector may still find a stray reference to one of them
        // in the machine's own code or registers, which is no tie (a tie would keep all ten).
        EXPECT_LE(std::stoi(json("alive()")), 1);
        eval("holders = null; refs = null;");
    }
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
