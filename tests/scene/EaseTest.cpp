#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/easing/EaseActions.h"

#include <cmath>
#include <functional>
#include <typeinfo>

namespace qf::test {
namespace {

using EaseTest = SceneTest;

// The curves written again from their textbook formulas, in double precision.
double bounceShape(double x)
{
    if (x < 1 / 2.75) {
        return 7.5625 * x * x;
    }
    if (x < 2 / 2.75) {
        x -= 1.5 / 2.75;
        return 7.5625 * x * x + 0.75;
    }
    if (x < 2.5 / 2.75) {
        x -= 2.25 / 2.75;
        return 7.5625 * x * x + 0.9375;
    }
    x -= 2.625 / 2.75;
    return 7.5625 * x * x + 0.984375;
}

double elasticIn(double t, double p)
{
    if (t == 0 || t == 1) {
        return t;
    }
    return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - p / 4) * 2 * M_PI / p);
}

double elasticOut(double t, double p)
{
    if (t == 0 || t == 1) {
        return t;
    }
    return std::pow(2, -10 * t) * std::sin((t - p / 4) * 2 * M_PI / p) + 1;
}

double elasticInOut(double t, double p)
{
    if (t == 0 || t == 1) {
        return t;
    }
    const double s = 2 * t - 1;
    const double wave = std::sin((s - p / 4) * 2 * M_PI / p);
    return s < 0 ? -0.5 * std::pow(2, 10 * s) * wave : std::pow(2, -10 * s) * wave * 0.5 + 1;
}

// One curve: the class that uses it and its formula.
struct CurveCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    std::function<double(double)> formula;
};

const double kBack = 1.70158;
const double kBackInOut = 1.70158 * 1.525;

const std::vector<CurveCase>& curveCases()
{
    static const std::vector<CurveCase> cases = {
        {"EaseIn rate 2.5", [](ActionInterval* a) { return EaseIn::create(a, 2.5f); },
         [](double t) { return std::pow(t, 2.5); }},
        {"EaseOut rate 2.5", [](ActionInterval* a) { return EaseOut::create(a, 2.5f); },
         [](double t) { return std::pow(t, 1 / 2.5); }},
        {"EaseInOut rate 3", [](ActionInterval* a) { return EaseInOut::create(a, 3.0f); },
         [](double t) { return t < 0.5 ? 0.5 * std::pow(2 * t, 3) : 1 - 0.5 * std::pow(2 - 2 * t, 3); }},
        {"EaseExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); },
         [](double t) { return t == 0 ? 0 : std::pow(2, 10 * (t - 1)) - 0.001; }},
        {"EaseExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); },
         [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); }},
        {"EaseExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); },
         [](double t) {
             return t < 0.5 ? 0.5 * std::pow(2, 10 * (2 * t - 1)) : 0.5 * (2 - std::pow(2, -10 * (2 * t - 1)));
         }},
        {"EaseSineIn", [](ActionInterval* a) { return EaseSineIn::create(a); },
         [](double t) { return 1 - std::cos(t * M_PI / 2); }},
        {"EaseSineOut", [](ActionInterval* a) { return EaseSineOut::create(a); },
         [](double t) { return std::sin(t * M_PI / 2); }},
        {"EaseSineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); },
         [](double t) { return (1 - std::cos(t * M_PI)) / 2; }},
        {"EaseElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); },
         [](double t) { return elasticIn(t, 0.3); }},
        {"EaseElasticOut period 0.5", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.5f); },
         [](double t) { return elasticOut(t, 0.5); }},
        {"EaseElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a); },
         [](double t) { return elasticInOut(t, 0.3); }},
        {"EaseElasticInOut period 0", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.0f); },
         [](double t) { return elasticInOut(t, 0.45); }},
        {"EaseElasticIn period 0", [](ActionInterval* a) { return EaseElasticIn::create(a, 0.0f); },
         [](double t) { return elasticIn(t, 0.3); }},
        {"EaseElasticOut period 0", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.0f); },
         [](double t) { return elasticOut(t, 0.3); }},
        {"EaseBounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); },
         [](double t) { return 1 - bounceShape(1 - t); }},
        {"EaseBounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); },
         [](double t) { return bounceShape(t); }},
        {"EaseBounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); },
         [](double t) {
             return t < 0.5 ? 0.5 * (1 - bounceShape(1 - 2 * t)) : 0.5 * bounceShape(2 * t - 1) + 0.5;
         }},
        {"EaseBackIn", [](ActionInterval* a) { return EaseBackIn::create(a); },
         [](double t) { return t * t * ((kBack + 1) * t - kBack); }},
        {"EaseBackOut", [](ActionInterval* a) { return EaseBackOut::create(a); },
         [](double t) { return (t - 1) * (t - 1) * ((kBack + 1) * (t - 1) + kBack) + 1; }},
        {"EaseBackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); },
         [](double t) {
             const double u = 2 * t;
             return u < 1 ? u * u * ((kBackInOut + 1) * u - kBackInOut) / 2
                          : ((u - 2) * (u - 2) * ((kBackInOut + 1) * (u - 2) + kBackInOut)) / 2 + 1;
         }},
        {"EaseBezierAction (0, 0.2, 0.9, 1)",
         [](ActionInterval* a) {
             EaseBezierAction* ease = EaseBezierAction::create(a);
             ease->setBezierParamer(0.0f, 0.2f, 0.9f, 1.0f);
             return ease;
         },
         [](double t) { return 3 * t * (1 - t) * (1 - t) * 0.2 + 3 * t * t * (1 - t) * 0.9 + t * t * t; }},
        {"EaseQuadraticActionIn", [](ActionInterval* a) { return EaseQuadraticActionIn::create(a); },
         [](double t) { return t * t; }},
        {"EaseQuadraticActionOut", [](ActionInterval* a) { return EaseQuadraticActionOut::create(a); },
         [](double t) { return 1 - (1 - t) * (1 - t); }},
        {"EaseQuadraticActionInOut", [](ActionInterval* a) { return EaseQuadraticActionInOut::create(a); },
         [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(2 - 2 * t, 2) / 2; }},
        {"EaseQuarticActionIn", [](ActionInterval* a) { return EaseQuarticActionIn::create(a); },
         [](double t) { return std::pow(t, 4); }},
        {"EaseQuarticActionOut", [](ActionInterval* a) { return EaseQuarticActionOut::create(a); },
         [](double t) { return 1 - std::pow(1 - t, 4); }},
        {"EaseQuarticActionInOut", [](ActionInterval* a) { return EaseQuarticActionInOut::create(a); },
         [](double t) { return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(2 - 2 * t, 4) / 2; }},
        {"EaseQuinticActionIn", [](ActionInterval* a) { return EaseQuinticActionIn::create(a); },
         [](double t) { return std::pow(t, 5); }},
        {"EaseQuinticActionOut", [](ActionInterval* a) { return EaseQuinticActionOut::create(a); },
         [](double t) { return 1 - std::pow(1 - t, 5); }},
        {"EaseQuinticActionInOut", [](ActionInterval* a) { return EaseQuinticActionInOut::create(a); },
         [](double t) { return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(2 - 2 * t, 5) / 2; }},
        {"EaseCircleActionIn", [](ActionInterval* a) { return EaseCircleActionIn::create(a); },
         [](double t) { return 1 - std::sqrt(1 - t * t); }},
        {"EaseCircleActionOut", [](ActionInterval* a) { return EaseCircleActionOut::create(a); },
         [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
        {"EaseCircleActionInOut", [](ActionInterval* a) { return EaseCircleActionInOut::create(a); },
         [](double t) {
             return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(2 * t - 2, 2)) + 1) / 2;
         }},
        {"EaseCubicActionIn", [](ActionInterval* a) { return EaseCubicActionIn::create(a); },
         [](double t) { return t * t * t; }},
        {"EaseCubicActionOut", [](ActionInterval* a) { return EaseCubicActionOut::create(a); },
         [](double t) { return 1 - std::pow(1 - t, 3); }},
        {"EaseCubicActionInOut", [](ActionInterval* a) { return EaseCubicActionInOut::create(a); },
         [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; }},
    };
    return cases;
}

// An interval action that keeps the last time it was updated with.
class TimeProbe : public ActionInterval {
public:
    static TimeProbe* create(float duration)
    {
        return createAutoreleased<TimeProbe>([duration](TimeProbe* made) { return made->initWithDuration(duration); });
    }
    TimeProbe* clone() const override { return create(_duration); }
    TimeProbe* reverse() const override { return create(_duration); }
    void update(float time) override { last = time; }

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
        for (int step = 0; step <= 40; ++step) {
            const float t = step / 40.0f;
            ease->update(t);
            EXPECT_NEAR(probe->last, c.formula(t), 2e-5) << c.name << " at t = " << t;
        }
    }
}

TEST_F(EaseTest, NoCurveGivesNaNOnTheUnitInterval)
{
    for (const CurveCase& c : curveCases()) {
        TimeProbe* probe = TimeProbe::create(1.0f);
        ActionEase* ease = c.make(probe);
        for (int step = 0; step <= 1000; ++step) {
            ease->update(step / 1000.0f);
            ASSERT_FALSE(std::isnan(probe->last)) << c.name << " at " << step / 1000.0f;
        }
    }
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
    const Case cases[] = {
        {"ExponentialIn at 0", curveExponentialIn(0), 0},
        {"ExponentialIn at 1", curveExponentialIn(1), 0.999f},
        {"ExponentialOut at 0", curveExponentialOut(0), 0},
        {"ExponentialOut at 1", curveExponentialOut(1), 1},
        {"ExponentialInOut at 0", curveExponentialInOut(0), 1.0f / 2048},
        {"ExponentialInOut at 1", curveExponentialInOut(1), 1 - 1.0f / 2048},
        {"ElasticIn at 0", curveElasticIn(0, 0.3f), 0},
        {"ElasticOut at 1", curveElasticOut(1, 0.3f), 1},
        {"ElasticInOut at 1", curveElasticInOut(1, 0), 1},
        {"BounceShape at 1", curveBounceShape(1), 1},
        {"BounceInOut at 0.5", curveBounceInOut(0.5f), 0.5f},
        {"EaseIn rate 1 passes t", curveRateIn(0.3f, 1), 0.3f},
        {"EaseOut rate 1 passes t", curveRateOut(0.3f, 1), 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.value, c.expected, 1e-6) << c.what;
    }
    EXPECT_EQ(curveExponentialIn(0), 0.0f);
    EXPECT_EQ(curveExponentialOut(1), 1.0f);
}

TEST_F(EaseTest, CloneAndReverseTable)
{
    struct Case {
        ActionEase* ease;
        const std::type_info& reverseType;
        // The parameter the reverse keeps (rate, period, first Bezier value); NAN when none.
        float reverseParameter;
    };
    const auto inner = [] { return TimeProbe::create(1.5f); };
    EaseBezierAction* bezier = EaseBezierAction::create(inner());
    bezier->setBezierParamer(0, 0.2f, 0.9f, 1);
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
        {bezier, typeid(EaseBezierAction), 1},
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
    const auto parameterOf = [](const ActionEase* ease) -> float {
        if (const auto* rate = dynamic_cast<const EaseRateAction*>(ease)) {
            return rate->getRate();
        }
        if (const auto* elastic = dynamic_cast<const EaseElastic*>(ease)) {
            return elastic->getPeriod();
        }
        if (const auto* curve = dynamic_cast<const EaseBezierAction*>(ease)) {
            auto* probe = static_cast<TimeProbe*>(curve->getInnerAction());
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
        EXPECT_NE(copy->getInnerAction(), c.ease->getInnerAction()) << name;
        EXPECT_EQ(copy->getDuration(), 1.5f) << name;
        const float ownParameter = parameterOf(c.ease);
        if (!std::isnan(ownParameter)) {
            EXPECT_EQ(parameterOf(copy), ownParameter) << name;
        }

        ActionEase* reversed = c.ease->reverse();
        ASSERT_NE(reversed, nullptr) << name;
        EXPECT_EQ(typeid(*reversed), c.reverseType) << name;
        EXPECT_NE(reversed->getInnerAction(), c.ease->getInnerAction()) << name;
        if (!std::isnan(c.reverseParameter)) {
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
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.25", "A 1", "A stop"}));
    EXPECT_EQ(inner->getElapsed(), 0.0f) << "the inner action is never stepped";
    EXPECT_EQ(EaseSineIn::create(DelayTime::create(0))->getDuration(), FLT_EPSILON);
}

} // namespace
} // namespace qf::test
