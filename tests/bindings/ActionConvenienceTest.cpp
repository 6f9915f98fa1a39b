// The action conveniences: repeat, repeatForever, _speed and easing re-point the same script
// object at a wrapper; qf.CallFunc with targets and data; curve actions from point arrays.

#include "bindings/ActionFixture.h"

#include <string>

namespace qf::test {
namespace {

using ActionConvenienceTest = ActionBindingsTest;

// The class of what an action's copy stands for (by its prototype), and whether it wraps a move or a delay.
const char* const kCopyOf = "function copyOf(a) { var c = a.clone();"
                            " return [Object.getOwnPropertyNames(qf).filter(function (k) { return qf[k] && qf[k].prototype === Object.getPrototypeOf(c); })[0],"
                            " c.getInnerAction ? (c.getInnerAction() instanceof qf.MoveBy || c.getInnerAction() instanceof qf.DelayTime) : null]; }";

// The wrappers replace what stands behind the script object instead of returning a new one, so the
// old variable and the result are the same object and its class changes. Where a call is refused,
// the result is null and the object keeps its class and duration.
TEST_F(ActionConvenienceTest, RepeatAndSpeedWrapTheSameObject)
{
    // The class is read from a clone and not from the object itself, so it tells which action
    // really stands behind the object and not just which prototype the object carries.
    eval(kCopyOf);
    eval("var a = qf.MoveBy.create(1, {x: 10, y: 0}); var same = a.repeat(2.9);");
    // The count 2.9 is cut to 2, so two runs of a one-second move last 2 seconds.
    EXPECT_EQ(json("[same === a, a instanceof qf.Repeat, a instanceof qf.MoveBy, a.getDuration(), copyOf(a)]"),
              "[true,true,false,2,[\"Repeat\",true]]");
    // Zero prints an error but is not refused: the object still becomes a repeat, with a duration
    // close to nothing. This differs from the negative speed below, which leaves the object alone.
    std::string out = printed("var zero = qf.DelayTime.create(1); zero.repeat(0);");
    EXPECT_TRUE(contains(out, "js_qf_ActionInterval_repeat : Repeat times must be greater than 0")) << out;
    EXPECT_EQ(json("[zero.getDuration() < 0.001, copyOf(zero)[0]]"), "[true,\"Repeat\"]");
    // Zero is the lowest speed accepted and wraps like any other.
    eval("var b = qf.DelayTime.create(1); var wrapped = b._speed(0);");
    EXPECT_EQ(json("[wrapped === b, copyOf(b)]"), "[true,[\"Speed\",true]]");
    out = printed("var c = qf.DelayTime.create(1); var refused = c._speed(-1);");
    EXPECT_TRUE(contains(out, "Speed must not be negative")) << out;
    EXPECT_EQ(json("[refused, c.getDuration(), copyOf(c)[0]]"), "[null,1,\"DelayTime\"]");
    // A huge count from script wraps like the language's integers; for an action that takes no time,
    // whose runs would all fall due in one frame, it is refused and the action stays as it was.
    out = printed("var d = qf.DelayTime.create(0); var many = d.repeat(-1);");
    // As an unsigned 32-bit integer, -1 is 2^32 - 1 = 4294967295, the number in the message.
    EXPECT_TRUE(contains(out, "4294967295 runs of an action that takes no time are refused")) << out;
    EXPECT_EQ(json("[many, copyOf(d)[0]]"), "[null,\"DelayTime\"]");
    // The same count is accepted for a delay of one second, since its runs are spread over time.
    // After 0.2 seconds it must still be running.
    eval("var long = qf.DelayTime.create(1).repeat(-1); node.runAction(long);");
    frame(0);
    frames(2, 0.1f);
    EXPECT_EQ(json("node.getNumberOfRunningActions()"), "1");
}

TEST_F(ActionConvenienceTest, AWrappedObjectAnswersOnlyForItsWrapper)
{
    eval("var a = qf.MoveBy.create(1, {x: 10, y: 0}).repeatForever();");
    EXPECT_EQ(json("a.isDone()"), "false");
    // The move's binding no longer reaches it: the object is a repeat-forever now, whose initWithDuration
    // is the interval's.
    const std::string out = printed("a.initWithDuration(1, {x: 1, y: 1});");
    // The message names the binding of the interval class, which shows that the call was resolved
    // through the new prototype. It fails as an ordinary argument error, and the text about an
    // invalid native object must not appear.
    EXPECT_TRUE(contains(out, "js_qf_ActionInterval_initWithDuration")) << out;
    EXPECT_FALSE(contains(out, "Invalid Native Object")) << out;
    eval("node.runAction(a);");
    // Three seconds at 10 a second give 30, and the action is still running. The refused init call
    // before it has changed neither the distance nor the duration.
    frame(0);
    frames(6, 0.5f);
    EXPECT_EQ(json("[Math.round(node.getPositionX()), node.getNumberOfRunningActions()]"), "[30,1]");
}

// The object a wrapper gives back is one of the wrapper's class: instanceof, the class's methods, and
// no method of the old class that would find no native object; also for an object of a script class.
TEST_F(ActionConvenienceTest, EveryWrapperGivesAnObjectOfItsClass)
{
    // The methods field is a script array of names. It is pasted into the check, which looks them
    // up on the wrapped object.
    const struct {
        const char* call;
        const char* cls;
        const char* methods;
    } rows[] = {
        {"_speed(2)", "qf.Speed", "['_setSpeed', '_getSpeed', 'getInnerAction', 'setInnerAction']"},
        {"repeat(2)", "qf.Repeat", "['getInnerAction', 'setInnerAction', 'getDuration']"},
        {"repeatForever()", "qf.RepeatForever", "['getInnerAction', 'setInnerAction']"},
        {"easing({tag: 0, param: 2})", "qf.EaseIn", "['getInnerAction', 'getDuration']"},
        {"easing({tag: 10})", "qf.EaseElasticOut", "['getInnerAction', 'getPeriod']"},
    };
    eval("var Walk = class extends qf.MoveBy { constructor() { super(); this.initWithDuration(1, {x: 10, y: 0}); } }");
    for (const auto& row : rows) {
        // The second way of making the action is a script class of its own. After wrapping, the
        // object must no longer be an instance of that class either, so its prototype has to be
        // replaced as well.
        for (const char* made : {"qf.MoveBy.create(1, {x: 10, y: 0})", "new Walk()"}) {
            SCOPED_TRACE(std::string(made) + "." + row.call);
            // Getters are called and must answer something other than undefined. Setters are just
            // checked to be functions, because a call without arguments would print an error of
            // its own and prove nothing.
            const std::string out = printed(std::string("var a = ") + made + "; var returned = a." + row.call + ";"
                                            "var answers = " + row.methods + ".map(function (m) {"
                                            " return typeof a[m] === 'function' && a[m].length >= 0 &&"
                                            " (m.indexOf('get') === 0 || m === '_getSpeed' ? a[m]() !== undefined : true); });");
            EXPECT_EQ(json(std::string("[returned === a, a instanceof ") + row.cls + ", a instanceof qf.MoveBy,"
                           " a instanceof Walk, answers.every(Boolean)]"),
                      "[true,true,false,false,true]");
            EXPECT_FALSE(contains(out, "Invalid Native Object")) << out;
        }
    }
    // The speed is changed after wrapping and before running: 0.125 seconds at speed 4 are half of
    // the one-second move, so x is 50. The original speed of 2 would give 25.
    eval("var fast = qf.MoveBy.create(1, {x: 100, y: 0})._speed(2); fast._setSpeed(4); node.runAction(fast);");
    frame(0);
    frame(0.125f);
    EXPECT_EQ(json("[fast._getSpeed(), Math.round(node.getPositionX())]"), "[4,50]");
}

// The tag picks the class of the wrapper, and its parameters go along with it. With several
// descriptions the last usable one counts.
TEST_F(ActionConvenienceTest, EasingTags)
{
    eval(kCopyOf);
    struct Row {
        const char* descriptions;
        const char* cls;
    };
    // Entries that are no object, have a tag that is no whole number or have an unknown tag are
    // skipped as long as a usable one follows: tag 40 gives way to 28, and the three unusable
    // entries in the last row to 21.
    const Row rows[] = {
        {"{tag: 0, param: 2}", "EaseIn"},         {"{tag: 2, param: 3}", "EaseInOut"},
        {"{tag: 6}, {tag: 7}", "EaseSineOut"},    {"{tag: 9}", "EaseElasticIn"},
        {"{tag: 13}", "EaseBounceOut"},           {"{tag: 18, param: 0, param2: 0, param3: 1, param4: 1}", "EaseBezierAction"},
        {"{tag: 33}", "EaseCubicActionInOut"},    {"{tag: 40}, {tag: 28}", "EaseCircleActionIn"},
        {"'x', {tag: 'y'}, {tag: 1.5}, {tag: 21}", "EaseQuadraticActionInOut"},
    };
    // Easing changes the object it is called on, so every row makes its own delay. The final true
    // says that the delay sits directly inside the wrapper; for the row with tags 6 and 7 this
    // means the second replaced the first and did not wrap it.
    for (const Row& row : rows) {
        EXPECT_EQ(json("(function () { var a = qf.DelayTime.create(1); var r = a.easing(" + std::string(row.descriptions)
                       + "); return [r === a, copyOf(a)]; })()"),
                  "[true,[\"" + std::string(row.cls) + "\",true]]")
            << row.descriptions;
    }
    eval("var sine = qf.MoveBy.create(1, {x: 100, y: 0}); sine.easing({tag: 6}, {tag: 7});"
         "var n1 = new qf.Node(); scene.addChild(n1); n1.runAction(sine);"
         "var elastic = qf.DelayTime.create(1); elastic.easing({tag: 9}); var rate = qf.DelayTime.create(1);"
         " rate.easing({tag: 1, param: 4});");
    // The period was not given, so this reads the default of about 0.3; multiplying by 10 and
    // rounding avoids comparing an inexact fraction. The rate is the param of the description.
    EXPECT_EQ(json("[Math.round(elastic.clone().getPeriod() * 10), rate.clone().getRate()]"), "[3,4]");
    frame(0);
    frame(0.5f);
    EXPECT_EQ(json("Math.round(n1.getPositionX())"), "71"); // sine-out at half time: sin(pi/4)
}

// Every refusal gives null and leaves the action as it was, whether the fault lies in the tag, in
// the parameters or in having no description at all.
TEST_F(ActionConvenienceTest, RefusedEasingsLeaveTheAction)
{
    eval(kCopyOf);
    eval("var a = qf.DelayTime.create(1);");
    std::string out = printed("var r1 = a.easing({tag: 0});");
    EXPECT_TRUE(contains(out, "Invalid action: At least one action was expecting parameter")) << out;
    // In order: an unknown tag alone, a curve lacking its fourth parameter, a valid description
    // followed by one without its parameter, and no description. The third shows that a valid
    // entry does not rescue the call when another lacks its parameter.
    eval("var r2 = a.easing({tag: 40}); var r3 = a.easing({tag: 18, param: 0, param2: 0.5, param3: 0.5});"
         "var r4 = a.easing({tag: 6}, {tag: 1}); var r5 = a.easing();");
    // Since easing works on the object in place, class and duration are read after all five
    // refusals to show that none was half applied.
    EXPECT_EQ(json("[r1, r2, r3, r4, r5, copyOf(a)[0], a.getDuration()]"), "[null,null,null,null,null,\"DelayTime\",1]");
}

// The function gets the node the action runs on and then the data, while the target becomes its
// this. The four actions cover the combinations of target and data, with undefined and null both
// standing for no target.
TEST_F(ActionConvenienceTest, CallFuncCallsWithTheNodeTheTargetAndTheData)
{
    eval("var calls = []; var owner = { name: 'owner' };"
         "var plain = qf.CallFunc.create(function (n, d) { calls.push([this === owner, n === node, d]); });"
         "var bound = qf.CallFunc.create(function (n, d) { calls.push([this === owner, n === node, d]); }, owner, 'data');"
         // Data without a target.
         "var untargeted = qf.CallFunc.create(function (n, d) { calls.push([this === owner, n === node, d]); }, undefined, 1);"
         "var nullTarget = qf.CallFunc.create(function (n, d) { calls.push([this === owner, n === node, d]); }, null, 2);"
         "var seq = new qf.Sequence(); seq.init([plain, bound, untargeted, nullTarget]); node.runAction(seq);");
    frame(0);
    frame(0.1f);
    // The first entry ends in null because no data was given and JSON writes undefined inside an
    // array as null. The comparison with owner holds just for the action that was given it.
    EXPECT_EQ(json("calls"), "[[false,true,null],[true,true,\"data\"],[false,true,1],[false,true,2]]");
    std::string out = printed("var refused = qf.CallFunc.create(function () {}, 'owner');");
    EXPECT_TRUE(contains(out, "args[1](this) isn't an object")) << out;
    EXPECT_TRUE(contains(out, "js_qf_CallFunc_create: initWithFunction failed!")) << out;
    out = printed("var none = qf.CallFunc.create(); var notFunction = qf.CallFunc.create(3);");
    EXPECT_TRUE(contains(out, "js_qf_CallFunc_create: Invalid number of arguments")) << out;
    EXPECT_TRUE(contains(out, "args[0](func) isn't a function object")) << out;
    eval("var later = new qf.CallFunc(); var hit = 0;");
    // The entries run from left to right, so hit is read after execute has called the function
    // once. An action without a function can also be executed and does nothing visible.
    EXPECT_EQ(json("[later.initWithFunction(function () { hit++; }), later.execute(), hit, new qf._CallFunc().execute()]"),
              "[true,null,1,null]");
    EXPECT_EQ(json("[typeof qf._CallFunc.create, refused, none]"), "[\"undefined\",null,null]");
}

// A qf.CallFunc made with itself as target runs its copy with the copy as this, also once the
// original is collected.
TEST_F(ActionConvenienceTest, ACallFuncTargetingItselfRunsItsCopyWithTheCopyAsThis)
{
    // The mark is a script property of the original object and is not carried over to a clone. A
    // this with the mark would therefore reveal the original, while a clone without it records 'a
    // copy'.
    eval("var seen = []; var self = new qf.CallFunc(); self.mark = 'the original';"
         "self.initWithFunction(function () { seen.push(this.mark || (this instanceof qf.CallFunc ? 'a copy' : 'other'));"
         " }, self);"
         "var copy = self.clone(); var inList = new qf.Sequence(); inList.init([self, qf.DelayTime.create(0.1)]);"
         "var listCopy = inList.clone(); self = inList = null;");
    // Both copies are still held by script variables while the original and its list have been
    // dropped, so these rounds let the original be collected before anything runs.
    for (int round = 0; round < 3; ++round) {
        collectGarbage();
        frame(0);
    }
    // From here no script variable refers to the copies, so the running actions have to keep them
    // alive through the collection before every frame. One call comes from the direct copy and one
    // from the copy inside the list, hence two entries.
    eval("node.runAction(copy); node.runAction(listCopy); copy = listCopy = null;");
    for (int round = 0; round < 3; ++round) {
        collectGarbage();
        frame(0.1f);
    }
    EXPECT_EQ(json("seen"), "[\"a copy\",\"a copy\"]");
}

TEST_F(ActionConvenienceTest, CurveActionsTakePointArrays)
{
    std::string out = printed("var b = qf.BezierBy.create(1, [{x: 0, y: 0}, {x: 1, y: 1}]);");
    EXPECT_TRUE(contains(out, "args[1] isn't an array with 3 elements")) << out;
    out = printed("qf.BezierTo.create(1, [], 3);");
    EXPECT_TRUE(contains(out, "wrong number of arguments: 3, was expecting 2")) << out;
    // The engine refuses a spline without control points.
    out = printed("var empty = qf.CatmullRomTo.create(1, []);");
    EXPECT_TRUE(contains(out, "initWithDuration failed!")) << out;
    eval("var to = qf.BezierTo.create(1, [{x: 0, y: 50}, {x: 100, y: 50}, {x: 100, y: 0}]);"
         "var spline = qf.CardinalSplineBy.create(1, [{x: 0, y: 0}, {x: 50, y: 0}, {x: 100, y: 0}], 0.5);"
         "var n1 = new qf.Node(); scene.addChild(n1); n1.runAction(to);"
         "var n2 = new qf.Node(); scene.addChild(n2); n2.setPosition(100, 0); n2.runAction(spline);");
    // The comparison with undefined applies to the newly constructed object, not to the class, so
    // false means that the class exists and can be constructed. A single point is enough for the
    // spline but not for the Bezier curve, which needs three.
    EXPECT_EQ(json("[b, to instanceof qf.BezierTo, empty, qf.CatmullRomTo.create(1, [{x: 1, y: 1}]) instanceof qf.CatmullRomTo, spline instanceof qf.CardinalSplineBy,"
                   " new qf.CatmullRomBy === undefined, new qf.BezierBy().initWithDuration(1, [{x: 1, y: 1}])]"),
              "[null,true,null,true,true,false,false]");
    frame(0);
    frame(0.5f);
    eval("spline.updatePosition({x: 10, y: 20});"); // the by-variant adds the start position
    EXPECT_EQ(json("n2.getPosition()"), "{\"x\":110,\"y\":20}");
    // The relative spline started at x = 100 and travels 100, so it ends at 200. The position set
    // by hand halfway does not shift this end. The other curve ends at its third point, the
    // destination.
    frame(0.5f);
    EXPECT_EQ(json("[n1.getPosition(), Math.round(n2.getPositionX()), spline.isDone()]"), "[{\"x\":100,\"y\":0},200,true]");
    // The point is well formed and the count is right, yet the call is refused, because this
    // spline was neither initialised nor started on a node.
    EXPECT_TRUE(contains(printed("new qf.CardinalSplineTo().updatePosition({x: 1, y: 1});"),
                         "js_qf_CardinalSplineTo_updatePosition : Error processing arguments"));
}

} // namespace
} // namespace qf::test
