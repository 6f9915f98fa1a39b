/*
 * Steps actions and compares what they did with exact expectations: their defaults and targets,
 * the clamping of time, the refusal of unusable amounts, and the Speed wrapper. Probe actions
 * write their events to an EventLog ("A start", "A 0.5", "A stop"), so one comparison covers both
 * the values and their order. Some tests drive an action directly, with startWithTarget before
 * step; others hand it to the director's ActionManager, whose count of running actions shows that
 * a finished one has left.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/CardinalSplineActions.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/PointArray.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/Speed.h"
#include "scene/actions/TransformActions.h"
#include "scene/actions/easing/EaseActions.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace qf::test {
namespace {

using ActionBaseTest = SceneTest;

TEST_F(ActionBaseTest, NewActionsHaveNoTagFlagsOrTargets)
{
    EventLog log;
    // Two timed actions, an instant one and a bare ExtraAction, so that the defaults are checked
    // across different branches of the hierarchy.
    const std::vector<Action*> actions = {ExtraAction::create(), DelayTime::create(1.0f),
                                          ProbeInterval::create("A", 1.0f, &log), ProbeInstant::create("B", &log)};
    for (Action* action : actions) {
        EXPECT_EQ(action->getTag(), -1);
        EXPECT_EQ(action->getFlags(), 0u);
        EXPECT_EQ(action->getTarget(), nullptr);
        EXPECT_EQ(action->getOriginalTarget(), nullptr);
        EXPECT_EQ(action->description(), "<Action | Tag = -1");
    }
    actions[0]->setTag(42);
    EXPECT_EQ(actions[0]->description(), "<Action | Tag = 42");
}

TEST_F(ActionBaseTest, StopKeepsTheOriginalTarget)
{
    Node* node = Node::create();
    DelayTime* delay = DelayTime::create(1.0f);
    delay->startWithTarget(node);
    EXPECT_EQ(delay->getTarget(), node);
    delay->stop();
    EXPECT_EQ(delay->getTarget(), nullptr);
    // After a stop the original target is the one remaining link to the node; code that needs the
    // node then must not go through getTarget.
    EXPECT_EQ(delay->getOriginalTarget(), node);
}

// Starts the action and steps it frames times with dt.
void stepFrames(ActionInterval* action, float dt, int frames, bool* doneAfter)
{
    action->startWithTarget(Node::create());
    // The first step counts no time, so n frames move the action on by (n − 1) × dt: three frames
    // of 0.5 reach 1.0, two reach 0.5.
    for (int frame = 0; frame < frames; ++frame) {
        action->step(dt);
    }
    *doneAfter = action->isDone();
}

TEST_F(ActionBaseTest, IntervalStepsApplyClampedTimeFromAFreeFirstTick)
{
    struct Case {
        const char* what;
        float duration;
        float dt;
        int frames;
        EventLog applied;
        bool done;
    };
    // The log must match in full: one start, then one value per frame. In the overshoot row the
    // elapsed time is 0, 0.7 and 1.4, and the last is applied as 1. With a duration of FLT_EPSILON
    // the first tick still gives 0, and the next 0.1 s lies far past the end, so it gives 1.
    const Case cases[] = {
        {"first tick counts no time", 1.0f, 0.5f, 2, {"A start", "A 0", "A 0.5"}, false},
        {"third frame reaches the end", 1.0f, 0.5f, 3, {"A start", "A 0", "A 0.5", "A 1"}, true},
        {"overshoot is clamped", 1.0f, 0.7f, 3, {"A start", "A 0", "A 0.7", "A 1"}, true},
        {"zero duration becomes FLT_EPSILON", 0.0f, 0.1f, 2, {"A start", "A 0", "A 1"}, true},
        {"negative duration too", -3.0f, 0.1f, 2, {"A start", "A 0", "A 1"}, true},
    };
    for (const Case& c : cases) {
        // The probe holds a pointer to this log, so a new one for each row keeps the events of the
        // rows apart.
        EventLog log;
        ProbeInterval* probe = ProbeInterval::create("A", c.duration, &log);
        bool done = false;
        stepFrames(probe, c.dt, c.frames, &done);
        EXPECT_EQ(log, c.applied) << c.what;
        EXPECT_EQ(done, c.done) << c.what;
    }
}

TEST_F(ActionBaseTest, DurationSetToZeroAfterCreationAppliesTheEndAtOnce)
{
    EventLog log;
    ProbeInterval* probe = ProbeInterval::create("A", 1.0f, &log);
    // Unlike create, setDuration stores the 0 as it is. There is then no time to divide by, and
    // the very first tick applies 1 instead of the usual 0.
    probe->setDuration(0.0f);
    EXPECT_EQ(probe->getDuration(), 0.0f);
    bool done = false;
    stepFrames(probe, 0.1f, 1, &done);
    EXPECT_EQ(log, (EventLog{"A start", "A 1"}));
    EXPECT_TRUE(done);

    EXPECT_EQ(DelayTime::create(0.0f)->getDuration(), FLT_EPSILON);
}

// A move given no time, whichever way (0, a negative duration, NaN), is at its end after its first
// frame and done; never left short of it.
TEST_F(ActionBaseTest, ADurationSetToZeroOrLessEndsAtTheEndValue)
{
    // NaN compares false with any number, so a test for "zero or less" would miss it; it needs its
    // own entry beside the negative values.
    for (const float duration : {0.0f, -1.0f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(duration);
        MoveBy* move = MoveBy::create(1.0f, Vec2(100, 0));
        move->setDuration(duration);
        Node* node = Node::create();
        ActionManager* manager = director->getActionManager();
        manager->addAction(move, node, false);
        // One update has to do both: put the node at x = 100 and let the manager drop the action.
        manager->update(0.1f);
        EXPECT_FLOAT_EQ(node->getPositionX(), 100.0f);
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
    }
}

// NaN or infinite amounts would leave the node at NaN for good: each initialiser refuses them with a
// line, and create gives null.
TEST_F(ActionBaseTest, NonFiniteAmountsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        // The action is made by a function, not stored in the table, so that create runs while the
        // output is being captured.
        std::function<Action*()> make;
    } cases[] = {
        {"MoveBy to {x: NaN}", [&] { return MoveBy::create(1, Vec2(nan, 0)); }},
        {"MoveBy to {y: -Infinity}", [&] { return MoveBy::create(1, Vec2(0, -inf)); }},
        {"MoveTo", [&] { return MoveTo::create(1, Vec2(inf, 0)); }},
        {"JumpBy height", [&] { return JumpBy::create(1, Vec2(1, 1), nan, 2); }},
        {"JumpTo", [&] { return JumpTo::create(1, Vec2(nan, 1), 5, 2); }},
        {"BezierBy", [&] { return BezierBy::create(1, BezierConfig{Vec2(1, 1), Vec2(nan, 0), Vec2(0, 0)}); }},
        {"BezierTo", [&] { return BezierTo::create(1, BezierConfig{Vec2(1, inf), Vec2(0, 0), Vec2(0, 0)}); }},
        {"RotateBy", [&] { return RotateBy::create(1, nan); }},
        {"RotateTo", [&] { return RotateTo::create(1, 0, inf); }},
        {"SkewBy", [&] { return SkewBy::create(1, nan, 0); }},
        {"SkewTo", [&] { return SkewTo::create(1, 0, nan); }},
        {"ScaleBy", [&] { return ScaleBy::create(1, inf); }},
        {"ScaleTo", [&] { return ScaleTo::create(1, 1, 1, nan); }},
        {"Place", [&] { return Place::create(Vec2(nan, nan)); }},
        {"Speed", [&] { return Speed::create(DelayTime::create(1), nan); }},
        {"EaseIn's rate", [&] { return EaseIn::create(DelayTime::create(1), inf); }},
        {"CardinalSplineTo's tension",
         [&] {
             // Both points are finite here, which leaves the tension as the one thing to refuse.
             PointArray* points = PointArray::create(2);
             points->addControlPoint(Vec2(0, 0));
             points->addControlPoint(Vec2(1, 1));
             return CardinalSplineTo::create(1, points, nan);
         }},
        {"CatmullRomBy's points",
         [&] {
             PointArray* points = PointArray::create(2);
             points->addControlPoint(Vec2(0, 0));
             // The bad value sits in the second point, so looking at the first alone would not
             // find it.
             points->addControlPoint(Vec2(inf, 1));
             return CatmullRomBy::create(1, points);
         }},
    };
    for (const auto& refused : cases) {
        testing::internal::CaptureStdout();
        Action* action = refused.make();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(action, nullptr) << refused.what;
        EXPECT_NE(output.find("is refused"), std::string::npos) << refused.what << ": " << output;
    }
    // A running speed keeps its factor.
    Speed* speed = Speed::create(DelayTime::create(1), 2);
    testing::internal::CaptureStdout();
    // A refused setter has no null to return, so the unchanged factor of 2 is what shows the
    // refusal to the caller.
    speed->setSpeed(nan);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("is refused"), std::string::npos);
    EXPECT_EQ(speed->getSpeed(), 2.0f);
}

TEST_F(ActionBaseTest, ANaNDurationCountsAsZero)
{
    // Otherwise every step would apply the end and the action would never be done nor leave its manager.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EventLog log;
    const struct {
        const char* what;
        std::function<FiniteTimeAction*()> make;
        float duration;
        EventLog applied;
    } cases[] = {
        {"created with NaN", [&] { return ProbeInterval::create("A", nan, &log); }, FLT_EPSILON,
         {"A start", "A 0", "A 1", "A stop"}},
        {"a move created with NaN", [&] { return MoveBy::create(nan, Vec2(5, 5)); }, FLT_EPSILON, {}},
        {"set to NaN",
         [&] {
             // Created with a good duration first, so that the line about NaN can come from
             // setDuration alone. The expected duration is then 0, where create would have given
             // FLT_EPSILON.
             ProbeInterval* probe = ProbeInterval::create("A", 1.0f, &log);
             probe->setDuration(nan);
             return probe;
         },
         0.0f, {"A start", "A 1", "A stop"}},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.what);
        // The makers share one log by reference; without this the events of the previous row would
        // count towards the next. The row with the move expects an empty log because a MoveBy
        // writes to none.
        log.clear();
        testing::internal::CaptureStdout();
        FiniteTimeAction* action = made.make();
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_NE(action, nullptr);
        EXPECT_NE(output.find("a duration of NaN seconds counts as 0"), std::string::npos) << output;
        EXPECT_EQ(action->getDuration(), made.duration);

        Node* node = Node::create();
        ActionManager* manager = director->getActionManager();
        manager->addAction(action, node, false);
        manager->update(0.5f);
        // An action created with NaN needs this second update: the first applies 0 and the second
        // 1. The one set to NaN has already ended and left after the first.
        manager->update(0.5f);
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
        EXPECT_EQ(log, made.applied);
    }
}

TEST_F(ActionBaseTest, SpeedScalesTheInnerSteps)
{
    EventLog log;
    Speed* speed = Speed::create(ProbeInterval::create("A", 1.0f, &log), 2.0f);
    ASSERT_NE(speed, nullptr);
    speed->startWithTarget(Node::create());
    // The free first tick uses this step up whatever its length. The next two hand on 0.25 × 2 =
    // 0.5 each, so the inner second is complete after 0.5 s of frames.
    speed->step(0.1f);
    speed->step(0.25f);
    EXPECT_FALSE(speed->isDone());
    speed->step(0.25f);
    EXPECT_TRUE(speed->isDone()) << "0.5 s of frame time after the first tick";
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.5", "A 1"}));

    speed->stop();
    // The stop has to reach the inner action too, or the probe would keep its target and log
    // nothing.
    EXPECT_EQ(log.back(), "A stop");
    EXPECT_EQ(speed->getTarget(), nullptr);
}

TEST_F(ActionBaseTest, SpeedZeroFreezesAfterTheFirstTick)
{
    EventLog log;
    Speed* speed = Speed::create(ProbeInterval::create("A", 1.0f, &log), 0.0f);
    speed->startWithTarget(Node::create());
    for (int frame = 0; frame < 3; ++frame) {
        speed->step(1.0f);
    }
    // Each step hands on 1.0 × 0 = 0 seconds: the probe is applied at 0 again and again and does
    // not get any nearer to its end.
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0", "A 0"}));
    EXPECT_FALSE(speed->isDone());
}

TEST_F(ActionBaseTest, SpeedRefusesMissingPartsAndClonesAndReversesItsInnerAction)
{
    EXPECT_EQ(Speed::create(nullptr, 1.0f), nullptr);

    EventLog log;
    Speed* speed = Speed::create(ProbeInterval::create("A", 2.0f, &log), 3.0f);
    // With a null target the inner action must not be started either, which the empty log shows.
    speed->startWithTarget(nullptr);
    EXPECT_EQ(speed->getOriginalTarget(), nullptr) << "a null target changes nothing";
    EXPECT_TRUE(log.empty());

    Speed* copy = speed->clone();
    ASSERT_NE(copy, nullptr);
    // The clone needs an inner action of its own, as two Speeds driving the same one would both
    // advance its time.
    EXPECT_NE(copy->getInnerAction(), speed->getInnerAction());
    EXPECT_EQ(copy->getSpeed(), 3.0f);
    Speed* reversed = speed->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(Node::create());
    // The reversed probe logs under A', so this entry shows that reverse() wraps the reverse of
    // the inner action and not the action itself.
    EXPECT_EQ(log.back(), "A' start");

    // Without an inner action a Speed is inert: done, no clone.
    speed->setInnerAction(nullptr);
    EXPECT_TRUE(speed->isDone());
    EXPECT_EQ(speed->clone(), nullptr);
    // There is nothing to pass the time on to, and the step has to return without touching an
    // inner action.
    speed->step(1.0f);
}

TEST_F(ActionBaseTest, ExtraActionIsDoneAtOnceAndCopiesAreNewObjects)
{
    ExtraAction* extra = ExtraAction::create();
    EXPECT_EQ(extra->getDuration(), 0.0f);
    EXPECT_TRUE(extra->isDone());
    ExtraAction* copy = extra->clone();
    ExtraAction* reversed = extra->reverse();
    // Although an ExtraAction has no duration to copy, clone and reverse must still give separate
    // objects, because each keeps its own target and tag.
    EXPECT_NE(copy, extra);
    EXPECT_NE(reversed, extra);
    EXPECT_NE(copy, reversed);
}

TEST_F(ActionBaseTest, CloneThroughTheClonableInterfaceIsTheActionsClone)
{
    DelayTime* delay = DelayTime::create(2.0f);
    Clonable* clonable = delay;
    // The call goes through the base interface, so the cast succeeds only if the override of
    // DelayTime itself is the one that ran.
    auto* copy = dynamic_cast<DelayTime*>(clonable->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDuration(), 2.0f);
}

} // namespace
} // namespace qf::test
