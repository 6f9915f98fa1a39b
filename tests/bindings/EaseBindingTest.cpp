// The ease actions from script: every create gives its own class around the inner action, rates,
// elastic periods and Bezier values.

#include "bindings/ActionFixture.h"

#include <string>

namespace qf::test {
namespace {

using EaseBindingTest = ActionBindingsTest;

// Classes whose create() works with the inner action alone. The elastic ones also take a period,
// which has its own test below.
const char* const kSingleActionEases[] = {
    "EaseExponentialIn", "EaseExponentialOut", "EaseExponentialInOut", "EaseSineIn", "EaseSineOut",
    "EaseSineInOut", "EaseElasticIn", "EaseElasticOut", "EaseElasticInOut", "EaseBounceIn", "EaseBounceOut",
    "EaseBounceInOut", "EaseBackIn", "EaseBackOut", "EaseBackInOut", "EaseBezierAction",
    "EaseQuadraticActionIn", "EaseQuadraticActionOut", "EaseQuadraticActionInOut", "EaseQuarticActionIn",
    "EaseQuarticActionOut", "EaseQuarticActionInOut", "EaseQuinticActionIn", "EaseQuinticActionOut",
    "EaseQuinticActionInOut", "EaseCircleActionIn", "EaseCircleActionOut", "EaseCircleActionInOut",
    "EaseCubicActionIn", "EaseCubicActionOut", "EaseCubicActionInOut",
};

TEST_F(EaseBindingTest, EachCreateGivesItsOwnClassAroundTheInnerAction)
{
    // One inner action serves all the eases, since they are only created here and never run.
    eval("var inner = qf.MoveBy.create(1, {x: 100, y: 0});");
    // The duration of 1 comes from the inner action. Without an inner action create() gives null,
    // not an empty ease, and the last element shows that each call makes a new object.
    for (const char* ease : kSingleActionEases) {
        const std::string cls = std::string("qf.") + ease;
        EXPECT_EQ(json("(function () { var e = " + cls + ".create(inner); return [Object.getPrototypeOf(e) === " + cls + ".prototype"
                       + ", e instanceof qf.ActionEase, e.getInnerAction() === inner, e.getDuration(), "
                       + cls + ".create(null), " + cls + ".create(inner) !== e]; })()"),
                  "[true,true,true,1,null,true]")
            << ease;
    }
    // These take a rate as their second argument and must give it back.
    for (const char* ease : {"EaseIn", "EaseOut", "EaseInOut", "EaseRateAction"}) {
        const std::string cls = std::string("qf.") + ease;
        EXPECT_EQ(json("(function () { var e = " + cls + ".create(inner, 2); return [Object.getPrototypeOf(e) === " + cls + ".prototype"
                       + ", e.getInnerAction() === inner, e.getRate(), " + cls + ".create(null, 2)]; })()"),
                  "[true,true,2,null]")
            << ease;
    }
}

TEST_F(EaseBindingTest, CreateThroughADerivedClassGivesTheBaseClass)
{
    // Mine is passed as this, yet the result has the prototype of qf.EaseInOut: create() does not
    // look at what it was called on.
    EXPECT_EQ(json("(function () { var Mine = qf.EaseInOut.extend({}); var e = qf.EaseInOut.create.call(Mine, qf.DelayTime.create(1), 3);"
                   " return [Object.getPrototypeOf(e) === qf.EaseInOut.prototype, e.getRate()]; })()"),
              "[true,3]");
}

TEST_F(EaseBindingTest, RatesAndInnerActionsOfConstructedEases)
{
    eval("var e = new qf.EaseIn(); var inner = qf.DelayTime.create(2);");
    // The elements are evaluated from left to right, so the first one sees the ease before any
    // inner action, and the refused null comes before the call that succeeds.
    EXPECT_EQ(json("[e.getInnerAction(), e.initWithAction(null, 3), e.initWithAction(inner, 2), e.getRate(),"
                   " e.getInnerAction() === inner, e.getDuration()]"),
              "[null,false,true,2,true,2]");
    eval("e.setRate(0.5);");
    EXPECT_EQ(json("e.getRate()"), "0.5");
}

TEST_F(EaseBindingTest, ElasticPeriods)
{
    eval("var inner = qf.MoveBy.create(1, {x: 10, y: 0});");
    // The long decimals are 0.3 and 0.6 held in single precision and widened to script's double.
    EXPECT_EQ(json("[qf.EaseElasticOut.create(inner).getPeriod(), qf.EaseElasticOut.create(inner, 0.6).getPeriod(),"
                   " qf.EaseElasticIn.create(null)]"),
              "[0.30000001192092896,0.6000000238418579,null]");
    // Initialising without a period puts the default back: f was set to 2 and ends at 0.3.
    // Rounding tenths hides the single-precision digits.
    eval("var e = new qf.EaseElasticInOut(); e.initWithAction(inner, 0.9); var f = new qf.EaseElasticIn();"
         "f.setPeriod(2); f.initWithAction(inner);");
    EXPECT_EQ(json("[Math.round(e.getPeriod() * 10), Math.round(f.getPeriod() * 10)]"), "[9,3]");
    EXPECT_TRUE(contains(printed("f.initWithAction(inner, 1, 2);"), "wrong number of arguments: 3, was expecting 2"));
    // The two base classes offer no create() of their own.
    EXPECT_EQ(json("[typeof qf.EaseElastic.create, typeof qf.EaseBounce.create]"), "[\"undefined\",\"undefined\"]");
}

TEST_F(EaseBindingTest, AnEaseRemapsTheTimeOfItsInnerAction)
{
    // Halfway through, a rate of 2 gives 0.5 squared = 0.25, so 25 of the 100 points.
    eval("node.runAction(qf.EaseIn.create(qf.MoveBy.create(1, {x: 100, y: 0}), 2));");
    // A first frame of no length starts the action, so that the next half second counts in full.
    frame(0);
    frame(0.5f);
    EXPECT_EQ(json("Math.round(node.getPositionX())"), "25");
    // With control values 0, 0, 1, 1 the curve at 0.5 is 3 × 0.25 × 0.5 + 0.125 = 0.5, so the node
    // is at 50.
    eval("var b = qf.EaseBezierAction.create(qf.MoveBy.create(1, {x: 100, y: 0})); b.setBezierParamer(0, 0, 1, 1);"
         "var n = new qf.Node(); scene.addChild(n); n.runAction(b);");
    frame(0);
    frame(0.5f);
    EXPECT_EQ(json("Math.round(n.getPositionX())"), "50");
}

} // namespace
} // namespace qf::test
