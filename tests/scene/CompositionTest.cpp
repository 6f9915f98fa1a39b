/*
 * Pins down when compositions start, update and stop their members. The probe actions write each
 * call into the fixture's log as text; a test feeds a composition normalised times through run(),
 * or seconds through step(), and compares the whole log, so a call too many fails as surely as one
 * missing. The log grows until a test clears it. Later tests use real moves and callbacks, many of
 * them under the ActionManager, to check end positions, durations, lifetimes and clones.
 */
#include "ActionProbes.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/ReverseTime.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/Spawn.h"
#include "scene/actions/compositions/TargetedAction.h"
#include "scene/actions/easing/EaseActions.h"

#include <cfloat>
#include <cmath>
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
        // Kept in the fixture, so that a test can start the action again on the same node.
        node = Node::create();
        action->startWithTarget(node);
        for (float time : times) {
            action->update(time);
        }
        // The whole log, including anything written before this call, so a test that runs twice
        // clears it in between.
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
         {"A start", "A 0", "A 0.5", "A 1", "B start", "B 0.25", "B 1"}},
        {"a jump from the first member to the end",
         {0.2f, 1.0f},
         {"A start", "A 0.6", "A 1", "B start", "B 1"}},
        {"a first frame already in the second member starts and finishes the first",
         {0.5f},
         {"A start", "A 1", "B start", "B 0.25"}},
        {"running backwards into the first member returns the second to its start and moves the first on, "
         "neither started again",
         {0.5f, 0.0f, 0.5f},
         {"A start", "A 1", "B start", "B 0.25", "B 0", "A 0", "A 1", "B 0.25"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // A has the first third of the time and B the rest. At 1/6, A is at (1/6) / (1/3) = 0.5;
        // at 0.5, B is at (0.5 - 1/3) / (2/3) = 0.25. At 0.2, A is at 0.6.
        Sequence* sequence = Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 2.0f));
        ASSERT_NE(sequence, nullptr);
        EXPECT_FLOAT_EQ(sequence->getDuration(), 3.0f);
        EXPECT_EQ(run(sequence, c.times), c.expected) << c.what;
        log.clear();
        // Each case ends with both members started, so both must be stopped, the later one first.
        sequence->stop();
        EXPECT_EQ(log, (EventLog{"B stop", "A stop"})) << "what ran stops with the sequence: " << c.what;
    }
}

TEST_F(CompositionTest, SequenceAppliesAnInstantMemberOnceARunAndStopsWhatRanWhenItStops)
{
    // The instant member takes no time, so the split lies at 0 and B fills the whole second. What
    // follows the null is never part of the sequence.
    Sequence* sequence = Sequence::create({instant("I"), interval("B", 1.0f), nullptr, interval("never", 1.0f)});
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(sequence->getDuration(), 1.0f) << "the list ends at the first null";
    // Time 0 is already past the instant member: it is applied, with time 1, and B starts in the
    // same update. The update at 0.5 does not touch it again.
    run(sequence, {0.0f, 0.5f});
    sequence->stop();
    EXPECT_EQ(log, (EventLog{"I start", "I 1", "B start", "B 0", "B 0.5", "B stop", "I stop"}));

    // Time that goes back over an instant member and forth again (an ease that swings back) does not
    // repeat it; a new run does.
    log.clear();
    Sequence* around = Sequence::createWithTwoActions(interval("A", 1.0f), instant("I"));
    // The second member takes no time, so A gets the sequence's time unchanged, up to 1. The 0.9
    // moves A back, the 1.2 finishes it again without a second call to I, and the last 1.0 finds
    // nothing left to do.
    run(around, {0.5f, 1.0f, 0.9f, 1.2f, 1.0f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0.5", "A 1", "I start", "I 1", "A 0.9", "A 1"}));
    log.clear();
    around->stop();
    // A new start forgets that the instant member was applied, so this run applies it once more.
    around->startWithTarget(node);
    around->update(1.0f);
    EXPECT_EQ(log, (EventLog{"I stop", "A stop", "A start", "A 1", "I start", "I 1"}));
}

TEST_F(CompositionTest, SequenceOfOneActionPairsItWithAnExtraAction)
{
    // The extra action leaves no mark in the log and takes no time: A still gets 0.5 at 0.5.
    Sequence* sequence = Sequence::create({interval("A", 1.0f)});
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(run(sequence, {0.5f, 1.0f}), (EventLog{"A start", "A 0.5", "A 1"}));

    Vector<FiniteTimeAction*> single;
    single.pushBack(interval("C", 2.0f));
    Sequence* fromVector = Sequence::create(single);
    ASSERT_NE(fromVector, nullptr);
    // The vector form behaves the same way, and the extra action adds nothing to the 2 s.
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
    // The shape is ((A, B), C), and the inner pair has two thirds of the time. 0.1 is 0.15 of the
    // pair and 0.3 of A; 0.5 is 0.75 of the pair, which finishes A and puts B at 0.5; 0.9 puts C
    // at (0.9 - 2/3) / (1/3) = 0.7.
    run(sequence, {0.1f, 0.5f, 0.9f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0.3", "A 1", "B start", "B 0.5", "B 1", "C start", "C 0.7"}));
    // Without a first action, or without the second of a pair, there is no sequence but null,
    // which callers have to expect.
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
    EXPECT_EQ(Sequence::create({nullptr}), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(interval("A", 1.0f), nullptr), nullptr);
}

TEST_F(CompositionTest, SequenceReverseRunsTheReversedMembersBackwards)
{
    Sequence* reversed = Sequence::createWithTwoActions(interval("A", 1.0f), interval("B", 3.0f))->reverse();
    ASSERT_NE(reversed, nullptr);
    // The reversed B comes first and has 3 of the 4 s, so at 0.5 it is at 0.5 / 0.75 = 0.6667. The
    // probes mark a reversed member with an apostrophe.
    run(reversed, {0.5f, 1.0f});
    EXPECT_EQ(log, (EventLog{"B' start", "B' 0.6667", "B' 1", "A' start", "A' 1"}));
    // A member without a reverse (DelayTime has one, MoveTo not) leaves the sequence without one.
    EXPECT_EQ(Sequence::createWithTwoActions(DelayTime::create(1.0f), MoveTo::create(1.0f, Vec2(1, 1)))->reverse(),
              nullptr);
}

TEST_F(CompositionTest, SpawnPadsTheShorterMemberWithADelay)
{
    Spawn* spawn = Spawn::createWithTwoActions(interval("A", 1.0f), interval("B", 3.0f));
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    // B starts with the spawn itself, but A sits inside the padding sequence, which starts it at
    // the first update; that is why B start comes before A start. At 1/6, A is halfway through its
    // third and B at 0.1667.
    run(spawn, {0.0f, 1.0f / 6.0f, 0.5f});
    // A is wrapped in a sequence with a 2 s delay: it runs during the first third of the time.
    EXPECT_EQ(log, (EventLog{"B start", "A start", "A 0", "B 0", "A 0.5", "B 0.1667", "A 1", "B 0.5"}));

    log.clear();
    // Members of equal length need no padding, so both start with the spawn, in the order given.
    Spawn* equal = Spawn::create({interval("C", 2.0f), interval("D", 2.0f)});
    run(equal, {0.25f});
    EXPECT_EQ(log, (EventLog{"C start", "D start", "C 0.25", "D 0.25"}));
    equal->stop();
    // The second member is the last to stop, the other way round from a sequence.
    EXPECT_EQ(log.back(), "D stop");
}

TEST_F(CompositionTest, RepeatCrossesRunBoundaries)
{
    Repeat* repeat = Repeat::create(interval("A", 1.0f), 3);
    ASSERT_NE(repeat, nullptr);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    // The time times 3 gives the run and the place in it. 0.25 is 0.75 of the first run; 0.5 is
    // 1.5, so the first run is finished and stopped before the second starts at 0.5; 0.6 is 0.8 of
    // the second.
    run(repeat, {0.0f, 0.25f, 0.5f, 0.6f});
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.75", "A 1", "A stop", "A start", "A 0.5", "A 0.8"}));
    EXPECT_FALSE(repeat->isDone());

    log.clear();
    // Passes from 1.8 to 3 runs: the second run is finished and stopped, and the third is started
    // and finished but not stopped.
    repeat->update(1.0f);
    EXPECT_EQ(log, (EventLog{"A 1", "A stop", "A start", "A 1"}));
    EXPECT_TRUE(repeat->isDone());
    log.clear();
    repeat->stop();
    EXPECT_EQ(log, (EventLog{"A stop"})) << "the last run stops with the repeat";
}

TEST_F(CompositionTest, RepeatOfAnInstantActionRunsEveryTimeInTheFirstFrame)
{
    Repeat* repeat = Repeat::create(instant("I"), 3);
    // Runs without length all fall due at time 0, each with its own start and stop except the
    // last, which stays open until the repeat stops.
    run(repeat, {0.0f});
    EXPECT_EQ(log, (EventLog{"I start", "I 1", "I stop", "I start", "I 1", "I stop", "I start", "I 1"}));
    EXPECT_TRUE(repeat->isDone());
    log.clear();
    // All the runs have been made, so the end of the time adds none.
    repeat->update(1.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(CompositionTest, RepeatOfZeroTimesIsDoneAfterOneFrame)
{
    Repeat* repeat = Repeat::create(interval("A", 1.0f), 0);
    // The duration is FLT_EPSILON and not 0, even with nothing to repeat.
    EXPECT_EQ(repeat->getDuration(), FLT_EPSILON);
    repeat->startWithTarget(Node::create());
    // The first step counts no time, whatever it is given, so the member is started and set to 0.
    // That alone makes the repeat done.
    repeat->step(0.1f);
    EXPECT_EQ(log, (EventLog{"A start", "A 0"}));
    EXPECT_TRUE(repeat->isDone());
}

TEST_F(CompositionTest, HugeRepeatCountsOfActionsThatTakeNoTimeAreRefused)
{
    // Their runs all fall due in one frame; spread over frames, a sequence would stop them half done.
    int calls = 0;
    // Makes a new CallFunc at each call, so it can also serve as a maker in the table below.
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
        // Only one capture may be open at a time, so it is closed before anything is checked.
        testing::internal::CaptureStdout();
        Repeat* repeat = Repeat::create(repeated.inner(), repeated.times);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(repeat != nullptr, repeated.made);
        // Checked both ways: a refusal must be announced, and an accepted count must print no such
        // line.
        EXPECT_EQ(output.find("are refused") != std::string::npos, !repeated.made) << output;
    }

    // What is made runs every time, inside a sequence that moves on at once.
    calls = 0;
    Sequence* sequence = Sequence::create({Repeat::create(counter(), Repeat::kMaxRunsPerUpdate),
                                           DelayTime::create(1.0f)});
    sequence->startWithTarget(Node::create());
    sequence->step(0.0f);
    // Half a second in, the sequence has long left the repeat, so runs not made by now would never
    // be made.
    sequence->step(0.5f);
    EXPECT_EQ(calls, static_cast<int>(Repeat::kMaxRunsPerUpdate));
}

TEST_F(CompositionTest, RepeatForeverCarriesTheOvershootIntoTheNextRun)
{
    RepeatForever* forever = RepeatForever::create(interval("A", 1.0f));
    ASSERT_NE(forever, nullptr);
    forever->startWithTarget(Node::create());
    // The first step counts no time, so the steps reach 0, 0.4, 0.8 and 1.2 s. The last one
    // finishes the run and carries the 0.2 s over into the next.
    for (int frame = 0; frame < 4; ++frame) {
        forever->step(0.4f);
    }
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 0.4", "A 0.8", "A 1", "A start", "A 0", "A 0.2"}));
    EXPECT_FALSE(forever->isDone());
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

TEST_F(CompositionTest, RepeatForeverRunsEveryRunThatFellDueInAFrame)
{
    RepeatForever* forever = RepeatForever::create(interval("A", 1.0f));
    forever->startWithTarget(Node::create());
    // Uses up the first step, which counts no time, so that the 3.5 s below count in full.
    forever->step(0.0f);
    forever->step(3.5f);
    // 3.5 s: the first run and two whole runs more, then half of the fourth.
    EXPECT_EQ(log, (EventLog{"A start", "A 0", "A 1", "A start", "A 0", "A 1", "A start", "A 0", "A 1", "A start",
                             "A 0", "A 0.5"}));

    // A run that ends exactly on a frame is finished once and the next one started once.
    log.clear();
    // 0.5 + 0.5 reaches exactly 1, with nothing left over. The new run gets 0 twice: once from its
    // first step and once for the overshoot of 0.
    forever->step(0.5f);
    EXPECT_EQ(log, (EventLog{"A 1", "A start", "A 0", "A 0"}));
}

TEST_F(CompositionTest, RepeatForeverOfRunsOfNoTimeIsBounded)
{
    // A run of FLT_EPSILON: millions fall due in a frame; the bound runs, with one line.
    int calls = 0;
    RepeatForever* forever = RepeatForever::create(
        Sequence::createWithTwoActions(DelayTime::create(0.0f), CallFunc::create([&calls] { ++calls; })));
    forever->startWithTarget(Node::create());
    forever->step(0.0f);
    // Clears what the first step did, so that only the two long steps are counted.
    calls = 0;
    testing::internal::CaptureStdout();
    forever->step(0.5f);
    forever->step(0.5f);
    const std::string output = testing::internal::GetCapturedStdout();
    // Each of the two steps stops at the bound, however many runs are still due.
    EXPECT_EQ(calls, static_cast<int>(2 * RepeatForever::kMaxRunsPerStep));
    EXPECT_NE(output.find("fell due in one frame"), std::string::npos) << output;
    // The first and the last place of the text are the same, so it was printed once, although both
    // steps hit the bound.
    EXPECT_EQ(output.find("fell due in one frame"), output.rfind("fell due in one frame")) << "told once: " << output;

    // A run given no time at all (setDuration(0)) ends at its first tick: it runs about once a frame.
    calls = 0;
    Sequence* nothing = Sequence::createWithTwoActions(DelayTime::create(1.0f), CallFunc::create([&calls] { ++calls; }));
    // Set on the finished sequence, whose own members keep the durations they were made with.
    nothing->setDuration(0.0f);
    RepeatForever* once = RepeatForever::create(nothing);
    once->startWithTarget(Node::create());
    for (int frame = 0; frame < 10; ++frame) {
        once->step(0.25f);
    }
    // Ten steps may make ten or eleven calls; what matters is that the runs neither stall nor pile
    // up within a frame.
    EXPECT_GE(calls, 10);
    EXPECT_LE(calls, 11);
}

TEST_F(CompositionTest, ReverseTimePlaysAClonedActionBackwards)
{
    ProbeInterval* original = interval("A", 2.0f);
    ReverseTime* reversed = ReverseTime::create(original);
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
    // Each time t reaches the member as 1 - t: 0 gives 1, 0.25 gives 0.75 and 1 gives 0.
    run(reversed, {0.0f, 0.25f, 1.0f});
    reversed->stop();
    EXPECT_EQ(log, (EventLog{"A start", "A 1", "A 0.75", "A 0", "A stop"}));
    // create runs a clone, so the action passed in gets no target and stays free for other use.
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
    // The move takes the node's place at the start as its own start, so its end, 100, is applied
    // at once and the node then travels back to 0.
    reversed->update(0.0f);
    EXPECT_FLOAT_EQ(moved->getPositionX(), 100.0f);
    reversed->update(1.0f);
    EXPECT_FLOAT_EQ(moved->getPositionX(), 0.0f);
}

TEST_F(CompositionTest, ReverseOfAReversedInstantActionIsAnIntervalAction)
{
    ReverseTime* reversed = ReverseTime::create(instant("I"));
    // reverse() promises an ActionInterval, which an instant action is not, so the instant action
    // cannot be handed back as it is.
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
    // The targeted action is started on its own node, yet the sequence inside it must be started
    // on the forced one.
    targeted->startWithTarget(own);
    // The callback comes at the end of the 1 s delay, so halfway through nothing has been seen
    // yet.
    targeted->update(0.5f);
    EXPECT_EQ(seen, nullptr);
    targeted->update(1.0f);
    EXPECT_EQ(seen, forced);
    targeted->stop();
    EXPECT_EQ(targeted->getTarget(), own) << "stop leaves the targeted action's own target";

    EXPECT_EQ(TargetedAction::create(forced, nullptr), nullptr);
    // A missing forced target does not prevent creation, unlike a missing action. The result takes
    // part in a run and leaves its member alone.
    TargetedAction* nowhere = TargetedAction::create(nullptr, interval("A", 1.0f));
    ASSERT_NE(nowhere, nullptr);
    run(nowhere, {0.5f});
    EXPECT_TRUE(log.empty()) << "without a forced target nothing runs";
}

// The forced target is named, not held: what keeps it is its own holder (a parent; in script, the
// targeted action's script object keeps the forced target's). A replaced forced target stays the node
// of the running held action until it stops.
TEST_F(CompositionTest, TheForcedTargetIsNamedNotHeld)
{
    int destroyed = 0;
    // Made with new, so the test holds the only reference, and a single release must destroy it.
    Node* first = new CountedNode(&destroyed);
    Node* second = Node::create();
    TargetedAction* targeted = TargetedAction::create(first, MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    ASSERT_NE(targeted, nullptr);
    // Held by the test through two runs, up to the release at the end.
    targeted->retain();
    targeted->startWithTarget(Node::create());
    targeted->update(0.0f);
    // Changed in the middle of a run: the held move has already been started on the first node,
    // and the change counts from the next start.
    targeted->setForcedTarget(second);
    targeted->update(0.5f);
    EXPECT_FLOAT_EQ(first->getPositionX(), 50.0f) << "the running held action stays on its node";
    EXPECT_FLOAT_EQ(second->getPositionX(), 0.0f);
    first->release();
    EXPECT_EQ(destroyed, 1) << "nothing but its creator held it";
    // The node of the held move is gone by now; the update and the stop must get by without it.
    targeted->update(1.0f);
    targeted->stop();

    // Started again, it runs on the new forced target.
    targeted->startWithTarget(Node::create());
    targeted->update(0.0f);
    targeted->update(1.0f);
    // The move starts again from the second node's own position, 0, and covers its full 100 there.
    EXPECT_FLOAT_EQ(second->getPositionX(), 100.0f);
    targeted->release();
}

// A node taken out of its scene without cleanup (its actions wait) and dropped goes, with its running
// actions, also when one of them is a targeted action aimed at the node itself or at its parent.
TEST_F(CompositionTest, ANodeRunningATargetedActionAimedAtItselfOrItsParentIsFreedOnceDropped)
{
    ActionManager* manager = director->getActionManager();
    for (const bool atParent : {false, true}) {
        SCOPED_TRACE(atParent ? "aimed at its parent" : "aimed at itself");
        Node* scene = Node::create();
        int parentsDestroyed = 0;
        int childrenDestroyed = 0;
        // Both nodes are made with new, so the test holds a reference besides that of their parent
        // and gives it up further down.
        Node* parent = new CountedNode(&parentsDestroyed);
        Node* child = new CountedNode(&childrenDestroyed);
        scene->addChild(parent);
        parent->addChild(child);
        // The action belongs to the child in the manager, whichever node it is aimed at. When it
        // is aimed at the child itself, a counted reference from the action to its target would
        // close a circle that keeps the node alive.
        manager->addAction(RepeatForever::create(TargetedAction::create(atParent ? parent : child,
                                                                        MoveBy::create(0.5f, Vec2(1.0f, 0.0f)))),
                           child, false);
        manager->update(0.25f);
        manager->update(0.25f);
        // Without cleanup the manager keeps the child's action, so the action is still there when
        // the last references go.
        parent->removeFromParentAndCleanup(false);
        child->release();
        parent->release();
        // A few more frames, in which the manager meets the actions of nodes that are gone and has
        // to let go of them.
        for (int frame = 0; frame < 3; ++frame) {
            manager->update(0.25f);
        }
        EXPECT_EQ(parentsDestroyed, 1);
        EXPECT_EQ(childrenDestroyed, 1);
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(scene), 0);
    }
}

// A member given a new duration after it was composed: the composition takes it when it next starts,
// so the move is not cut short and what follows it still runs.
TEST_F(CompositionTest, AMembersNewDurationIsTakenAtTheCompositionsNextStart)
{
    struct Case {
        const char* what;
        std::function<FiniteTimeAction*(MoveBy* move, FiniteTimeAction* call)> make;
        // The composition's duration once the move takes 2 s instead of 0.5 s.
        float duration;
    };
    const Case cases[] = {
        {"sequence", [](MoveBy* m, FiniteTimeAction* c) { return Sequence::createWithTwoActions(m, c); }, 2.0f},
        {"sequence of a list",
         [](MoveBy* m, FiniteTimeAction* c) {
             return Sequence::create({DelayTime::create(0.25f), m, DelayTime::create(0.25f), c});
         },
         2.5f},
        {"spawn", [](MoveBy* m, FiniteTimeAction* c) { return Spawn::create({DelayTime::create(1), m, c}); }, 2.0f},
        {"repeat", [](MoveBy* m, FiniteTimeAction* c) { return Repeat::create(Sequence::createWithTwoActions(m, c), 2); },
         4.0f},
        {"reverse time of a sequence",
         [](MoveBy* m, FiniteTimeAction* c) {
             // Built with initWithAction because create would clone the sequence; the new duration
             // would then be set on a move that the composition does not use.
             return createAutoreleased<ReverseTime>(
                 [&](ReverseTime* made) { return made->initWithAction(Sequence::createWithTwoActions(c, m)); });
         },
         2.0f},
        {"ease", [](MoveBy* m, FiniteTimeAction* c) {
             return Sequence::createWithTwoActions(EaseSineInOut::create(m), c);
         }, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int called = 0;
        MoveBy* move = MoveBy::create(0.5f, Vec2(100, 0));
        FiniteTimeAction* composed = c.make(move, CallFunc::create([&called] { ++called; }));
        // Set after composing and before the start, so a total worked out when the composition was
        // made is out of date by now.
        move->setDuration(2.0f);
        Node* moved = Node::create();
        ActionManager* manager = director->getActionManager();
        manager->addAction(composed, moved, false);
        // Read before the first update: adding the action to the manager starts it, and the start
        // takes the new durations. For the list that is 0.25 + 2 + 0.25 = 2.5 s, and for the
        // repeat twice 2 s.
        EXPECT_FLOAT_EQ(composed->getDuration(), c.duration);
        // 200 frames of 0.1 s are 20 s, well beyond the longest composition of 4 s.
        for (int frame = 0; frame < 200 && manager->getNumberOfRunningActionsInTarget(moved) > 0; ++frame) {
            manager->update(0.1f);
        }
        // At least once, since the repeat calls twice.
        EXPECT_GE(called, 1);
        const float moves = std::string(c.what) == "repeat" ? 2 : 1;
        // The repeat moves twice, to 200. The reversed sequence ends where it started, at 0, and
        // the others end at 100. A move cut off after its old 0.5 s would fall short.
        EXPECT_NEAR(std::fabs(moved->getPositionX()), std::string(c.what).find("reverse") == 0 ? 0 : 100 * moves,
                    1e-3);
    }
}

// A callback that stops its own node's actions ends the composition there: nothing after it runs or
// is started on no node.
TEST_F(CompositionTest, ACallbackThatStopsItsNodesActionsEndsTheComposition)
{
    ActionManager* manager = director->getActionManager();
    // The callback stands first in a sequence, last in a repeated sequence and beside a longer
    // member in a spawn, so the composition is stopped at different points of its own update.
    const std::function<FiniteTimeAction*(FiniteTimeAction* stop)> shapes[] = {
        [](FiniteTimeAction* stop) {
            return Sequence::create({stop, Sequence::create({MoveBy::create(0.1f, Vec2(5, 0)), DelayTime::create(1)})});
        },
        [](FiniteTimeAction* stop) { return Repeat::create(Sequence::create({MoveBy::create(0.1f, Vec2(5, 0)), stop}), 4); },
        [](FiniteTimeAction* stop) { return Spawn::create({stop, Sequence::create({MoveBy::create(0.5f, Vec2(5, 0))})}); },
    };
    for (const auto& shape : shapes) {
        Node* quitter = Node::create();
        // Stops the very composition that is calling it, so that composition has to notice on
        // return that its node is gone.
        FiniteTimeAction* stop = CallFuncN::create([](Node* node) { node->stopAllActions(); });
        manager->addAction(shape(stop), quitter, false);
        // A member started without a node would be reported as an error, so the output is kept and
        // searched.
        testing::internal::CaptureStdout();
        for (int frame = 0; frame < 10; ++frame) {
            manager->update(0.1f);
        }
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.find("error"), std::string::npos) << output;
        // The repeated shape moves by 5 before its first stop; if it went on through its four runs
        // it would reach 20.
        EXPECT_LE(quitter->getPositionX(), 5.0f);
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(quitter), 0);
    }
}

TEST_F(CompositionTest, ClonesAreIndependentAndUnstarted)
{
    Node* other = Node::create();
    // Plain pointers to autoreleased actions; the list itself does not hold them.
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
        // The originals are running when they are cloned, so a clone that took over the running
        // state would show a target.
        original->startWithTarget(Node::create());
        ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->getTarget(), nullptr);
        EXPECT_FLOAT_EQ(copy->getDuration(), original->getDuration());
        // typeid looks through the base pointer at the object's real class, so a clone cut down to
        // a base class would fail.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        ActionInterval* reversed = original->reverse();
        ASSERT_NE(reversed, nullptr);
        // The same members in another order or direction take the same time in total. The class is
        // not compared here, since a reverse may be of another one.
        EXPECT_FLOAT_EQ(reversed->getDuration(), original->getDuration());
    }
}

} // namespace
} // namespace qf::test
