// Script objects of engine objects under the collector's pressure: a script object the collector has
// condemned is never handed out again (the script then writes into freed memory), and listeners and
// actions the engine still uses keep their script objects with everything scripts put on them.
// The JIT stays on; the script allocates enough for the collector to run on its own between the
// forced collections.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

using ScriptObjectLifetimeTest = BindingsTest;

// Allocation that makes the collector run by itself: its sweeps are lazy, so condemned objects wait
// for their finalizers while the script goes on.
const char* const kChurnHelpers = R"(
var director = qf.Director.getInstance();
var scene = new qf.Scene();
director.runWithScene(scene);
function garbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) {
        junk.push({index: i, text: 'garbage ' + i, list: [i, i + 1]});
    }
    return junk.length;
}
)";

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

} // namespace
} // namespace qf::test
