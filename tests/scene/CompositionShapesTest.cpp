// Compositions of every shape a game builds, run through the action manager in frames of 1/60 s to
// 0.5 s and in power-of-two steps: each ends at its end value, each By member moves by its amount from
// where it started, and each instant member runs once each time the composition passes it, in order;
// also under time curves that overshoot or run backwards (every ease family, reverse time).

#include "EaseFormulas.h"
#include "SceneFixture.h"

#include "scene/actions/ActionManager.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/Speed.h"
#include "scene/actions/TransformActions.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/compositions/ReverseTime.h"
#include "scene/actions/compositions/Sequence.h"
#include "scene/actions/compositions/Spawn.h"
#include "scene/actions/compositions/TargetedAction.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// Frames of a game (1/60 s to 0.5 s) and power-of-two steps, which land exactly on run boundaries.
const float kFrames[] = {1.0f / 60, 1.0f / 30, 0.1f, 0.12f, 0.25f, 0.5f, 1.0f / 16, 1.0f / 32, 1.0f / 64};

// Names the step in a failure message; to_string gives six decimals, so 1/60 reads as 0.016667.
std::string frameName(float dt)
{
    return "frames of " + std::to_string(dt) + " s";
}

// A callback's call: which one, and where the node stood.
struct Call {
    int index;
    Vec2 at;
};

// The recorder and the tests share the calls list. One test runs many compositions in its loops,
// so each run has to clear the list first.
class CompositionShapesTest : public SceneTest {
protected:
    // A CallFuncN that records its call.
    CallFuncN* recorder(int index)
    {
        // The node passed in is the action's target at that moment, which under a TargetedAction
        // is the forced one. The callback captures the fixture and must not outlive it.
        return CallFuncN::create([this, index](Node* node) { calls.push_back({index, node->getPosition()}); });
    }

    // Runs the action on node until the manager is done with it, or for that many frames when it never
    // ends; answers the frames run.
    int run(Node* node, Action* action, float dt, int frames = 100000)
    {
        ActionManager* manager = director->getActionManager();
        manager->addAction(action, node, false);
        int frame = 0;
        // The cap keeps an action that never finishes from hanging the test. At the smallest step,
        // 1/64 s, 100000 frames are about 1560 s, far beyond the finite actions used here.
        for (; frame < frames && manager->getNumberOfRunningActionsInTarget(node) > 0; ++frame) {
            manager->update(dt);
        }
        // An endless action is still running when its frames are used up and would go on in later
        // runs; for a finished one this does nothing.
        manager->removeAllActionsFromTarget(node);
        return frame;
    }

    std::vector<Call> calls;
};

// The members of a list: a move, a call, a turn and a wait, in turn, of growing durations.
struct ListPlan {
    Vector<FiniteTimeAction*> actions;
    // The sums of the moves and turns: what the node must have gained at the end, on top of where
    // it started.
    Vec2 moved;
    float turned = 0;
    // Where the node stands at each call, in order.
    std::vector<Vec2> callsAt;
};

TEST_F(CompositionShapesTest, SequencesOfTwoToEightActionsHoweverTheyAreMade)
{
    // Builds the actions and, beside them, the results they must give. With 8 actions from (7, 9),
    // the moves are (10, 0) and (50, -20), the calls come at (17, 9) and (67, -11), the turns add
    // up to 30 and the node ends at (67, -11).
    const auto plan = [this](int count, Vec2 start) {
        ListPlan list;
        Vec2 at = start;
        for (int index = 0; index < count; ++index) {
            // Durations grow from 0.1 s to 0.45 s, so the members' shares of the time differ and a
            // split by count instead of by duration would not pass unseen.
            const float duration = 0.1f + 0.05f * index;
            switch (index % 4) {
            case 0: {
                const Vec2 delta(10.0f * (index + 1), -5.0f * index);
                list.actions.pushBack(MoveBy::create(duration, delta));
                at += delta;
                list.moved += delta;
                break;
            }
            case 1:
                list.actions.pushBack(recorder(index));
                // The position is the sum of the moves so far, because the moves before a call
                // must be complete when it runs.
                list.callsAt.push_back(at);
                break;
            case 2:
                list.actions.pushBack(RotateBy::create(duration, 15.0f));
                list.turned += 15.0f;
                break;
            default:
                list.actions.pushBack(DelayTime::create(duration));
                break;
            }
        }
        return list;
    };
    // A list folded from the left by init, and the same nested from the right by hand.
    const std::function<FiniteTimeAction*(const Vector<FiniteTimeAction*>&)> makers[] = {
        [](const Vector<FiniteTimeAction*>& actions) { return Sequence::create(actions); },
        [](const Vector<FiniteTimeAction*>& actions) {
            // Starts with the last action and wraps each earlier one around it: A, B, C becomes
            // (A, (B, C)), where the list form gives ((A, B), C). Both must behave alike.
            FiniteTimeAction* folded = actions.back();
            // The index is signed so that it can pass below 0 and end the loop. For two actions it
            // starts at 0 and runs once.
            for (ssize_t index = static_cast<ssize_t>(actions.size()) - 2; index >= 0; --index) {
                folded = Sequence::createWithTwoActions(actions.at(index), folded);
            }
            return folded;
        },
    };
    for (float dt : kFrames) {
        for (int count = 2; count <= 8; ++count) {
            for (const auto& make : makers) {
                SCOPED_TRACE(frameName(dt) + ", " + std::to_string(count) + " actions");
                calls.clear();
                Node* node = Node::create();
                node->setPosition(Vec2(7, 9));
                // A new list for each run, so that no action is shared between the two makers.
                const ListPlan list = plan(count, node->getPosition());
                run(node, make(list.actions), dt);
                EXPECT_NEAR(node->getPositionX(), 7 + list.moved.x, 1e-3);
                EXPECT_NEAR(node->getPositionY(), 9 + list.moved.y, 1e-3);
                EXPECT_NEAR(node->getRotation(), list.turned, 1e-3);
                // An assertion, because the loop below uses the same index in both lists.
                ASSERT_EQ(calls.size(), list.callsAt.size());
                for (size_t call = 0; call < calls.size(); ++call) {
                    // The calls are members 1 and 5 of the list, that is 4 * call + 1.
                    EXPECT_EQ(calls[call].index, static_cast<int>(call * 4 + 1)) << "in order";
                    EXPECT_NEAR(calls[call].at.x, list.callsAt[call].x, 1e-3) << "the moves before it are done";
                    EXPECT_NEAR(calls[call].at.y, list.callsAt[call].y, 1e-3);
                }
            }
        }
    }
}

TEST_F(CompositionShapesTest, SpawnsOfTwoToEightActions)
{
    for (float dt : kFrames) {
        for (int count = 2; count <= 8; ++count) {
            SCOPED_TRACE(frameName(dt) + ", " + std::to_string(count) + " actions");
            calls.clear();
            Vector<FiniteTimeAction*> actions;
            Vec2 moved;
            int callbacks = 0;
            for (int index = 0; index < count; ++index) {
                // Members 1, 4 and 7 are callbacks, so members that take no time are mixed with
                // those that do.
                if (index % 3 == 1) {
                    actions.pushBack(recorder(index));
                    ++callbacks;
                } else {
                    // The moves run on the same node at the same time and must add up instead of
                    // overwriting one another. With three members they are (3, 10) and (5, 2),
                    // which end at (8, 12).
                    const Vec2 delta(3.0f + index, 10.0f - 4.0f * index);
                    // The moves last from 0.2 s to 0.98 s, so they end in different frames while
                    // the spawn goes on until the longest is done.
                    actions.pushBack(MoveBy::create(0.2f + 0.13f * index, delta));
                    moved += delta;
                }
            }
            Node* node = Node::create();
            run(node, Spawn::create(actions), dt);
            EXPECT_NEAR(node->getPositionX(), moved.x, 1e-3);
            EXPECT_NEAR(node->getPositionY(), moved.y, 1e-3);
            EXPECT_EQ(calls.size(), static_cast<size_t>(callbacks)) << "each call once";
        }
    }
}

TEST_F(CompositionShapesTest, RepeatsOfThereAndBackEndWhereTheyStarted)
{
    for (float dt : kFrames) {
        // Legs of 1/16 s put the turning points exactly on frames of the power-of-two steps. With
        // frames of 0.5 s a run of two such legs lasts 0.125 s, so one frame has to pass through
        // four whole runs.
        for (const float leg : {0.25f, 0.1f, 1.0f / 16}) {
            for (const unsigned int times : {1u, 3u, 7u}) {
                SCOPED_TRACE(frameName(dt) + ", legs of " + std::to_string(leg) + " s, " + std::to_string(times) +
                             " times");
                calls.clear();
                Node* node = Node::create();
                // The repeat uses this one sequence for each of its runs, so the sequence has to
                // begin anew, its callback included, each time it is started.
                Sequence* thereAndBack = Sequence::create(
                    {MoveBy::create(leg, Vec2(100, 0)), recorder(0), MoveBy::create(leg, Vec2(-100, 0))});
                run(node, Repeat::create(thereAndBack, times), dt);
                EXPECT_NEAR(node->getPositionX(), 0.0f, 1e-3);
                ASSERT_EQ(calls.size(), times);
                for (const Call& call : calls) {
                    // However far the frame jumps, the first leg must be brought to its end before
                    // the callback runs.
                    EXPECT_NEAR(call.at.x, 100.0f, 1e-3) << "every run turns at 100";
                }
            }
        }
    }
}

TEST_F(CompositionShapesTest, ARepeatForeverTimerTicksForEveryPeriodThatPassed)
{
    for (float dt : kFrames) {
        SCOPED_TRACE(frameName(dt));
        calls.clear();
        Node* node = Node::create();
        // About 10 s worth of frames, so an error in carrying time over from run to run would add
        // up far enough to show.
        const int frames = static_cast<int>(10.0f / dt);
        run(node, RepeatForever::create(Sequence::createWithTwoActions(DelayTime::create(0.05f), recorder(0))), dt,
            frames);
        // The first frame starts the clock and counts no time.
        const double due = (frames - 1) * static_cast<double>(dt) / 0.05;
        // A tick that falls due right at the last frame may land on either side of it by rounding,
        // hence the one call of slack.
        EXPECT_NEAR(static_cast<double>(calls.size()), due, 1.0);
    }

    // A conveyor keeps up with its clock.
    Node* belt = Node::create();
    // The belt moves 100 a second. Of 40 frames 39 count, which makes 9.75 s and 975. A frame of
    // 0.25 s does not divide the run of 0.3 s, so time lost at the end of a run would leave the
    // belt behind.
    run(belt, RepeatForever::create(MoveBy::create(0.3f, Vec2(30, 0))), 0.25f, 40);
    EXPECT_NEAR(belt->getPositionX(), 100.0f * 39 * 0.25f, 0.5f);
}

// Every ease family over a sequence that lands, calls, and moves on.
TEST_F(CompositionShapesTest, EasesOfEveryFamilyOverASequenceHoldingACallback)
{
    // Each case wraps the given interval in one ease; the expected end is the same for all of
    // them, since an ease changes the way there and not the end.
    for (const CurveCase& curve : curveCases()) {
        for (float dt : kFrames) {
            SCOPED_TRACE(std::string(curve.name) + ", " + frameName(dt));
            calls.clear();
            Node* node = Node::create();
            node->setPosition(Vec2(50, 400));
            // From (50, 400) the node falls to (50, 100), calls, and moves on to (150, 100). The
            // call sits at half of the time.
            Sequence* landing = Sequence::create(
                {MoveBy::create(0.5f, Vec2(0, -300)), recorder(0), MoveBy::create(0.5f, Vec2(100, 0))});
            run(node, curve.make(landing), dt);
            EXPECT_NEAR(node->getPositionX(), 150.0f, 1e-3);
            EXPECT_NEAR(node->getPositionY(), 100.0f, 1e-3);
            // A curve that swings may cross the halfway point more than once; the callback still
            // runs a single time in the run.
            ASSERT_EQ(calls.size(), 1u) << "landed once";
            EXPECT_NEAR(calls[0].at.x, 50.0f, 1e-3);
            // The fall is complete at the call even when the eased time has jumped past the
            // halfway point.
            EXPECT_NEAR(calls[0].at.y, 100.0f, 1e-3) << "landed on the floor";
        }
    }
}

TEST_F(CompositionShapesTest, EasesOverRepeatsAndSpawnsEndAtTheirEnd)
{
    // Both shapes end at (0, 120), so one expectation serves them. The repeat gains (0, 40) in
    // each of three runs; the spawn moves by (0, 120) while a jump with no displacement goes up
    // and comes back down.
    const std::function<FiniteTimeAction*()> inners[] = {
        [] { return Repeat::create(Sequence::createWithTwoActions(MoveBy::create(0.25f, Vec2(100, 0)),
                                                                  MoveBy::create(0.25f, Vec2(-100, 40))),
                                   3); },
        [] { return Spawn::createWithTwoActions(MoveBy::create(0.75f, Vec2(0, 120)), JumpBy::create(0.3f, Vec2(0, 0), 20, 2)); },
    };
    for (const CurveCase& curve : curveCases()) {
        for (const auto& inner : inners) {
            for (float dt : {1.0f / 60, 0.1f, 1.0f / 32}) {
                SCOPED_TRACE(std::string(curve.name) + ", " + frameName(dt));
                Node* node = Node::create();
                // The cast is not checked at run time, so a maker added to the list must return an
                // ActionInterval.
                run(node, curve.make(static_cast<ActionInterval*>(inner())), dt);
                EXPECT_NEAR(node->getPositionX(), 0.0f, 1e-3);
                EXPECT_NEAR(node->getPositionY(), 120.0f, 1e-3);
            }
        }
    }
}

TEST_F(CompositionShapesTest, ReverseTimeRunsEachCallbackOnceAPass)
{
    for (float dt : kFrames) {
        SCOPED_TRACE(frameName(dt));
        // Makes a new sequence for each use. Its callback stands at the end, so when it is played
        // backwards the callback falls due at the very start.
        const auto thereAndCall = [this] {
            return Sequence::create({MoveBy::create(0.5f, Vec2(100, 0)), recorder(0)});
        };
        calls.clear();
        Node* node = Node::create();
        // The node jumps to 100 in the first frame and travels back to where it was.
        run(node, ReverseTime::create(thereAndCall()), dt);
        EXPECT_NEAR(node->getPositionX(), 0.0f, 1e-3) << "played backwards, it ends where the sequence starts";
        EXPECT_EQ(calls.size(), 1u);

        calls.clear();
        // Three passes on the same node: each begins at 100 and ends at 0, so the position does
        // not add up, while the callback runs once in each pass.
        run(node, Repeat::create(ReverseTime::create(thereAndCall()), 3), dt);
        EXPECT_NEAR(node->getPositionX(), 0.0f, 1e-3);
        EXPECT_EQ(calls.size(), 3u);
    }
}

TEST_F(CompositionShapesTest, SpeedAndTargetedActionsOverSequences)
{
    for (float dt : kFrames) {
        SCOPED_TRACE(frameName(dt));
        calls.clear();
        Node* node = Node::create();
        Node* forced = Node::create();
        // The forced node starts at (-20, 0), goes to (10, 0), where the call is made, and then to
        // (10, 30).
        forced->setPosition(Vec2(-20, 0));
        Sequence* moves = Sequence::create({MoveBy::create(0.4f, Vec2(30, 0)), recorder(0), MoveBy::create(0.4f, Vec2(0, 30))});
        // The sequence lasts 0.8 s + 0.2 s, and at 2.5 times the speed 0.4 s, so a single frame of
        // 0.5 s covers it whole. The manager keeps the action under node and not under the forced
        // target, which is why run watches node.
        run(node, Speed::create(Sequence::createWithTwoActions(TargetedAction::create(forced, moves),
                                                               MoveBy::create(0.2f, Vec2(5, 5))),
                                2.5f),
            dt);
        EXPECT_NEAR(forced->getPositionX(), 10.0f, 1e-3);
        EXPECT_NEAR(forced->getPositionY(), 30.0f, 1e-3);
        // The node's own share is the last move alone; the moves of the targeted action must leave
        // it in place.
        EXPECT_NEAR(node->getPositionX(), 5.0f, 1e-3);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NEAR(calls[0].at.x, 10.0f, 1e-3) << "the callback runs with the forced target";
    }
}

} // namespace
} // namespace qf::test
