// Node life-cycle steps overridden from script subclasses, and the fast position, anchor and size
// setters.

#include "bindings/BindingsFixture.h"

#include <string>

namespace qf::test {
namespace {

// Each test defines nodes in script, has enterScene put one on stage and run a frame, then
// compares the script state as JSON. The tests pair a node with a plain child, because the child's
// running flag shows whether the parent's native enter step went on to its children. The setter
// test needs no scene and works on a detached node.
class LifecycleHookTest : public BindingsTest {
protected:
    // Runs the scene of the node under test for a frame.
    void enterScene(const std::string& node)
    {
        // The argument is pasted in as script source, so it must name a variable that an earlier
        // eval has declared.
        eval("var scene = new qf.Scene(); scene.addChild(" + node + "); qf.Director.getInstance().runWithScene(scene);");
        runFrames(1);
    }
};

TEST_F(LifecycleHookTest, AnOverrideCallingTheBaseRunsTheNativeStepOnce)
{
    eval("var steps = []; var Hero = qf.Node.extend({ onEnter: function () { steps.push('override');"
         "  this._super(); steps.push('running ' + this.isRunning()); } });"
         "var hero = new Hero(); var child = new qf.Node(); hero.addChild(child);");
    enterScene("hero");
    // One 'override' entry means the native step did not call back into the override, and 'running
    // true' means _super had finished its work before returning.
    EXPECT_EQ(json("[steps, child.isRunning()]"), "[[\"override\",\"running true\"],true]");
}

TEST_F(LifecycleHookTest, AnOverrideWithoutTheBaseSkipsTheNativeStep)
{
    eval("var calls = 0; var Lazy = qf.Node.extend({ onEnter: function () { calls++; } });"
         "var lazy = new Lazy(); var child = new qf.Node(); lazy.addChild(child);");
    enterScene("lazy");
    // The count of 1 proves the override was reached, so the two false flags come from the missing
    // _super call and not from a scene that never started.
    EXPECT_EQ(json("[calls, lazy.isRunning(), child.isRunning()]"), "[1,false,false]");
}

TEST_F(LifecycleHookTest, ANodeWithoutOverridesRunsNatively)
{
    eval("var plain = new qf.Node(); var child = new qf.Node(); plain.addChild(child);");
    enterScene("plain");
    EXPECT_EQ(json("[plain.isRunning(), child.isRunning()]"), "[true,true]");
}

// Unlike an override that merely omits _super, one that throws still leaves the node running.
TEST_F(LifecycleHookTest, AThrowingOverrideIsReportedAndTheNativeStepRuns)
{
    eval("var Broken = qf.Node.extend({ onEnter: function () { throw new Error('boom'); } });"
         "var broken = new Broken();");
    // The scene must start inside the capture, as the error is reported during entry.
    const std::string text = output([&] { enterScene("broken"); });
    EXPECT_TRUE(contains(text, "boom")) << text;
    EXPECT_EQ(json("broken.isRunning()"), "true");
}

TEST_F(LifecycleHookTest, ExitAndCleanupReachScriptOverridesToo)
{
    eval("var steps = []; var Watcher = qf.Node.extend({"
         "  onExit: function () { steps.push('exit'); this._super(); },"
         "  onExitTransitionDidStart: function () { steps.push('exitStart'); this._super(); },"
         "  cleanup: function () { steps.push('cleanup'); this._super(); } });"
         "var watcher = new Watcher();");
    enterScene("watcher");
    eval("watcher.removeFromParent();");
    // The order is fixed: exitStart, then exit, then cleanup, all from the single removal.
    EXPECT_EQ(json("[steps, watcher.isRunning()]"), "[[\"exitStart\",\"exit\",\"cleanup\"],false]");
}

TEST_F(LifecycleHookTest, FastSettersTakeTwoNumbersOrARecord)
{
    eval("var node = new qf.Node(); node.setPosition(10, 20); var a = node.getPosition();"
         "node.setPosition({x: 10, y: 20}); var b = node.getPosition(); node.setPosition('a', 20);");
    // The string 'a' is stored as x = 0 without an error, while y still becomes 20.
    EXPECT_EQ(json("[a, b, node.getPosition()]"), "[{\"x\":10,\"y\":20},{\"x\":10,\"y\":20},{\"x\":0,\"y\":20}]");
    eval("node.setContentSize({width: 4, height: 5}); node.setAnchorPoint(1, 0);");
    EXPECT_EQ(json("[node.getContentSize(), node.getAnchorPoint()]"), "[{\"width\":4,\"height\":5},{\"x\":1,\"y\":0}]");
    // A record lacking y is rejected, not filled in with 0.
    const std::string bad = printed("node.setPosition({x: 1});");
    EXPECT_TRUE(contains(bad, "Function: Node_setPosition\nError processing arguments\n")) << bad;
    const std::string count = printed("node.setAnchorPoint(1, 2, 3);");
    EXPECT_TRUE(contains(count, "wrong number of arguments: 3, was expecting 2")) << count;
    // Borrowing the setter through call gives it a receiver that is not a node.
    const std::string foreign = printed("qf.Node.prototype.setPosition.call(new qf.Touch(), 1, 2);");
    EXPECT_TRUE(contains(foreign, "Node_setPosition : Invalid Native Object")) << foreign;
}

} // namespace
} // namespace qf::test
