#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/InstantActions.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/ReverseTime.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/Spawn.h"
#include "scene/actions/compositions/TargetedAction.h"

#include <cfloat>
#include <functional>
#include <initializer_list>
#include <typeinfo>

namespace qf::test {
namespace {

class CompositionTest : public SceneTest {
protected:
    ProbeInterval* interval(const std::string& name, float duration)
    {
        return ProbeInterval::create(name, duration, &log);
    }
    ProbeInstant* instant(const std::string& name) { return ProbeInstant::create(name, &log); }

    // Starts the action on a fresh node, then applies the normalised times; returns what the members did.
    EventLog run(ActionInterval* action, std::initializer_list<float> times)
    {
        node = Node::create();
        action->startWithTarget(node);
        for (float time : times) {
            action->update(time);
        }
        return log;
    }

    EventLog log;
    Node* node = nullptr;
};

TEST_F(CompositionTest, SequenceSplitsTimeBetweenItsMembers)
{
    struct Case {
        const char* what;
        std::initializer_list<float> times;
        EventLog expected;
    };
    // A 1 s and a 2 s member: duration 3, split 1/3.
    const Case cases[] = {
        {"forward through both",
         {0.0f, 1.0f / 6.0f, 0.5f, 1.0f},
         {"A start", "A 0", "A 0.5", "A 1", "A stop", "B start", "B 0.25", "B 1"}},
        {"a jump from the first member to the end",
         {0.2f, 1.0f},
         {"A start", "A 0.6", "A 1", "A stop", "B start", "B 1"}},
        {"a first frame already in the second member starts, finishes and stops the first",
         {0.5f},
         {"A start", "A 1", "A stop", "B start", "B 0.25"}},
        {"running backwards into the first member",
         {0.5f, 0.0f},
         {"A start", "A 1", "A stop", "B start", "B 0.25", "B 0", "B stop", "A start", "A 0"}},
    };
    for (const Case& c : cases) {
        log.clear();
        Sequence* sequence = Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 2.0f));
        ASSERT_NE(sequence, nullptr);
        EXPECT_FLOAT_EQ(sequence->getDuration(), 3.0f);
        EXPECT_EQ(run(sequence, c.times), c.expected) << c.what;
    }
}

TEST_F(CompositionTest, SequenceAppliesAnInstantMemberOnceAndStopsOnlyTheLastRun)
{
    Sequence* sequence = Sequence::create({instant("I"), interval("B", 1.0f), nullptr, interval("never", 1.0f)});
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 1.0f) << "the list ends at the first null";
    run(sequence, {0.0f, 0.5f});
    sequence->stop();
    EXPECT_EQ(log, (EventLog{"I start", "I 1", "I stop", "B start", "B 0", "B 0.5", "B stop"}));
}

TEST_F(CompositionTest, SequenceOfOneActionPairsItWithAnExtraAction)
{
    Sequence* sequence = Sequence::create({interval("A", 1.0f)});
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(run(sequence, {0.5f, 1.0f}), (EventLog{"A start", "A 0.5", "A 1", "A stop"}));

    Vector<FiniteTimeAction*> single;
    single.pushBack(interval("C", 2.0f));
    Sequence* fromVector = Sequence::create(single);
    ASSERT_NE(fromVector, nullptr);
    EXPECT_FLOAT_EQ(fromVector->getDuration(), 2.0f);
}

TEST_F(CompositionTest, SequenceOfManyActionsNestsPairsFromTheLeft)
{
    Vector<FiniteTimeAction*> actions;
    for (const char* name : {"A", "B", "C"}) {
        actions.pushBack(interval(name, 1.0f));
    }
    Sequence* sequence = Sequence::create(actions);
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 3.0f);
    run(sequence, {0.1f, 0.5f, 0.9f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0.3", "A 1", "A stop", "B start", "B 0.5", "B 1", "B stop", "C start",
                             "C 0.7"}));
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
    EXPECT_EQ(Sequence::create({nullptr}), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(interval("A", 1.0f), nullptr), nullptr);
}

TEST_F(CompositionTest, SequenceReverseRunsTheReversedMembersBackwards)
{
    Sequence* reversed = Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 3.0f))->reverse();
    ASSERT_NE(reversed, nullptr);
    run(reversed, {0.5f, 1.0f});
    EXPECT_EQ(log, (EventLog{"B' start", "B' 0.6667", "B' 1", "B' stop", "A' start", "A' 1"}));
    // A member without a reverse (DelayTime has one, MoveTo not) leaves the sequence without one.
    EXPECT_EQ(Sequence::createWithTwoActions(DelayTime::create(1.0f), MoveTo::create(1.0f, Vec2(1, 1)))->reverse(),
              nullptr);
}

TEST_F(CompositionTest, SpawnPadsTheShorterMemberWithADelay)
{
    Spawn* spawn = Spawn::createWithTwoActions(interval("A", 1.0f), interval("B", 3.0f));
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    run(spawn, {0.0f, 1.0f / 6.0f, 0.5f});
    // A is wrapped in a sequence with a 2 s delay: it runs during the first third of the time.
    EXPECT_EQ(log, (EventLog{"B start", "A start", "A 0", "B 0", "A 0.5", "B 0.1667", "A 1", "A stop", "B 0.5"}));

    log.clear();
    Spawn* equal = Spawn::create({interval("C", 2.0f), interval("D", 2.0f)});
    run(equal, {0.25f});
    EXPECT_EQ(log, (EventLog{"C start", "D start", "C 0.25", "D 0.25"}));
    equal->stop();
    EXPECT_EQ(log.back(), "D stop");
}

TEST_F(CompositionTest, RepeatCrossesRunBoundaries)
{
    Repeat* repeat = Repeat::create(interval("A", 1.0f), 3);
    ASSERT_NE(repeat, nullptr);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    run(repeat, {0.0f, 0.25f, 0.5f, 0.6f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.75", "A 1", "A stop", "A start", "A 0.5", "A 0.8"}));
    EXPECT_FALSE(repeat->isDone());

    log.clear();
    repeat->update(1.0f);
    EXPECT_EQ(log, (EventLog{"A 1", "A stop", "A start", "A 1", "A stop", "A start", "A stop"}));
    EXPECT_TRUE(repeat->isDone());
}

TEST_F(CompositionTest, RepeatOfAnInstantActionRunsEveryTimeInTheFirstFrame)
{
    Repeat* repeat = Repeat::create(instant("I"), 3);
    run(repeat, {0.0f});
    EXPECT_EQ(log, (EventLog{"I start", "I 1", "I stop", "I start", "I 1", "I stop", "I start", "I 1", "I stop",
                             "I start"}));
    EXPECT_TRUE(repeat->isDone());
    log.clear();
    repeat->update(1.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(CompositionTest, RepeatOfZeroTimesIsDoneAfterOneFrame)
{
    Repeat* repeat = Repeat::create(interval("A", 1.0f), 0);
    EXPECT_EQ(repeat->getDuration(), FLT_EPSILON);
    repeat->startWithTarget(Node::create());
    repeat->step(0.1f);
    EXPECT_EQ(log, (EventLog{"A start", "A 0"}));
    EXPECT_TRUE(repeat->isDone());
}

TEST_F(CompositionTest, HugeRepeatCountsOfActionsThatTakeNoTimeAreRefused)
{
    // Their runs all fall due in one frame; spread over frames, a sequence would stop them half done.
    int calls = 0;
    const auto counter = [&calls]() { return CallFunc::create([&calls]() { ++calls; }); };
    const struct {
        const char* what;
        std::function<FiniteTimeAction*()> inner;
        unsigned int times;
        bool made;
    } cases[] = {
        {"an instant action at the bound", counter, Repeat::kMaxRunsPerUpdate, true},
        {"an instant action above the bound", counter, Repeat::kMaxRunsPerUpdate + 1, false},
        {"a count of -1 from a script", counter, 4294967295u, false},
        {"a delay of no time above the bound", [] { return DelayTime::create(0.0f); }, 30000, false},
        {"a delay that takes time", [] { return DelayTime::create(0.01f); }, 30000, true},
    };
    for (const auto& repeated : cases) {
        SCOPED_TRACE(repeated.what);
        testing::internal::CaptureStdout();
        Repeat* repeat = Repeat::create(repeated.inner(), repeated.times);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(repeat != nullptr, repeated.made);
        EXPECT_EQ(output.find("are refused") != std::string::npos, !repeated.made) << output;
    }

    // What is made runs every time, inside a sequence that moves on at once.
    calls = 0;
    Sequence* sequence = Sequence::create({Repeat::create(counter(), Repeat::kMaxRunsPerUpdate),
                                           DelayTime::create(1.0f)});
    sequence->startWithTarget(Node::create());
    sequence->step(0.0f);
    sequence->step(0.5f);
    EXPECT_EQ(calls, static_cast<int>(Repeat::kMaxRunsPerUpdate));
}

TEST_F(CompositionTest, RepeatForeverCarriesTheOvershootIntoTheNextRun)
{
    RepeatForever* forever = RepeatForever::create(interval("A", 1.0f));
    ASSERT_NE(forever, nullptr);
    forever->startWithTarget(Node::create());
    for (int frame = 0; frame < 4; ++frame) {
        forever->step(0.4f);
    }
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.4", "A 0.8", "A 1", "A start", "A 0", "A 0.2"}));
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

TEST_F(CompositionTest, RepeatForeverWrapsAnOvershootLongerThanARun)
{
    RepeatForever* forever = RepeatForever::create(interval("A", 1.0f));
    forever->startWithTarget(Node::create());
    forever->step(0.0f);
    forever->step(3.5f);
    // 2.5 s past the end: fmodf(2.5, 1) = 0.5 carried.
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 1", "A start", "A 0", "A 0.5"}));
}

TEST_F(CompositionTest, ReverseTimePlaysAClonedActionBackwards)
{
    ProbeInterval* original = interval("A", 2.0f);
    ReverseTime* reversed = ReverseTime::create(original);
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
    run(reversed, {0.0f, 0.25f, 1.0f});
    reversed->stop();
    EXPECT_EQ(log, (EventLog{"A start", "A 1", "A 0.75", "A 0", "A stop"}));
    EXPECT_EQ(original->getTarget(), nullptr) << "the given action itself never runs";

    EXPECT_EQ(ReverseTime::create(nullptr), nullptr);
    // Its reverse plays forwards again.
    log.clear();
    run(reversed->reverse(), {0.25f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0.25"}));
}

TEST_F(CompositionTest, ReverseTimeOfAMoveStartsAtTheEnd)
{
    Node* moved = Node::create();
    ReverseTime* reversed = ReverseTime::create(MoveBy::create(1.0f, Vec2(100, 0)));
    reversed->startWithTarget(moved);
    reversed->update(0.0f);
    EXPECT_FLOAT_EQ(moved->getPositionX(), 100.0f);
    reversed->update(1.0f);
    EXPECT_FLOAT_EQ(moved->getPositionX(), 0.0f);
}

TEST_F(CompositionTest, ReverseOfAReversedInstantActionIsAnIntervalAction)
{
    ReverseTime* reversed = ReverseTime::create(instant("I"));
    ActionInterval* forwards = reversed->reverse();
    ASSERT_NE(forwards, nullptr);
    run(forwards, {1.0f});
    EXPECT_EQ(log, (EventLog{"I start", "I 1"}));
}

TEST_F(CompositionTest, TargetedActionRunsOnTheForcedTarget)
{
    Node* forced = Node::create();
    Node* own = Node::create();
    Node* seen = nullptr;
    TargetedAction* targeted = TargetedAction::create(
        forced, Sequence::create({DelayTime::create(1.0f), CallFuncN::create([&seen](Node* node) { seen = node; })}));
    ASSERT_NE(targeted, nullptr);
    targeted->startWithTarget(own);
    targeted->update(0.5f);
    EXPECT_EQ(seen, nullptr);
    targeted->update(1.0f);
    EXPECT_EQ(seen, forced);
    targeted->stop();
    EXPECT_EQ(targeted->getTarget(), own) << "stop leaves the targeted action's own target";

    EXPECT_EQ(TargetedAction::create(forced, nullptr), nullptr);
    TargetedAction* nowhere = TargetedAction::create(nullptr, interval("A", 1.0f));
    ASSERT_NE(nowhere, nullptr);
    run(nowhere, {0.5f});
    EXPECT_TRUE(log.empty()) << "without a forced target nothing runs";
}

// Script may replace the forced target of a running action and drop the old one: the held action goes
// on moving the node it was started on, which stays alive until the targeted action stops.
TEST_F(CompositionTest, AForcedTargetReplacedWhileRunningStaysHeldUntilTheActionStops)
{
    int destroyed = 0;
    Node* first = new CountedNode(&destroyed);
    Node* second = Node::create();
    TargetedAction* targeted = TargetedAction::create(first, MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    ASSERT_NE(targeted, nullptr);
    targeted->retain();
    targeted->startWithTarget(Node::create());
    targeted->update(0.0f);
    targeted->setForcedTarget(second);
    first->release(); // the only reference besides the action's
    ASSERT_EQ(destroyed, 0) << "the held action still runs on the first forced target";
    targeted->update(0.5f);
    EXPECT_FLOAT_EQ(first->getPositionX(), 50.0f);
    EXPECT_FLOAT_EQ(second->getPositionX(), 0.0f);
    targeted->stop();
    EXPECT_EQ(destroyed, 1) << "released when the action stops";

    // Started again, it runs on the new forced target; the action's destruction releases what it holds.
    targeted->startWithTarget(Node::create());
    targeted->update(0.0f);
    targeted->update(1.0f);
    EXPECT_FLOAT_EQ(second->getPositionX(), 100.0f);
    int destroyedLater = 0;
    Node* third = new CountedNode(&destroyedLater);
    targeted->setForcedTarget(third);
    third->release();
    targeted->release();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(destroyedLater, 1);
}

TEST_F(CompositionTest, ClonesAreIndependentAndUnstarted)
{
    Node* other = Node::create();
    const std::vector<ActionInterval*> originals = {
        Sequence::create({interval("A", 1.0f), interval("B", 1.0f)}),
        Spawn::create({interval("A", 1.0f), interval("B", 2.0f)}),
        Repeat::create(interval("A", 1.0f), 2),
        RepeatForever::create(interval("A", 1.0f)),
        ReverseTime::create(interval("A", 1.0f)),
        TargetedAction::create(other, interval("A", 1.0f)),
        DelayTime::create(1.5f),
    };
    for (ActionInterval* original : originals) {
        original->startWithTarget(Node::create());
        ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->getTarget(), nullptr);
        EXPECT_FLOAT_EQ(copy->getDuration(), original->getDuration());
        EXPECT_EQ(typeid(*copy), typeid(*original));
        ActionInterval* reversed = original->reverse();
        ASSERT_NE(reversed, nullptr);
        EXPECT_FLOAT_EQ(reversed->getDuration(), original->getDuration());
    }
}

} // namespace
} // namespace qf::test
