// The action classes from script: running compositions over frames, creation against
// initialisation, refused counts, overload messages, the base classes and the action manager.

#include "bindings/ActionFixture.h"

#include <string>

namespace qf::test {
namespace {

using ActionBindingTest = ActionBindingsTest;

// The durations add up to 1 + 1 + 0 + 0 = 2 seconds, because placing and hiding take no time.
// Frames of half a second therefore stop halfway through the move, at its end, halfway through the
// fade and at the end of the whole sequence.
TEST_F(ActionBindingTest, ASequenceMovesFadesPlacesAndHidesStepByStep)
{
    eval("var seq = new qf.Sequence(); seq.init([qf.MoveBy.create(1, {x: 100, y: 0}), qf.FadeTo.create(1, 0),"
         " qf.Place.create({x: 5, y: 5}), qf.Hide.create()]); node.runAction(seq);");
    EXPECT_EQ(json("seq.getDuration()"), "2");
    frame(0); // the first tick starts the clock
    const char* state = "[Math.round(node.getPositionX()), node.getPositionY(), node.getOpacity(), node.isVisible()]";
    frame(0.5f);
    EXPECT_EQ(json(state), "[50,0,255,true]");
    frame(0.5f);
    EXPECT_EQ(json(state), "[100,0,255,true]");
    frame(0.5f);
    // Halfway from 255 to 0 is 127.5, so the check allows for rounding either way instead of
    // pinning one integer.
    const int opacity = eval("node.getOpacity()").toInt32();
    EXPECT_NEAR(opacity, 127, 2);
    EXPECT_EQ(json("[Math.round(node.getPositionX()), node.isVisible()]"), "[100,true]");
    // The frame that finishes the fade also runs both instant actions, so opacity 0, the new
    // position and the hidden state appear together. The finished sequence has left the node by
    // then, which gives the count of 0.
    frame(0.5f);
    EXPECT_EQ(json(state), "[5,5,0,false]");
    EXPECT_EQ(json("[seq.isDone(), node.getNumberOfRunningActions()]"), "[true,0]");
}

// One row per class: the action made by create and the one made by new and initWithDuration
// (or its init) with the same values describe the same action.
TEST_F(ActionBindingTest, CreateAndInitialiseMakeTheSameAction)
{
    // The text in arguments is pasted unchanged into both the create call and the init call, so a
    // row can hold only values that both accept in the same order. The init field names the
    // method, since the instant actions do not use initWithDuration.
    struct Row {
        const char* cls;
        const char* arguments;
        const char* init;
    };
    const Row rows[] = {
        {"RotateTo", "1, 90, 45", "initWithDuration"},   {"RotateBy", "1, 30", "initWithDuration"},
        {"MoveBy", "1, {x: 3, y: 4}", "initWithDuration"}, {"MoveTo", "1, {x: 3, y: 4}", "initWithDuration"},
        {"SkewTo", "1, 10, 20", "initWithDuration"},     {"SkewBy", "1, 10, 20", "initWithDuration"},
        {"JumpBy", "1, {x: 10, y: 0}, 50, 2", "initWithDuration"},
        {"JumpTo", "1, {x: 10, y: 0}, 50, 2", "initWithDuration"},
        {"ScaleTo", "1, 2, 3", "initWithDuration"},      {"ScaleBy", "1, 2, 3", "initWithDuration"},
        {"Blink", "1, 3", "initWithDuration"},           {"FadeTo", "1, 128", "initWithDuration"},
        {"TintTo", "1, 255, 0, 0", "initWithDuration"},  {"TintBy", "1, -255, 0, 128", "initWithDuration"},
        {"FlipX", "true", "initWithFlipX"},              {"Place", "{x: 7, y: 8}", "initWithPosition"},
        {"RemoveSelf", "false", "init"},
    };
    for (const Row& row : rows) {
        const std::string made = std::string("qf.") + row.cls + ".create(" + row.arguments + ")";
        // An init that returns false turns the result into null, so a refused row cannot pass as
        // an action that merely does nothing.
        const std::string built = std::string("(function () { var a = new qf.") + row.cls + "(); return a." + row.init
                                  + "(" + row.arguments + ") ? a : null; })()";
        // Both run on a fresh node for a whole second; the nodes end in the same state.
        const std::string run = "(function (a) { var n = new qf.Sprite(); scene.addChild(n); n.runAction(a);"
                                " var m = new qf.ActionManager(); return [a instanceof qf." + std::string(row.cls)
                                + ", a.getDuration(), n]; })";
        // Both variables hold the triple that run returns: the instanceof result, the duration and
        // the node. The checks below read the first two with slice and the node by index 2.
        eval("var made = " + run + "(" + made + "); var built = " + run + "(" + built + ");");
        // The tick of 0 starts the clock, then 4 × 0.3 = 1.2 seconds carry the one-second actions
        // past their end, so final states are compared and not points along the way.
        frame(0);
        frames(4, 0.3f);
        EXPECT_EQ(json("made.slice(0, 2)"), json("built.slice(0, 2)")) << row.cls;
        // Equality alone would also hold if both actions had the wrong class, so one side is
        // pinned to true.
        EXPECT_EQ(json("made[0]"), "true") << row.cls;
        // The node's state is read as plain values because the two nodes are different objects.
        // The parent is reduced to a boolean for the same reason; it shows whether RemoveSelf took
        // its node out of the scene.
        const char* look = "[n.getPosition(), n.getRotationX(), n.getRotationY(), n.getSkewX(), n.getScaleX(),"
                           " n.getScaleY(), n.isVisible(), n.getOpacity(), n.getColor(), n.getParent() !== null]";
        EXPECT_EQ(json("(function (n) { return " + std::string(look) + "; })(made[2])"),
                  json("(function (n) { return " + std::string(look) + "; })(built[2])"))
            << row.cls;
    }
}

// A negative count is refused in two ways: create gives null, while the init method gives false on
// an object that already exists. Zero is the lowest count accepted.
TEST_F(ActionBindingTest, NegativeJumpAndBlinkCountsAreRefused)
{
    std::string out = printed("var jump = qf.JumpBy.create(1, {x: 10, y: 0}, 50, -1);");
    EXPECT_TRUE(contains(out, "JumpBy::initWithDuration error: Number of jumps must be >= 0")) << out;
    EXPECT_EQ(json("[jump, new qf.JumpBy().initWithDuration(1, {x: 10, y: 0}, 50, -1),"
                   " qf.JumpTo.create(1, {x: 1, y: 1}, 5, -3), new qf.JumpTo().initWithDuration(1, {x: 1, y: 1}, 5, -3)]"),
              "[null,false,null,false]");
    out = printed("var blink = qf.Blink.create(1, -1);");
    EXPECT_TRUE(contains(out, "Blink::initWithDuration error:blinks should be >= 0")) << out;
    EXPECT_EQ(json("[blink, new qf.Blink().initWithDuration(1, -1)]"), "[null,false]");
    // Zero jumps and zero blinks sit right on the border of the rule and must still give an action
    // of the proper class.
    EXPECT_EQ(json("[qf.JumpBy.create(1, {x: 1, y: 0}, 5, 0) instanceof qf.JumpBy, qf.Blink.create(1, 0) instanceof qf.Blink]"),
              "[true,true]");
    // A huge count runs without holding up a frame.
    eval("node.runAction(qf.Blink.create(0.5, 2000000000)); node.runAction(qf.JumpBy.create(0.5, {x: 1, y: 0}, 5, 2000000000));");
    // Three frames of 0.25 make 0.75 seconds, past the half second both actions last, so neither
    // may still be running. The count of 2000000000 still fits a signed 32-bit integer.
    frame(0);
    frames(3, 0.25f);
    EXPECT_EQ(json("node.getNumberOfRunningActions()"), "0");
}

// Two wordings are told apart. A message that ends in a newline pins that nothing follows the
// count: "wrong number of arguments: 1, was expecting 2" would not match the ScaleTo row. The
// longer wording names the count that was expected.
TEST_F(ActionBindingTest, CountMessagesNameTheirForm)
{
    struct Row {
        const char* call;
        const char* message;
    };
    // Some rows pass a plausible number of arguments with values no form accepts, such as a colour
    // without its b or a string as a period. These too end in the count message, with the number
    // of arguments that were given.
    const Row rows[] = {
        {"qf.ScaleTo.create(1)", "wrong number of arguments: 1\n"},
        {"qf.RotateBy.create(1, 2, 3, 4)", "wrong number of arguments: 4\n"},
        {"qf.MoveBy.create(1)", "wrong number of arguments: 1, was expecting 2"},
        {"qf.TintTo.create(1, {r: 255, g: 0})", "wrong number of arguments: 2\n"},
        {"qf.TintTo.create(1, 255, 0)", "wrong number of arguments: 3\n"},
        {"qf.EaseIn.create(qf.MoveBy.create(1, {x: 1, y: 1}))", "wrong number of arguments: 1, was expecting 2"},
        {"qf.EaseElasticIn.create(qf.MoveBy.create(1, {x: 1, y: 1}), 'x')", "wrong number of arguments: 2\n"},
        {"qf.EaseElasticIn.create(null, 1, 2)", "wrong number of arguments: 3\n"},
        {"new qf.EaseBezierAction().setBezierParamer(1, 2, 3)", "wrong number of arguments: 3, was expecting 4"},
        {"qf.Show.create(1)", "wrong number of arguments: 1, was expecting 0"},
        {"qf.RemoveSelf.create(true, 1)", "wrong number of arguments: 2, was expecting 1"},
        {"new qf.Sequence().initWithTwoActions(qf.Show.create())", "wrong number of arguments: 1, was expecting 2"},
        {"new qf.Speed().initWithAction(qf.Show.create())", "wrong number of arguments: 1, was expecting 2"},
        {"new qf.ActionManager().addAction(qf.Show.create(), node)", "wrong number of arguments: 2, was expecting 3"},
        {"new qf.CardinalSplineTo().updatePosition()", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const Row& row : rows) {
        // The call is evaluated inside the lambda so that output can collect what is printed
        // meanwhile; the result has to live outside it to be checked afterwards. A refused call
        // evaluates to undefined.
        std::string result;
        const std::string out = output([&] { result = json(row.call); });
        EXPECT_EQ(result, "undefined") << row.call;
        EXPECT_TRUE(contains(out, row.message)) << row.call << "\n" << out;
    }
    // Here the count is right but a value is not: the point has no y, and the step is a string.
    // The message then names the binding instead of the count.
    const std::string out = printed("qf.Place.create({x: 1}); new qf.Action(); qf.Action.prototype.step.call(qf.Show.create(), '0.1');");
    EXPECT_TRUE(contains(out, "js_qf_Place_create : Error processing arguments")) << out;
    EXPECT_TRUE(contains(out, "js_qf_Action_step : Error processing arguments")) << out;
    EXPECT_TRUE(contains(printed("qf.EaseOut.create('x', 2)"), "js_qf_EaseOut_create : Error processing arguments"));
}

TEST_F(ActionBindingTest, TheBaseClassesReadAndWriteTheirState)
{
    eval("var move = qf.MoveBy.create(1, {x: 10, y: 0}); var speed = new qf.Speed();");
    EXPECT_EQ(json("[move.getTag(), move.getFlags(), move.getTarget(), move.getOriginalTarget()]"), "[-1,0,null,null]");
    // The boolean true is converted to the tag 1, and the negative duration is stored as given
    // rather than raised to 0.
    eval("move.setTag(true); move.setFlags(6); move.setDuration(-1);");
    // The last entry calls getTag on the prototype itself, which is no action instance. JSON
    // writes undefined inside an array as null, so this entry does not tell the two apart.
    EXPECT_EQ(json("[move.getTag(), move.getFlags(), move.getDuration(), qf.Action.prototype.getTag()]"),
              "[1,6,-1,null]");
    EXPECT_EQ(json("[speed._getSpeed(), speed.getInnerAction(), speed.clone(), speed.reverse()]"), "[0,null,null,null]");
    const std::string out = printed("var refused = speed.initWithAction(null, 2);");
    EXPECT_TRUE(contains(out, "Speed::initWithAction error: action is nullptr!")) << out;
    // Starting the speed action by hand also starts the inner action on the same node, which is
    // why both report it as their target below.
    eval("var inner = qf.MoveBy.create(1, {x: 10, y: 0}); speed.initWithAction(inner, 2); speed.startWithTarget(node);");
    EXPECT_EQ(json("[refused, speed._getSpeed(), speed.getInnerAction() === inner, speed.getTarget() === node,"
                   " inner.getTarget() === node]"),
              "[false,2,true,true,true]");
    // Stopping clears the current target but keeps the original one, so the two getters differ
    // from here on.
    eval("speed.stop();");
    EXPECT_EQ(json("[speed.getTarget(), speed.getOriginalTarget() === node]"), "[null,true]");
    EXPECT_EQ(json("[move.clone() !== move.clone(), move.clone() instanceof qf.MoveBy, move.reverse() instanceof qf.MoveBy]"),
              "[true,true,true]");
    // Composite state.
    eval("var a = qf.DelayTime.create(1); var rep = new qf.Repeat(); var spawn = new qf.Spawn();");
    // Array entries are evaluated from left to right, so the first reads the repeat before its
    // init and the later ones after it. The duration is 1 × 3 = 3. An empty list is refused by the
    // spawn, a list of one is accepted by the sequence, and a pair with a null half is refused.
    EXPECT_EQ(json("[rep.getInnerAction(), rep.initWithAction(a, 3), rep.getDuration(), rep.getInnerAction() === a,"
                   " spawn.init([]), new qf.Sequence().init([a]), new qf.Sequence().initWithTwoActions(a, null),"
                   " a.getAmplitudeRate(), a.getElapsed()]"),
              "[null,true,3,true,false,true,false,0,0]");
    eval("rep.setInnerAction(null);");
    // A delay created with 0 reports a duration slightly above zero, so the comparison is strict.
    EXPECT_EQ(json("[rep.getInnerAction(), qf.DelayTime.create(0).getDuration() > 0]"), "[null,true]");
}

TEST_F(ActionBindingTest, TimingAndTargetActionsKeepWhatTheyAreGiven)
{
    eval("var other = new qf.Node(); scene.addChild(other); var t = new qf.TargetedAction();"
         "var move = qf.MoveBy.create(1, {x: 10, y: 0});");
    EXPECT_EQ(json("[t.getForcedTarget(), t.initWithTarget(other, move), t.getForcedTarget() === other]"),
              "[null,true,true]");
    eval("t.setForcedTarget(null);");
    EXPECT_EQ(json("t.getForcedTarget()"), "null");
    eval("var rev = new qf.ReverseTime();");
    // The second call on the same object is refused even though its argument is the same valid
    // action: a reverse time that already has its action does not take another.
    EXPECT_EQ(json("[rev.initWithAction(move), rev.initWithAction(move), qf.ReverseTime.create(null)]"),
              "[true,false,null]");
    // The fade in ends where the stored fade started.
    eval("var fade = qf.FadeTo.create(0.5, 30); other.setOpacity(100); fade.startWithTarget(other);"
         "var fin = qf.FadeIn.create(0.5); fin.setReverseAction(fade); node.setOpacity(0); node.runAction(fin);"
         "var fout = qf.FadeOut.create(0.5); var n2 = new qf.Node(); scene.addChild(n2); n2.runAction(fout);");
    // The stored fade was started on a node with opacity 100 but not run to its goal of 30. The
    // fade in must therefore end at 100 and not at 255, while the plain fade out ends at 0. The
    // frames add up to 0.75 seconds, past the half second of both.
    frame(0);
    frames(3, 0.25f);
    EXPECT_EQ(json("[node.getOpacity(), n2.getOpacity()]"), "[100,0]");
}

// No action here gets its init call, so each runs with whatever its constructor left. Each is
// stepped by hand, cloned and reversed in script, then ticked by frames. Nothing is compared;
// reaching the end is the whole check.
TEST_F(ActionBindingTest, UninitialisedActionsRunWithoutHarm)
{
    eval("['Sequence', 'Spawn', 'Repeat', 'RepeatForever', 'Speed', 'RotateTo', 'MoveBy', 'JumpBy', 'BezierBy',"
         " 'ScaleTo', 'Blink', 'FadeIn', 'TintTo', 'DelayTime', 'ReverseTime', 'TargetedAction',"
         " 'CardinalSplineTo', 'CardinalSplineBy', 'EaseIn', 'EaseElasticIn', 'EaseBounceOut', 'EaseBezierAction',"
         " 'Show', 'FlipX', 'Place', '_CallFunc', 'CallFunc', 'RemoveSelf', 'BaseJSAction'].forEach(function (name) {"
         "  var n = new qf.Sprite(); scene.addChild(n); var a = new qf[name](); n.runAction(a); a.step(0.1);"
         "  a.clone(); a.reverse(); a.isDone(); });");
    frame(0);
    frames(3, 0.2f);
    SUCCEED();
}

// This manager is made by the script, so its time moves through the explicit update calls below
// and no frame is run.
TEST_F(ActionBindingTest, TheActionManagerAddsFindsPausesAndResumes)
{
    eval("var m = new qf.ActionManager(); var a = new qf.Node(); var b = new qf.Node();"
         "var move = qf.MoveBy.create(1, {x: 10, y: 0}); move.setTag(7);"
         "m.addAction(move, a, false); m.addAction(qf.DelayTime.create(1), b, false);");
    EXPECT_EQ(json("[m.getActionByTag(7, a) === move, m.getActionByTag(8, a), m.getNumberOfRunningActionsInTarget(null),"
                   " m.getNumberOfRunningActionsInTarget(a), m.getNumberOfRunningActionsInTarget(new qf.Node())]"),
              "[true,null,0,1,0]");
    eval("var paused = m.pauseAllRunningActions();");
    // The second call returns an empty list because both targets are already paused. The list from
    // the first call has to be kept, as it is what resumes them later.
    EXPECT_EQ(json("[paused.length, m.pauseAllRunningActions().length]"), "[2,0]");
    // One entry that is not a node makes the whole list fail. The valid node before it stays
    // paused too, as its unchanged position after a full second of updates shows.
    EXPECT_TRUE(contains(printed("m.resumeTargets([a, 3]);"), "js_qf_ActionManager_resumeTargets : Error processing arguments"));
    eval("m.update(0.5); m.update(0.5);");
    EXPECT_EQ(json("a.getPositionX()"), "0");
    // The earlier updates passed while the move was paused, so the tick of 0 is its first and
    // starts the clock. Half a second of a one-second move by 10 then gives 5.
    eval("m.resumeTargets(paused); m.update(0); m.update(0.5);");
    EXPECT_EQ(json("Math.round(a.getPositionX())"), "5");
    eval("m.removeActionByTag(7, a); m.removeAllActionsFromTarget(b);");
    EXPECT_EQ(json("[m.getNumberOfRunningActionsInTarget(a), m.getNumberOfRunningActionsInTarget(b)]"), "[0,0]");
}

// The callback runs while the manager is updating and asks it to advance by another second. That
// inner call must be refused with a message and must not move any action forward.
TEST_F(ActionBindingTest, AnUpdateFromInsideTheManagersOwnUpdateIsRefused)
{
    eval("var m = qf.Director.getInstance().getActionManager(); var calls = 0;");
    eval("var cf = qf.CallFunc.create(function () { calls++; m.update(1); });"
         "var seq = new qf.Sequence(); seq.initWithTwoActions(qf.DelayTime.create(0.1), cf);"
         "node.runAction(seq.repeatForever()); node.runAction(qf.MoveBy.create(10, {x: 100, y: 0}));");
    const std::string out = output([this] {
        frame(0);
        frames(5, 0.1f);
    });
    EXPECT_TRUE(contains(out, "ActionManager::update error")) << out;
    EXPECT_GE(eval("calls").toInt32(), 3);
    // Five frames of 0.1 are half a second of a ten-second move by 100, which gives 5. An inner
    // update that went through would add 10 for every callback.
    EXPECT_NEAR(eval("node.getPositionX()").toNumber(), 5.0, 0.01);
}

// Opacities and channels a script gives past 0–255, or an action carries past them, stop at the edge.
TEST_F(ActionBindingTest, OpacitiesAndChannelsStayWithinTheirRange)
{
    // Expected values are the opacity followed by red, green and blue. A clamped value becomes the
    // start of what follows: 255 + 60 stops at 255, and the reversed tint then takes 60 off,
    // leaving 195. A fraction is cut, so 128.7 gives 128.
    const struct {
        const char* start;
        const char* action;
        const char* expected;
    } rows[] = {
        {"node.setOpacity(100);", "qf.FadeTo.create(0.2, 300)", "[255,255,255,255]"},
        {"node.setOpacity(100);", "qf.FadeTo.create(0.2, -20)", "[0,255,255,255]"},
        {"", "(function () { var f = new qf.FadeTo(); f.initWithDuration(0.2, 1000); return f; })()",
         "[255,255,255,255]"},
        {"", "qf.TintTo.create(0.2, 300, -5, 128.7)", "[255,255,0,128]"},
        {"", "qf.TintBy.create(0.2, 60, 60, 60)", "[255,255,255,255]"},
        {"", "(function () { var s = new qf.Sequence(); var flash = qf.TintBy.create(0.2, 60, 60, 60);"
             " s.initWithTwoActions(flash, flash.reverse()); return s; })()",
         "[255,195,195,195]"},
        {"node.setColor({r: 100, g: 100, b: 100});", "qf.TintBy.create(0.2, 200, -200, 0)", "[255,255,0,100]"},
        {"node.setOpacity(200);", "qf.FadeIn.create(0.2).easing({tag: 16})", "[255,255,255,255]"},
    };
    // The node is shared by all rows, so each one first stops what runs and returns to opaque
    // white before its own start script. The 0.6 seconds of frames outlast even the two-part row,
    // which takes 0.4.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        eval(std::string("node.stopAllActions(); node.setOpacity(255); node.setColor({r: 255, g: 255, b: 255});") +
             row.start + "node.runAction(" + row.action + ");");
        frame(0);
        frames(6, 0.1f);
        EXPECT_EQ(json("[node.getOpacity(), node.getColor().r, node.getColor().g, node.getColor().b]"), row.expected);
    }
}

} // namespace
} // namespace qf::test
