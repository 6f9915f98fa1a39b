/*
 * Checks the easing actions against reference formulas, and checks how they clone, reverse, refuse
 * bad input and run under the action manager. Most tests wrap a TimeProbe in an ease, call update
 * on the ease and read the eased time back from the probe's last field. Three tests sweep the list
 * from curveCases(), which supplies a name, a factory and a formula for each curve, so a curve
 * added there is swept without changes here. The clone and reverse table is written out by hand
 * and needs its own row for a new type.
 */
#include "ActionProbes.h"
#include "EaseFormulas.h"
#include "SceneFixture.h"

#include "scene/actions/easing/EaseActions.h"

#include <cmath>
#include <functional>
#include <typeinfo>

namespace qf::test {
namespace {

using EaseTest = SceneTest;

// An interval action that keeps the last time it was updated with.
class TimeProbe : public ActionInterval {
public:
    static TimeProbe* create(float duration)
    {
        return createAutoreleased<TimeProbe>([duration](TimeProbe* made) { return made->initWithDuration(duration); });
    }
    // The copy takes only the duration; its last field starts over, so a value read from a clone's
    // probe was delivered to that clone.
    TimeProbe* clone() const override { return create(_duration); }
    TimeProbe* reverse() const override { return create(_duration); }
    void update(float time) override { last = time; }

    // Starts far from the 0 and 1 expected at the ends, so a probe that was never updated cannot
    // pass for one that was.
    float last = -100.0f;
};

TEST_F(EaseTest, EveryCurvePassesItsFormulaToTheInnerAction)
{
    for (const CurveCase& c : curveCases()) {
        TimeProbe* probe = TimeProbe::create(2.0f);
        ActionEase* ease = c.make(probe);
        ASSERT_NE(ease, nullptr) << c.name;
        EXPECT_EQ(ease->getDuration(), 2.0f) << c.name;
        ease->startWithTarget(Node::create());
        // 41 samples, 0.025 apart, include both ends; step 20 is exactly 0.5, where the two halves
        // of an in-out curve meet.
        for (int step = 0; step <= 40; ++step) {
            const float t = step / 40.0f;
            ease->update(t);
            // The absolute tolerance leaves room for float rounding between the action and the
            // reference formula.
            EXPECT_NEAR(probe->last, c.formula(t), 2e-5) << c.name << " at t = " << t;
        }
    }
}

TEST_F(EaseTest, NoCurveGivesNaNOnTheUnitInterval)
{
    // Only NaN fails here; an infinity or a probe still at -100 would pass, so delivery of the
    // value is left to the formula sweep.
    for (const CurveCase& c : curveCases()) {
        TimeProbe* probe = TimeProbe::create(1.0f);
        ActionEase* ease = c.make(probe);
        for (int step = 0; step <= 1000; ++step) {
            ease->update(step / 1000.0f);
            ASSERT_FALSE(std::isnan(probe->last)) << c.name << " at " << step / 1000.0f;
        }
    }
    // Zero of either sign, two values below the smallest normal float (about 1.18e-38), infinity
    // and NaN: periods that could spoil a division. The curve functions are called directly, and
    // isfinite rules out infinities as well as NaN.
    for (float period : {0.0f, -0.0f, 1e-39f, 1e-38f, INFINITY, NAN}) {
        for (float t : {0.1f, 0.5f, 0.9f}) {
            EXPECT_TRUE(std::isfinite(curveElasticIn(t, period))) << period;
            EXPECT_TRUE(std::isfinite(curveElasticOut(t, period))) << period;
            EXPECT_TRUE(std::isfinite(curveElasticInOut(t, period))) << period;
        }
    }
}

TEST_F(EaseTest, ValuesAtTheEnds)
{
    struct Case {
        const char* what;
        float value;
        float expected;
    };
    // The last two rows sit beside the ends, not on them: 0.999 and 1/2048 (about 0.00049) differ
    // from 1 and 0 by far more than the 1e-5 tolerance, so they pin the small jumps there.
    const Case cases[] = {
        {"ElasticInOut at 1", curveElasticInOut(1, 0), 1},
        {"BounceInOut at 0.5", curveBounceInOut(0.5f), 0.5f},
        {"EaseIn rate 1 passes t", curveRateIn(0.3f, 1), 0.3f},
        {"EaseOut rate 1 passes t", curveRateOut(0.3f, 1), 0.3f},
        {"ExponentialIn just before 1 comes to 0.999", curveExponentialIn(0.9999999f), 0.999f},
        {"ExponentialInOut just after 0 starts at 2^-11", curveExponentialInOut(1e-7f), 1.0f / 2048},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.value, c.expected, 1e-5) << c.what;
    }
    // Every curve whose formula starts at 0 and ends at 1 gives exactly that: a move stops on its end and
    // round trips do not drift.
    for (const CurveCase& c : curveCases()) {
        // Equality is exact here, unlike in the sweep, so an end value that is off by one rounding
        // step fails.
        TimeProbe* probe = TimeProbe::create(1.0f);
        ActionEase* ease = c.make(probe);
        ease->update(0.0f);
        EXPECT_EQ(probe->last, 0.0f) << c.name;
        ease->update(1.0f);
        EXPECT_EQ(probe->last, 1.0f) << c.name;
    }
}

TEST_F(EaseTest, CloneAndReverseTable)
{
    struct Case {
        ActionEase* ease;
        // A type_info cannot be copied, but the object typeid refers to lives until the program
        // ends, so a reference is enough.
        const std::type_info& reverseType;
        // The parameter the reverse keeps (rate, period, first Bezier value); NAN when none.
        float reverseParameter;
    };
    // Each row gets its own inner action, and its duration of 1.5 is what the copies are checked
    // for.
    const auto inner = [] { return TimeProbe::create(1.5f); };
    EaseBezierAction* bezier = EaseBezierAction::create(inner());
    bezier->setBezierParamer(0, 0.2f, 0.9f, 1);
    // EaseIn and EaseOut keep their type and invert the rate: 2 becomes 0.5 and 4 becomes 0.25. In
    // and Out swap for the exponential, sine, elastic, bounce and back eases, while the InOut
    // types, the Bezier ease and the families from quadratic to cubic reverse to their own type.
    const Case cases[] = {
        {EaseIn::create(inner(), 2), typeid(EaseIn), 0.5f},
        {EaseOut::create(inner(), 4), typeid(EaseOut), 0.25f},
        {EaseInOut::create(inner(), 3), typeid(EaseInOut), 3},
        {EaseExponentialIn::create(inner()), typeid(EaseExponentialOut), NAN},
        {EaseExponentialOut::create(inner()), typeid(EaseExponentialIn), NAN},
        {EaseExponentialInOut::create(inner()), typeid(EaseExponentialInOut), NAN},
        {EaseSineIn::create(inner()), typeid(EaseSineOut), NAN},
        {EaseSineOut::create(inner()), typeid(EaseSineIn), NAN},
        {EaseSineInOut::create(inner()), typeid(EaseSineInOut), NAN},
        {EaseElasticIn::create(inner(), 0.4f), typeid(EaseElasticOut), 0.4f},
        {EaseElasticOut::create(inner(), 0.4f), typeid(EaseElasticIn), 0.4f},
        {EaseElasticInOut::create(inner(), 0), typeid(EaseElasticInOut), 0},
        {EaseBounceIn::create(inner()), typeid(EaseBounceOut), NAN},
        {EaseBounceOut::create(inner()), typeid(EaseBounceIn), NAN},
        {EaseBounceInOut::create(inner()), typeid(EaseBounceInOut), NAN},
        {EaseBackIn::create(inner()), typeid(EaseBackOut), NAN},
        {EaseBackOut::create(inner()), typeid(EaseBackIn), NAN},
        {EaseBackInOut::create(inner()), typeid(EaseBackInOut), NAN},
        {bezier, typeid(EaseBezierAction), 0},
        {EaseQuadraticActionIn::create(inner()), typeid(EaseQuadraticActionIn), NAN},
        {EaseQuadraticActionOut::create(inner()), typeid(EaseQuadraticActionOut), NAN},
        {EaseQuadraticActionInOut::create(inner()), typeid(EaseQuadraticActionInOut), NAN},
        {EaseQuarticActionIn::create(inner()), typeid(EaseQuarticActionIn), NAN},
        {EaseQuarticActionOut::create(inner()), typeid(EaseQuarticActionOut), NAN},
        {EaseQuarticActionInOut::create(inner()), typeid(EaseQuarticActionInOut), NAN},
        {EaseQuinticActionIn::create(inner()), typeid(EaseQuinticActionIn), NAN},
        {EaseQuinticActionOut::create(inner()), typeid(EaseQuinticActionOut), NAN},
        {EaseQuinticActionInOut::create(inner()), typeid(EaseQuinticActionInOut), NAN},
        {EaseCircleActionIn::create(inner()), typeid(EaseCircleActionIn), NAN},
        {EaseCircleActionOut::create(inner()), typeid(EaseCircleActionOut), NAN},
        {EaseCircleActionInOut::create(inner()), typeid(EaseCircleActionInOut), NAN},
        {EaseCubicActionIn::create(inner()), typeid(EaseCubicActionIn), NAN},
        {EaseCubicActionOut::create(inner()), typeid(EaseCubicActionOut), NAN},
        {EaseCubicActionInOut::create(inner()), typeid(EaseCubicActionInOut), NAN},
    };
    // Reads the one number an ease carries, whichever class holds it; NAN tells the caller there
    // is nothing to compare.
    const auto parameterOf = [](const ActionEase* ease) -> float {
        if (const auto* rate = dynamic_cast<const EaseRateAction*>(ease)) {
            return rate->getRate();
        }
        if (const auto* elastic = dynamic_cast<const EaseElastic*>(ease)) {
            return elastic->getPeriod();
        }
        if (const auto* curve = dynamic_cast<const EaseBezierAction*>(ease)) {
            // The cast holds because the Bezier row wraps a TimeProbe, whose clone and reverse are
            // TimeProbes too.
            auto* probe = static_cast<TimeProbe*>(curve->getInnerAction());
            // A cubic Bezier curve takes its first value at time 0, so this update delivers that
            // value to the probe. update is not const, hence the cast.
            const_cast<EaseBezierAction*>(curve)->update(0.0f);
            return probe->last;
        }
        return NAN;
    };
    for (const Case& c : cases) {
        const char* name = typeid(*c.ease).name();
        ActionEase* copy = c.ease->clone();
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_EQ(typeid(*copy), typeid(*c.ease)) << name;
        // A shared inner action would be driven by two eases at once.
        EXPECT_NE(copy->getInnerAction(), c.ease->getInnerAction()) << name;
        EXPECT_EQ(copy->getDuration(), 1.5f) << name;
        const float ownParameter = parameterOf(c.ease);
        // NAN is unequal even to itself, so comparing it would fail for eases without a parameter.
        if (!std::isnan(ownParameter)) {
            EXPECT_EQ(parameterOf(copy), ownParameter) << name;
        }

        ActionEase* reversed = c.ease->reverse();
        ASSERT_NE(reversed, nullptr) << name;
        EXPECT_EQ(typeid(*reversed), c.reverseType) << name;
        EXPECT_NE(reversed->getInnerAction(), c.ease->getInnerAction()) << name;
        if (!std::isnan(c.reverseParameter)) {
            // Allows for rounding in an inverted rate, whereas a clone must match exactly.
            EXPECT_FLOAT_EQ(parameterOf(reversed), c.reverseParameter) << name;
        }
    }
}

TEST_F(EaseTest, EasesWithoutInnerActionsFailCleanly)
{
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr, 2), nullptr);
    EXPECT_EQ(EaseElasticOut::create(nullptr), nullptr);
    EXPECT_EQ(EaseBezierAction::create(nullptr), nullptr);
    EXPECT_EQ(EaseRateAction::create(nullptr, 1), nullptr);

    // The base class can be created around an inner action, but it has no curve type to copy, so
    // both calls give null.
    EaseRateAction* plain = EaseRateAction::create(TimeProbe::create(1), 2);
    EXPECT_EQ(plain->clone(), nullptr);
    EXPECT_EQ(plain->reverse(), nullptr);

    // A null target leaves both the ease and its inner action unstarted.
    EaseSineIn* ease = EaseSineIn::create(TimeProbe::create(1));
    ease->startWithTarget(nullptr);
    EXPECT_EQ(ease->getOriginalTarget(), nullptr);
    EXPECT_EQ(ease->getInnerAction()->getOriginalTarget(), nullptr);
}

TEST_F(EaseTest, TheEaseIsSteppedAndOnlyUpdatesItsInnerAction)
{
    EventLog log;
    ProbeInterval* inner = ProbeInterval::create("A", 1.0f, &log);
    EaseQuadraticActionIn* ease = EaseQuadraticActionIn::create(inner);
    Node* node = Node::create();
    director->getActionManager()->addAction(ease, node, false);
    director->getActionManager()->update(0.0f);
    director->getActionManager()->update(0.5f);
    director->getActionManager()->update(0.5f);
    // Half of the 1 second duration gives 0.5, which the quadratic curve turns into 0.25; the full
    // second gives 1.
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.25", "A 1", "A stop"}));
    EXPECT_EQ(inner->getElapsed(), 0.0f) << "the inner action is never stepped";
    // An inner duration of 0 shows as FLT_EPSILON, so the ease's duration is not zero.
    EXPECT_EQ(EaseSineIn::create(DelayTime::create(0))->getDuration(), FLT_EPSILON);
}

} // namespace
} // namespace qf::test
