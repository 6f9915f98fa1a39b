// Keyframe events fire once each time the play head passes their key: at every step size and time
// scale, through loop wraps (where the key at the end and the next play's key at frame 0 both
// fire), finite and endless plays, restarts, seeks and fade-ins, and steps over whole plays.
#include "WalkAnimation.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace dbtest;
using namespace dbtest::walk;
using dragonBones::Animation;
using dragonBones::AnimationFadeOutMode;
using dragonBones::AnimationState;

// The number of times the head passes the key at `frame` between a start at `start` (a key there
// counts) and `end`, both unwrapped seconds: once in every play from the one the start stands in,
// up to the last play of a finite animation.
int timesPassed(int frame, double start, double end, unsigned playTimes)
{
    const double position = frame / 30.0;
    const double firstPlay = std::floor(start / kDuration);
    const double lastPlay = playTimes > 0 ? playTimes - 1.0 : std::floor(end / kDuration);
    int count = 0;
    for (double play = firstPlay; play <= lastPlay; ++play) {
        const double at = play * kDuration + position;
        count += at >= start && at <= end ? 1 : 0;
    }
    return count;
}

double unwrappedTime(const AnimationState& state, unsigned playTimes)
{
    return state.isCompleted() ? playTimes * kDuration
                               : state.getCurrentPlayTimes() * kDuration + state.getCurrentTime();
}

struct CrossingCase {
    const char* name;
    float timeScale; // of the animation controller
    float step;
    unsigned playTimes;
    int ticks;
    double start; // where the head starts, seconds
    std::function<AnimationState*(Animation&, unsigned playTimes)> begin;
};

AnimationState* playWalk(Animation& animation, unsigned playTimes)
{
    return animation.play("walk", int(playTimes));
}

// Each case starts over a running "walk" (0.4 s in), so every start is a restart.
TEST(DragonBonesKeyframeCrossing, EveryKeyFiresOnceEachTimeTheHeadPassesIt)
{
    const float sixtieth = 1.f / 60.f;
    const float seventh = 1.f / 7.f;
    const auto byTime = [](float time) {
        return [time](Animation& a, unsigned n) { return a.gotoAndPlayByTime("walk", time, int(n)); };
    };
    const auto byFrame = [](unsigned frame) {
        return [frame](Animation& a, unsigned n) { return a.gotoAndPlayByFrame("walk", frame, int(n)); };
    };
    const auto byProgress = [](float progress) {
        return [progress](Animation& a, unsigned n) { return a.gotoAndPlayByProgress("walk", progress, int(n)); };
    };
    // Over "idle": the head waits for the fade-in, or runs during it.
    const auto fadeIn = [](bool pauseFadeIn) {
        return [pauseFadeIn](Animation& a, unsigned n) {
            a.play("idle");
            return a.gotoAndPlay("walk", 0.25f, -1.f, int(n), 0, "", AnimationFadeOutMode::SameLayerAndGroup, true,
                                 pauseFadeIn);
        };
    };
    const CrossingCase cases[] = {
        {"timeScale 1, 60 fps, 6 plays and a bit", 1, sixtieth, 0, 370, 0, playWalk},
        {"timeScale 2, 60 fps", 2, sixtieth, 0, 370, 0, playWalk},
        {"timeScale 3, 60 fps", 3, sixtieth, 0, 376, 0, playWalk},
        {"timeScale 4, 60 fps", 4, sixtieth, 0, 370, 0, playWalk},
        {"timeScale 0.5, 60 fps", 0.5f, sixtieth, 0, 730, 0, playWalk},
        {"timeScale 1, 30 fps", 1, 1.f / 30.f, 0, 200, 0, playWalk},
        {"timeScale 1, 7 fps", 1, seventh, 0, 45, 0, playWalk},
        {"timeScale 4, 7 fps", 4, seventh, 0, 20, 0, playWalk},
        {"timeScale 1.7, 7 fps", 1.7f, seventh, 0, 30, 0, playWalk},
        {"steps over two plays", 1, 2.3f, 0, 4, 0, playWalk},
        {"3 plays, timeScale 1", 1, sixtieth, 3, 200, 0, playWalk},
        {"3 plays, timeScale 3", 3, sixtieth, 3, 70, 0, playWalk},
        {"3 plays, timeScale 4", 4, sixtieth, 3, 50, 0, playWalk},
        {"3 plays, timeScale 0.5", 0.5f, sixtieth, 3, 400, 0, playWalk},
        {"3 plays, 7 fps", 1, seventh, 3, 25, 0, playWalk},
        {"3 plays in one step", 1, 3.5f, 3, 2, 0, playWalk},
        {"by time on the middle key", 1, sixtieth, 0, 200, 0.5, byTime(0.5f)},
        {"by time on the middle key, 3 plays, timeScale 4", 4, sixtieth, 3, 60, 0.5, byTime(0.5f)},
        {"by frame 0", 3, sixtieth, 0, 196, 0, byFrame(0)},
        {"by frame on the last key", 1, sixtieth, 0, 200, 29 / 30.0, byFrame(29)},
        {"by frame on the last key, 7 fps", 1, seventh, 3, 25, 29 / 30.0, byFrame(29)},
        {"by progress 0.5", 1, seventh, 0, 25, 0.5, byProgress(0.5f)},
        {"by progress 1: the second play", 4, sixtieth, 3, 40, 1, byProgress(1.f)},
        {"fade-in holding the head", 1, sixtieth, 0, 200, 0, fadeIn(true)},
        {"fade-in with a running head", 1, sixtieth, 0, 200, 0, fadeIn(false)},
        {"fade-in with a running head, 3 plays, timeScale 4", 4, sixtieth, 3, 60, 0, fadeIn(false)},
    };
    for (const CrossingCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig(walkSkeleton());
        ASSERT_TRUE(rig.ok());
        rig.animation().play("walk");
        rig.tick(0.2f);
        rig.tick(0.2f);
        KeyCounter counter;
        counter.listen(rig);
        rig.animation().timeScale = testCase.timeScale;
        counter.state = testCase.begin(rig.animation(), testCase.playTimes);
        ASSERT_NE(counter.state, nullptr);
        for (int tick = 0; tick < testCase.ticks; ++tick) {
            rig.tick(testCase.step);
        }
        const double end = unwrappedTime(*counter.state, testCase.playTimes);
        EXPECT_GE(end, testCase.start + 2 * kDuration);
        for (const auto& [name, frame] : kKeyFrames) {
            // The case ends away from every key, so that no rounding decides a count.
            const double fromKey = std::remainder(end - frame / 30.0, kDuration);
            ASSERT_TRUE(counter.state->isCompleted() || std::fabs(fromKey) > 1e-3) << name << " at " << end;
            EXPECT_EQ(counter[name], timesPassed(frame, testCase.start, end, testCase.playTimes)) << name;
        }
        if (testCase.playTimes > 0) {
            EXPECT_TRUE(counter.state->isCompleted());
            EXPECT_EQ(counter["complete"], 1);
            if (testCase.start == 0) {
                EXPECT_EQ(counter["end"], int(testCase.playTimes));
                EXPECT_EQ(counter["first"], int(testCase.playTimes));
            }
        }
    }
}

// Whole plays of 1 s at 60 steps a second, endless or as many plays as counted.
struct EdgeRun {
    const char* animation;
    float timeScale;
    int plays;
    bool endless;
};

// Plays `run` at 60 steps a second until 0.2 s into the play after the counted ones.
KeyCounter countEdgeKeys(const EdgeRun& run)
{
    Rig rig(walkSkeleton());
    KeyCounter counter;
    if (!rig.ok()) {
        return counter;
    }
    counter.listen(rig);
    rig.animation().timeScale = run.timeScale;
    counter.state = rig.animation().play(run.animation, run.endless ? 0 : run.plays);
    const int ticks = int(std::lround((run.plays + 0.2) * 60 / run.timeScale));
    for (int tick = 0; tick < ticks; ++tick) {
        rig.tick(1.f / 60.f);
    }
    counter.state = nullptr;
    return counter;
}

// The keys at frame 0, on the last frame and at the end, in animations with few keys and with many.
TEST(DragonBonesKeyframeCrossing, KeysAtTheLoopEdgesFireOncePerPlay)
{
    const std::pair<const char*, std::vector<std::string>> animations[] = {
        {"bar", {"end"}}, {"edges", {"last"}}, {"walk", {"middle", "last", "end"}}};
    const EdgeRun shapes[] = {{"", 1, 3, true},  {"", 1, 6, true},  {"", 3, 18, true},  {"", 4, 24, true},
                              {"", 1, 3, false}, {"", 1, 6, false}, {"", 3, 18, false}, {"", 4, 24, false}};
    for (const auto& [animation, laterKeys] : animations) {
        for (EdgeRun run : shapes) {
            run.animation = animation;
            SCOPED_TRACE(std::string(animation) + ", timeScale " + std::to_string(run.timeScale) +
                         (run.endless ? ", endless" : ", counted"));
            const KeyCounter counter = countEdgeKeys(run);
            // An endless animation has begun one play more.
            EXPECT_EQ(counter["first"], run.plays + (run.endless ? 1 : 0));
            for (const std::string& name : laterKeys) {
                EXPECT_EQ(counter[name], run.plays) << name;
            }
            EXPECT_EQ(counter["loopComplete"], run.plays);
            EXPECT_EQ(counter["complete"], run.endless ? 0 : 1);
        }
    }
}

TEST(DragonBonesKeyframeCrossing, KeysAndPlayEndsComeInPlayHeadOrder)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("walk", 2);
    rig.takeEvents();
    expectEventsPerTick(rig, {
        {0.9f, {"frameEvent first", "soundEvent foot @b", "frameEvent stepL @b", "frameEvent middle",
                "frameEvent stepR @b"}},
        // Over the wrap: the end of the first play, its loop event, then the second play's frame 0.
        {0.45f, {"frameEvent last", "frameEvent end", "loopComplete", "frameEvent first", "soundEvent foot @b",
                 "frameEvent stepL @b"}},
        // The end of the last play fires its key; no third play begins.
        {0.7f, {"frameEvent middle", "frameEvent stepR @b", "frameEvent last", "frameEvent end", "loopComplete",
                "complete"}},
        {0.6f, {}},
    });
}

TEST(DragonBonesKeyframeCrossing, AStepOverWholePlaysFiresEachKeyOncePerPlay)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("walk");
    rig.tick(0.6f);
    rig.takeEvents();
    rig.tick(2.f);
    const Events onePlay = {"frameEvent stepR @b", "frameEvent last",      "frameEvent end",     "loopComplete",
                            "frameEvent first",    "soundEvent foot @b",   "frameEvent stepL @b", "frameEvent middle"};
    Events expected = onePlay;
    expected.insert(expected.end(), onePlay.begin(), onePlay.end());
    EXPECT_EQ(rig.takeEvents(), expected);
}

// Played backwards the head passes each key once too, in reverse order: past frame 0 the play
// ends, and the head comes to the previous play's end, then its last frame.
TEST(DragonBonesKeyframeCrossing, ABackwardHeadPassesTheKeysInReverse)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    AnimationState* state = rig.animation().play("walk");
    rig.tick(0.6f);
    rig.takeEvents();
    state->timeScale = -1;
    expectEventsPerTick(rig, {
        {0.45f, {"frameEvent middle", "soundEvent foot @b", "frameEvent stepL @b"}},
        {0.3f, {"frameEvent first", "loopComplete", "frameEvent end", "frameEvent last"}},
        {0.3f, {"frameEvent stepR @b"}},
    });
}

// A single step never replays more than the keys and play ends of its last 100 plays: a runaway time
// scale must not flood the listeners or stall the tick.
TEST(DragonBonesKeyframeCrossing, AHugeStepFiresTheKeysOfItsLastHundredPlaysOnly)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    KeyCounter counter;
    counter.listen(rig);
    counter.state = rig.animation().play("walk");
    rig.tick(0.25f);
    rig.animation().timeScale = 1e6f;
    rig.tick(0.01f); // 10,000 plays
    EXPECT_EQ(counter["first"], 101);
    EXPECT_EQ(counter["middle"], 100);
    EXPECT_EQ(counter["end"], 100);
    EXPECT_EQ(counter["loopComplete"], 100);
    rig.animation().timeScale = std::numeric_limits<float>::infinity();
    rig.tick(0.01f);
    rig.animation().timeScale = std::nanf("");
    rig.tick(0.01f);
    EXPECT_EQ(counter["middle"], 100);
}

// A seek puts the head down without passing the keys it skips; a key where it lands fires once,
// on the next move.
TEST(DragonBonesKeyframeCrossing, ASeekPassesNoKeysAndFiresTheOneItLandsOn)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    AnimationState* state = rig.animation().play("walk");
    rig.takeEvents();
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), Events{"frameEvent first"});
    state->setCurrentTime(0.5f);
    rig.tick(0.f);
    EXPECT_EQ(rig.takeEvents(), Events{});
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), Events{"frameEvent middle"});
    state->setCurrentTime(0.1f);
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), Events{});
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), (Events{"soundEvent foot @b", "frameEvent stepL @b"}));
}

} // namespace
