// The edit box's script delegate under the collector's pressure, the JIT on: a dialog layer that owns
// a box and is its delegate (the usual pattern) is freed with its scene, and the delegate of the box
// on screen keeps hearing the box through forced collections. For a stress run:
// ui_tests --gtest_filter='EditBoxDelegateLifetime*' --gtest_repeat=50

#include "EditBoxFixture.h"

#include <string>

namespace qf::test {
namespace {

// A child that counts how many boxes are still alive: it goes with the box it was added to.
class BoxCounter : public Node {
public:
    static BoxCounter* create()
    {
        auto* counter = new BoxCounter();
        counter->autorelease();
        return counter;
    }
    ~BoxCounter() override { --alive; }
    static int alive;

private:
    BoxCounter() { ++alive; }
};

int BoxCounter::alive = 0;

// Each call replaces the running scene with one holding a dialog layer that owns a box and is its
// delegate, and answers the box. Only the scene graph holds the dialogs; what the latest hears goes
// to "heard". The script allocates enough for the collector to run on its own between the forced
// collections.
const char* const kDialogs = R"(
var director = qf.Director.getInstance();
var heard = [];
function garbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) {
        junk.push({index: i, text: 'garbage ' + i, list: [i, i + 1]});
    }
    return junk.length;
}
function showDialog(background) {
    var scene = new qf.Scene();
    scene.init();
    var layer = new qf.Layer();
    layer.editBoxTextChanged = function (b, text) { heard.push(text + (b === this.box ? '' : ' from another box')); };
    layer.box = qfui.EditBox.create({width: 200, height: 40}, background);
    layer.box.setInputMode(6);
    layer.box.setAnchorPoint({x: 0, y: 0});
    layer.box.setPosition(100, 100);
    layer.box.setDelegate(layer);
    layer.addChild(layer.box);
    scene.addChild(layer);
    director.replaceScene(scene);
    garbage(2000);
    return layer.box;
}
)";

using EditBoxDelegateLifetimeTest = EditBoxTest;

TEST_F(EditBoxDelegateLifetimeTest, ADialogThatIsItsBoxsDelegateIsFreedWithItsSceneAndTheShownOneKeepsHearing)
{
    eval(kDialogs);
    BoxCounter::alive = 0;
    constexpr int kReplacements = 20;
    for (int round = 0; round <= kReplacements; ++round) {
        ui::EditBox* shown = nullptr;
        ASSERT_TRUE(seval_to_native_ptr(eval("showDialog('" + background + "')"), &shown));
        shown->addChild(BoxCounter::create());
        runFrames(2);
        collectGarbage();
    }
    for (int round = 0; round < 3; ++round) {
        eval("garbage(20000);");
        collectGarbage();
        runFrames(1);
    }
    // The shown dialog, and at most the one its scene replaced while a frame still held it.
    EXPECT_LE(BoxCounter::alive, 2) << "of " << kReplacements + 1 << " boxes";

    tap();
    type("x");
    eval("garbage(20000);");
    collectGarbage();
    runFrames(1);
    type("y");
    EXPECT_EQ(json("heard"), R"(["x","xy"])");
}

} // namespace
} // namespace qf::test
