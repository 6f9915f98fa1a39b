// Actions written in script (qf.BaseJSAction.extend) run by the action manager.

#include "bindings/ActionFixture.h"

#include "scripting/js-bindings/manual/BaseJSAction.h"
#include "scripting/script-engine/NativeConversions.h"

#include <string>

namespace qf::test {
namespace {

using ScriptActionTest = ActionBindingsTest;

// Runs actions subclassed from qf.BaseJSAction in script and checks how the native action manager
// and the native Action methods deal with what their step, isDone, clone and reverse do. The tests
// set up through eval, advance the engine with frames(count, dt) and compare script state read
// back through json. Several share kCounter, which must be evaluated in the test before Counter is
// named. Its step puts the target at x = steps, so progress shows on the node even when script
// holds no reference to the action. Its isDone hands back the `done` argument itself, so a test
// can choose a value that is not a boolean.
const char* const kCounter =
    "var Counter = qf.BaseJSAction.extend({"
    "  ctor: function (limit, done) { this._super(); this.limit = limit; this.done = done; this.steps = 0;"
    "    this.total = 0; },"
    "  step: function (dt) { this.steps++; this.total += dt; this.getTarget().setPositionX(this.steps); },"
    "  update: function (t) {},"
    "  isDone: function () { return this.steps >= this.limit ? this.done : false; },"
    "  clone: function () { return new Counter(this.limit, this.done); },"
    "  reverse: function () { return {}; }"
    "});";

TEST_F(ScriptActionTest, AScriptActionRunsUntilItsIsDoneSaysTrue)
{
    eval(kCounter);
    eval("var action = new Counter(3, true); node.runAction(action);");
    EXPECT_EQ(json("[action instanceof qf.Action, node.getNumberOfRunningActions(), action.getTarget() === node]"),
              "[true,1,true]");
    frames(2, 0.25f);
    EXPECT_EQ(json("[action.steps, node.getNumberOfRunningActions()]"), "[2,1]");
    // The third step reaches the limit and the manager drops the action, so the fourth frame steps
    // nothing: total is 3 * 0.25 = 0.75.
    frames(2, 0.25f);
    EXPECT_EQ(json("[action.steps, action.total, node.getNumberOfRunningActions(), node.getPositionX()]"),
              "[3,0.75,0,3]");
}

TEST_F(ScriptActionTest, ARunningScriptActionOutlivesACollection)
{
    eval(kCounter);
    // No script variable holds the action. Reaching x = 3 across two collections shows that its
    // step count and methods survived with it.
    eval("node.runAction(new Counter(3, true));");
    collectGarbage();
    frames(2, 0.1f);
    collectGarbage();
    frames(2, 0.1f);
    EXPECT_EQ(json("[node.getPositionX(), node.getNumberOfRunningActions()]"), "[3,0]");
}

TEST_F(ScriptActionTest, AMethodReachingTheNativeOneOfItsNameGetsTheBase)
{
    // Were the native step or isDone to call back into the script override, these methods would
    // recurse without end. The base isDone gives false, so n decides.
    eval("var Super = qf.BaseJSAction.extend({ step: function (dt) { qf.Action.prototype.step.call(this, dt); this.n = 1; },"
         " isDone: function () { return qf.Action.prototype.isDone.call(this) || this.n === 1; } });"
         "var bare = new qf.BaseJSAction(); var sup = new Super();");
    EXPECT_EQ(json("[bare.isDone(), bare.step(0.1), sup.step(0.1), sup.n, sup.isDone()]"), "[false,null,null,1,true]");
}

TEST_F(ScriptActionTest, OnlyTheBooleanTrueEndsIt)
{
    eval(kCounter);
    // From the first step on, isDone returns the number 1, which is truthy but not true, so all
    // four frames step the action.
    eval("var action = new Counter(1, 1); node.runAction(action);");
    frames(4, 0.1f);
    EXPECT_EQ(json("[action.steps, node.getNumberOfRunningActions()]"), "[4,1]");
}

TEST_F(ScriptActionTest, CloneGivesTheReturnedScriptActionAndAPlainObjectGivesNull)
{
    eval(kCounter);
    // The bound clone and reverse go through the native action, which asks the script.
    eval("var action = new Counter(2, true); var copy = qf.Action.prototype.clone.call(action);");
    // Counter's reverse returns a plain object with no native action behind it, hence null.
    EXPECT_EQ(json("[copy instanceof Counter, copy !== action, copy.limit, qf.Action.prototype.reverse.call(action)]"),
              "[true,true,2,null]");
}

TEST_F(ScriptActionTest, AThrowingStepIsReportedEveryFrameAndTheManagerGoesOn)
{
    // The counter goes up before the throw, so calls 1 to 3 fail and the fourth finishes the
    // action.
    eval("var Broken = qf.BaseJSAction.extend({ frames: 0,"
         "  step: function () { this.frames++; if (this.frames < 4) { throw new Error('step broke ' + this.frames); } },"
         "  isDone: function () { return this.frames >= 4; } });"
         "var broken = new Broken(); node.runAction(broken); node.runAction(qf.MoveBy.create(1, {x: 100, y: 0}));"
         "var Rude = qf.BaseJSAction.extend({ isDone: function () { throw new Error('isDone broke'); } });"
         "var other = new qf.Node(); scene.addChild(other); other.runAction(new Rude());");
    const std::string out = output([this] {
        // The zero frame is the first for each action; the next four add up to the full second
        // MoveBy needs to reach x = 100.
        frame(0);
        frames(4, 0.25f);
    });
    EXPECT_TRUE(contains(out, "step broke 1")) << out;
    EXPECT_TRUE(contains(out, "step broke 3")) << out;
    EXPECT_TRUE(contains(out, "isDone broke")) << out;
    // Broken ends on its fourth step, so the fifth frame leaves frames at 4. A throwing isDone
    // counts as not done, so Rude still runs.
    EXPECT_EQ(json("[broken.frames, node.getNumberOfRunningActions(), Math.round(node.getPositionX()),"
                   " other.getNumberOfRunningActions()]"),
              "[4,0,100,1]");
    eval("other.stopAllActions();");
    EXPECT_EQ(json("other.getNumberOfRunningActions()"), "0");
}

TEST_F(ScriptActionTest, AScriptActionWithoutMethodsNeverEnds)
{
    eval("var bare = new qf.BaseJSAction(); node.runAction(bare);");
    frames(3, 0.1f);
    EXPECT_EQ(json("[node.getNumberOfRunningActions(), bare.clone(), bare.reverse(), bare.isDone()]"),
              "[1,null,null,false]");
}

TEST_F(ScriptActionTest, AStepThatStopsItsOwnActionLeavesTheManagerWhole)
{
    // The step removes its own action while the manager is stepping it, then adds another to the
    // same target.
    eval("var Quitter = qf.BaseJSAction.extend({ step: function () { this.getTarget().stopAllActions();"
         "  this.getTarget().runAction(qf.MoveBy.create(0.5, {x: 10, y: 0})); }, isDone: function () { return false; } });"
         "node.runAction(new Quitter());");
    frame(0);
    frames(4, 0.25f);
    EXPECT_EQ(json("[node.getNumberOfRunningActions(), Math.round(node.getPositionX())]"), "[0,10]");
}

TEST_F(ScriptActionTest, ItsDescriptionCarriesTheTag)
{
    eval("var described = new qf.BaseJSAction(); described.setTag(12);");
    BaseJSAction* action = nullptr;
    ASSERT_TRUE(seval_to_native_ptr(eval("described"), &action) && action);
    EXPECT_EQ(action->description(), "<BaseJSAction | Tag = 12");
}

// Objects of the classes the script cannot construct give their native action back when they are
// collected, like every other action.
TEST_F(ScriptActionTest, CollectedScriptObjectsGiveTheirActionsBack)
{
    for (const char* made : {"qf.EaseRateAction.create(qf.DelayTime.create(1), 2)", "qf.Show.create()",
                             "new qf.BaseJSAction()", "qf.CatmullRomTo.create(1, [{x: 1, y: 1}])"}) {
        Action* action = nullptr;
        ASSERT_TRUE(seval_to_native_ptr(eval(std::string("var dropped = ") + made + "; dropped"), &action) && action)
            << made;
        // This reference keeps the action readable after its script object is collected; a final
        // count of 1 means that no other owner is left.
        action->retain();
        eval("dropped = null;");
        collectGarbage();
        runFrames(1);
        EXPECT_EQ(action->getReferenceCount(), 1u) << made;
        action->release();
    }
}

} // namespace
} // namespace qf::test
