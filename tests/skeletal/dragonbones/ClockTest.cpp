// The world clock and the state controls: goto/stop/play, current time, completion, controller
// time scale.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/animation/WorldClock.h"

#include <cmath>
#include <limits>

namespace {

using namespace dbtest;

std::string linearAnimations()
{
    const std::string frames = R"("bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}])";
    return skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,"playTimes":1,)" + frames +
                    R"(},{"name":"n","duration":10,"playTimes":0,)" + frames + "}]");
}

TEST(DragonBonesClock, ScaledStepsReachRegisteredArmaturesOnly)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::WorldClock clock;
    clock.timeScale = 0.5f;
    clock.add(rig.armature);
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
    for (float invalid : {std::numeric_limits<float>::quiet_NaN(), -1.f}) {
        clock.advanceTime(invalid);
        EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
    }
    clock.remove(rig.armature);
    EXPECT_FALSE(clock.contains(rig.armature));
    clock.advanceTime(0.2f);
    EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
}

TEST(DragonBonesClock, AnArmatureIsOnOneClockAtATime)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::WorldClock first, second;
    first.add(rig.armature);
    second.add(rig.armature);
    EXPECT_FALSE(first.contains(rig.armature));
    EXPECT_TRUE(second.contains(rig.armature));
    second.clear();
    EXPECT_FALSE(second.contains(rig.armature));
    EXPECT_EQ(rig.armature->getClock(), nullptr);
}

TEST(DragonBonesClock, DisposedArmatureLeavesItsClock)
{
    auto rig = std::make_unique<Rig>(linearAnimations());
    ASSERT_TRUE(rig->ok());
    dragonBones::WorldClock clock;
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
    dragonBones::AnimationState* state = animation.gotoAndStopByTime("n", 0.35f);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->isPlaying());
    EXPECT_NEAR(rig.bone("b").global.x, 35, 1e-3);
    rig.tick(0.1f);
    EXPECT_NEAR(rig.bone("b").global.x, 35, 1e-3);

    animation.gotoAndPlayByFrame("n", 5);
    rig.tick(0.1f);
    EXPECT_NEAR(rig.bone("b").global.x, 60, 1e-3);

    state = animation.gotoAndPlayByProgress("n", 0.25f);
    EXPECT_NEAR(rig.bone("b").global.x, 25, 1e-3);
    state->stop();
    rig.tick(0.3f);
    EXPECT_NEAR(rig.bone("b").global.x, 25, 1e-3);
    state->play();
    rig.tick(0.3f);
    EXPECT_NEAR(rig.bone("b").global.x, 55, 1e-3);
    state->setCurrentTime(0.9f);
    rig.tick(0);
    EXPECT_NEAR(rig.bone("b").global.x, 90, 1e-3);

    animation.timeScale = 2;
    rig.takeEvents();
    rig.tick(0.1f);
    EXPECT_NEAR(state->getCurrentTime(), 0.1f, 1e-5);
    EXPECT_EQ(state->getCurrentPlayTimes(), 1u);
    EXPECT_NEAR(rig.bone("b").global.x, 10, 1e-3);
    EXPECT_EQ(rig.takeEvents(), (Events{"loopComplete"}));
}

TEST(DragonBonesClock, ControllerQueries)
{
    Rig rig(linearAnimations());
    ASSERT_TRUE(rig.ok());
    dragonBones::Animation& animation = rig.animation();
    EXPECT_EQ(animation.getLastAnimationName(), "");
    EXPECT_EQ(animation.getAnimationNames(), (std::vector<std::string>{"m", "n"}));
    EXPECT_TRUE(animation.hasAnimation("m"));
    EXPECT_EQ(animation.play("missing"), nullptr);
    EXPECT_EQ(animation.getLastAnimationState(), nullptr);

    dragonBones::AnimationState* first = animation.play(); // the default (first) animation
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "m");
    EXPECT_EQ(first->getTotalTime(), 1.f);
    animation.stop();
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_EQ(animation.play(), nullptr); // resumes the last state
    EXPECT_TRUE(animation.isPlaying());

    dragonBones::AnimationState* stopped = animation.gotoAndStopByProgress("m", 2.f);
    EXPECT_NEAR(stopped->getCurrentTime(), 0.f, 1e-6); // twice the duration wraps
    animation.gotoAndPlayByProgress("m", 0.999f);
    rig.tick(0.1f);
    EXPECT_TRUE(animation.isCompleted());
    EXPECT_FALSE(animation.isPlaying());
    animation.reset();
    EXPECT_TRUE(animation.getStates().empty());
    EXPECT_EQ(animation.getLastAnimationState(), nullptr);
}

} // namespace
