// The world clock and the state controls: goto/stop/play, current time, completion, controller
// time scale.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/animation/WorldClock.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace dbtest;

std::string linearAnimations()
{
    // The key moves x linearly from 0 to 100 within 1 s, so x is 100 times the playhead's time and
    // the tests can read the time off the bone.
    const std::string frames = R"("bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}])";
    return skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,"playTimes":1,)" + frames +
                    R"(},{"name":"n","duration":10,"playTimes":0,)" + frames + "}]");
}

TEST(DragonBonesClock, ScaledStepsReachRegisteredArmaturesOnly)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::WorldClock clock;
    // The clock's scale halves the step: 0.2 s become 0.1 s, hence x 10.
    clock.timeScale = 0.5f;
    clock.add(rig.armature);
    // If the armature were listed twice, it would advance twice and x would be 20.
    clock.add(rig.armature); // once only
    EXPECT_TRUE(clock.contains(rig.armature));
    EXPECT_EQ(rig.armature->getClock(), &clock);
    rig.animation().play("n");
    const float startTime = clock.time;
    clock.advanceTime(0.2f);
    EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
    // The clock counts seconds of the day in a float: late in the day a step is only as exact as
    // the float of the sum.
    EXPECT_FLOAT_EQ(clock.time, startTime + 0.1f);
    // Neither value may move the armature; a NaN let through would spoil the playhead for good.
    for (float invalid : {std::numeric_limits<float>::quiet_NaN(), -1.f}) {
        clock.advanceTime(invalid);
        EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
    }
    clock.remove(rig.armature);
    EXPECT_FALSE(clock.contains(rig.armature));
    // The clock still runs, but the removed armature keeps its pose.
    clock.advanceTime(0.2f);
    EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
}

TEST(DragonBonesClock, AnArmatureIsOnOneClockAtATime)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::WorldClock first, second;
    first.add(rig.armature);
    // Joining the second clock takes the armature off the first, otherwise both would advance it
    // and it would play too fast.
    second.add(rig.armature);
    EXPECT_FALSE(first.contains(rig.armature));
    EXPECT_TRUE(second.contains(rig.armature));
    // Clearing also resets the armature's own link to the clock, not just the clock's list.
    second.clear();
    EXPECT_FALSE(second.contains(rig.armature));
    EXPECT_EQ(rig.armature->getClock(), nullptr);
}

TEST(DragonBonesClock, DisposedArmatureLeavesItsClock)
{
    // Held by pointer so that the rig can be destroyed while the clock lives on.
    auto rig = std::make_unique<Rig>(linearAnimations());
    ASSERT_TRUE(rig->ok());
    dragonBones::WorldClock clock;
    // Copied because the rig is gone after reset(); afterwards the address serves only for the
    // lookup in the clock.
    dragonBones::Armature* armature = rig->armature;
    clock.add(armature);
    rig.reset();
    EXPECT_FALSE(clock.contains(armature));
    clock.advanceTime(0.1f); // must not reach the pooled armature
}

TEST(DragonBonesClock, StateControls)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::Animation& animation = rig.animation();
    // The call poses the bone at once, so x is 35 before any tick, and the stopped state does not
    // move on with the next one.
    dragonBones::AnimationState* state = animation.gotoAndStopByTime("n", 0.35f);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_NEAR(rig.bone("b").global.x, 35, 1e-3);
    rig.tick(0.1f);
    EXPECT_NEAR(rig.bone("b").global.x, 35, 1e-3);

    // Frame 5 at 10 frames per second is 0.5 s; the tick adds 0.1 s, which gives 60.
    animation.gotoAndPlayByFrame("n", 5);
    rig.tick(0.1f);
    EXPECT_NEAR(rig.bone("b").global.x, 60, 1e-3);

    state = animation.gotoAndPlayByProgress("n", 0.25f);
    EXPECT_NEAR(rig.bone("b").global.x, 25, 1e-3);
    state->stop();
    rig.tick(0.3f);
    EXPECT_NEAR(rig.bone("b").global.x, 25, 1e-3);
    // Playing on continues from the held position, 25 + 30 = 55, without counting the 0.3 s spent
    // stopped.
    state->play();
    rig.tick(0.3f);
    EXPECT_NEAR(rig.bone("b").global.x, 55, 1e-3);
    state->setCurrentTime(0.9f);
    // A tick of 0 s applies the new time to the bone without adding to it.
    rig.tick(0);
    EXPECT_NEAR(rig.bone("b").global.x, 90, 1e-3);

    // The controller's scale doubles the step: 0.9 + 0.1 * 2 = 1.1 s, so n wraps once and stands
    // at 0.1 s.
    animation.timeScale = 2;
    rig.takeEvents();
    rig.tick(0.1f);
    EXPECT_NEAR(state->getCurrentTime(), 0.1f, 1e-5);
    EXPECT_EQ(state->getCurrentPlayTimes(), 1u);
    EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
    EXPECT_EQ(rig.takeEvents(), (Events{"loopComplete"}));
}

// A start call and the state expected right after it. playTimes is the number of plays already
// passed, not the number allowed.
struct StartCase {
    const char* call;
    std::function<dragonBones::AnimationState*(dragonBones::Animation&)> start;
    float currentTime;
    unsigned playTimes;
    bool completed;
    float x;
};

// A start position is the time given (a frame's or a progress's share of the duration, a negative
// progress as 0), neither moved back from the end nor wrapped: a start past the duration counts the
// plays it passed, and a finite animation started at or past its last play's end is complete.
// "n" loops, "m" plays once; both last 1 s (10 frames) and move x from 0 to 100.
TEST(DragonBonesClock, StartPositionsAreTheTimesGiven)
{
    using dragonBones::Animation;
    // For n, 2.5 s are two plays passed and a rest of 0.5 s, so x is 50. At exactly 1 s the
    // looping n stands at 0 of its next play, while m, with a single play, stays at 1 s and is
    // complete. A third argument replaces the animation's own play count: n at 2 of 2 plays ends
    // at 1 s. The stop calls allow one play, so even n is complete at 2.5 s.
    const StartCase cases[] = {
        {"byProgress n 0.5", [](Animation& a) { return a.gotoAndPlayByProgress("n", 0.5f); }, 0.5f, 0, false, 50},
        {"byProgress n -1", [](Animation& a) { return a.gotoAndPlayByProgress("n", -1.f); }, 0.f, 0, false, 0},
        {"byProgress n 1", [](Animation& a) { return a.gotoAndPlayByProgress("n", 1.f); }, 0.f, 1, false, 0},
        {"byProgress n 2", [](Animation& a) { return a.gotoAndPlayByProgress("n", 2.f); }, 0.f, 2, false, 0},
        {"byProgress n 2.5", [](Animation& a) { return a.gotoAndPlayByProgress("n", 2.5f); }, 0.5f, 2, false, 50},
        {"byTime n 3.25", [](Animation& a) { return a.gotoAndPlayByTime("n", 3.25f); }, 0.25f, 3, false, 25},
        {"byFrame n 15", [](Animation& a) { return a.gotoAndPlayByFrame("n", 15); }, 0.5f, 1, false, 50},
        {"byProgress m 0.999", [](Animation& a) { return a.gotoAndPlayByProgress("m", 0.999f); }, 0.999f, 0, false, 99.9f},
        {"byProgress m 1", [](Animation& a) { return a.gotoAndPlayByProgress("m", 1.f); }, 1.f, 1, true, 100},
        {"byProgress m 2 once", [](Animation& a) { return a.gotoAndPlayByProgress("m", 2.f, 1); }, 1.f, 1, true, 100},
        {"byProgress n 2 twice", [](Animation& a) { return a.gotoAndPlayByProgress("n", 2.f, 2); }, 1.f, 2, true, 100},
        {"byProgress n 1.5 twice", [](Animation& a) { return a.gotoAndPlayByProgress("n", 1.5f, 2); }, 0.5f, 1, false, 50},
        {"byTime m 3.25", [](Animation& a) { return a.gotoAndPlayByTime("m", 3.25f); }, 1.f, 1, true, 100},
        {"byFrame m 10", [](Animation& a) { return a.gotoAndPlayByFrame("m", 10); }, 1.f, 1, true, 100},
        {"stopByTime n 2.5", [](Animation& a) { return a.gotoAndStopByTime("n", 2.5f); }, 1.f, 1, true, 100},
        {"stopByFrame n 5", [](Animation& a) { return a.gotoAndStopByFrame("n", 5); }, 0.5f, 0, false, 50},
    };
    for (const StartCase& testCase : cases) {
        SCOPED_TRACE(testCase.call);
        // A fresh rig per case, so that no earlier state or pose can leak into the next one.
        Rig rig(linearAnimations());
        ASSERT_TRUE(rig.ok());
        dragonBones::AnimationState* state = testCase.start(rig.animation());
        ASSERT_NE(state, nullptr);
        EXPECT_NEAR(state->getCurrentTime(), testCase.currentTime, 1e-4);
        EXPECT_EQ(state->getCurrentPlayTimes(), testCase.playTimes);
        EXPECT_EQ(state->isCompleted(), testCase.completed);
        // No tick comes in between: the start call must have posed the bone. The tolerance is 100
        // times that of the time, just as x is 100 times the time.
        EXPECT_NEAR(rig.bone("b").global.x, testCase.x, 1e-2);
    }
}

TEST(DragonBonesClock, ControllerQueries)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::Animation& animation = rig.animation();
    EXPECT_EQ(animation.getLastAnimationName(), "");
    EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"m", "n"}));
    EXPECT_TRUE(animation.hasAnimation("m"));
    // An unknown name starts nothing and does not become the last state.
    EXPECT_EQ(animation.play("missing"), nullptr);
    EXPECT_EQ(animation.getLastAnimationState(), nullptr);

    // With no last state to resume, a call without a name starts m and returns its state.
    dragonBones::AnimationState* first = animation.play(); // the default (first) animation
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "m");
    EXPECT_EQ(first->getTotalTime(), 1.f);
    animation.stop();
    EXPECT_FALSE(animation.isPlaying());
    // Null is not a failure here, so the result of a nameless play() must not be used unchecked.
    EXPECT_EQ(animation.play(), nullptr); // resumes the last state
    EXPECT_TRUE(animation.isPlaying());

    dragonBones::AnimationState* stopped = animation.gotoAndStopByProgress("m", 2.f);
    // Twice the duration does not wrap: the one play is over, the pose held at its end.
    EXPECT_NEAR(stopped->getCurrentTime(), 1.f, 1e-6);
    EXPECT_TRUE(stopped->isCompleted());
    // One tick before the end: 0.999 s plus 0.1 s passes m's only play, which completes the state
    // and ends playing.
    animation.gotoAndPlayByProgress("m", 0.999f);
    rig.tick(0.1f);
    EXPECT_TRUE(animation.isCompleted());
    EXPECT_FALSE(animation.isPlaying());
    // Drops the states at once, without a fade or a further tick.
    animation.reset();
    EXPECT_TRUE(animation.getStates().empty());
    EXPECT_EQ(animation.getLastAnimationState(), nullptr);
}

} // namespace
