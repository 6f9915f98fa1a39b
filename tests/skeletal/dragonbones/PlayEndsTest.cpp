// Each play the head runs through sends one loop complete, in order with the keys, whatever the
// step: at high time scales, across long hitches, and backward, where a pass runs from the end of
// the animation to its frame 0 and the head may turn round at any time, time 0 included.
#include "WalkAnimation.h"

#include <cmath>

namespace {

using namespace dbtest;
using namespace dbtest::walk;
using dragonBones::AnimationState;

// Plays "walk" with the controller's time scale, ticks it, and counts its events.
struct PlayRun {
    const char* name;
    float timeScale;
    unsigned playTimes;
    std::vector<float> steps; // ticked in turn, the last one `repeat` times
    int repeat;
};

struct RunResult {
    KeyCounter counter;
    double distance = 0.0; // seconds of animation the head ran through, forward or backward
    bool completed = false;
};

RunResult runWalk(const PlayRun& run)
{
    RunResult result;
    Rig rig(walkSkeleton());
    if (!rig.ok()) {
        return result;
    }
    result.counter.listen(rig);
    rig.animation().timeScale = run.timeScale;
    AnimationState* state = rig.animation().play("walk", int(run.playTimes));
    result.counter.state = state;
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        for (int times = i + 1 == run.steps.size() ? run.repeat : 1; times > 0; --times) {
            rig.tick(run.steps[i]);
        }
    }
    result.completed = state->isCompleted();
    const double position = state->getCurrentTime();
    const double plays = state->getCurrentPlayTimes();
    // Backward, each pass counts down from the end: its position is what remains of it.
    result.distance = result.completed ? run.playTimes * kDuration
                      : run.timeScale > 0 ? plays * kDuration + position
                                          : plays * kDuration + (kDuration - position);
    result.counter.state = nullptr;
    return result;
}

// How often the head passes the key at `frame` running `distance` seconds from the start of the
// first pass: forward the key lies `frame` / 30 s into each pass, backward 1 - `frame` / 30 s.
int timesPassed(int frame, bool backward, double distance, unsigned playTimes)
{
    const double into = backward ? kDuration - frame / 30.0 : frame / 30.0;
    int count = 0;
    for (double pass = 0; pass * kDuration + into <= distance && (playTimes == 0 || pass < playTimes); ++pass) {
        ++count;
    }
    return count;
}

void expectOnePerPass(const PlayRun& run)
{
    SCOPED_TRACE(run.name);
    const RunResult result = runWalk(run);
    const bool backward = run.timeScale < 0;
    ASSERT_GE(result.distance, kDuration);
    for (const auto& [name, frame] : kKeyFrames) {
        // Each run ends away from every key, so that no rounding decides a count.
        const double into = backward ? kDuration - frame / 30.0 : frame / 30.0;
        ASSERT_TRUE(result.completed || std::fabs(std::remainder(result.distance - into, kDuration)) > 1e-3)
            << name << " at " << result.distance;
        EXPECT_EQ(result.counter[name], timesPassed(frame, backward, result.distance, run.playTimes)) << name;
    }
    EXPECT_EQ(result.counter["loopComplete"], int(std::floor(result.distance / kDuration)));
    EXPECT_EQ(result.counter["complete"], result.completed ? 1 : 0);
    EXPECT_EQ(result.completed, run.playTimes > 0);
}

TEST(DragonBonesPlayEnds, EachPlayEndedSendsOneLoopCompleteWhateverTheStep)
{
    const float sixtieth = 1.f / 60.f;
    const PlayRun runs[] = {
        {"timeScale 200, 60 fps", 200, 0, {sixtieth}, 37},
        {"timeScale 200, 60 fps, 100 plays", 200, 100, {sixtieth}, 40},
        {"timeScale 31, 60 fps", 31, 0, {sixtieth}, 41},
        {"timeScale 5, 7 fps", 5, 0, {1.f / 7.f}, 20},
        {"a 2.5 s hitch after 0.4 s", 1, 0, {0.2f, 0.2f, 2.5f, sixtieth}, 18},
        {"hitches of 2.5 s", 1, 0, {0.1f, 2.5f}, 5},
        {"a hitch over the last plays", 1, 3, {0.6f, 2.5f}, 1},
    };
    for (const PlayRun& run : runs) {
        expectOnePerPass(run);
    }
}

TEST(DragonBonesPlayEnds, BackwardEveryPassRunsFromTheEndToFrameZero)
{
    const float sixtieth = 1.f / 60.f;
    const PlayRun runs[] = {
        {"once, 60 fps", -1, 1, {sixtieth}, 70},
        {"three times, 60 fps", -1, 3, {sixtieth}, 190},
        {"three times, 7 fps", -1, 3, {1.f / 7.f}, 25},
        {"three times in one step", -1, 3, {3.5f}, 1},
        {"forever, 11.98 plays at 60 fps", -1, 0, {sixtieth}, 719},
        {"forever, timeScale -4", -4, 0, {sixtieth}, 100},
        {"forever, timeScale -200", -200, 0, {sixtieth}, 37},
        {"forever, steps over two plays", -1, 0, {2.3f}, 4},
    };
    for (const PlayRun& run : runs) {
        expectOnePerPass(run);
    }
}

TEST(DragonBonesPlayEnds, PlaysEndInOrderWithTheirKeys)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("walk", 3);
    rig.tick(0.6f);
    rig.takeEvents();
    const Events rest = {"frameEvent stepR @b", "frameEvent last", "frameEvent end", "loopComplete"};
    const Events whole = {"frameEvent first",    "soundEvent foot @b", "frameEvent stepL @b", "frameEvent middle",
                          "frameEvent stepR @b", "frameEvent last",    "frameEvent end",      "loopComplete"};
    Events expected = rest;
    expected.insert(expected.end(), whole.begin(), whole.end());
    expected.insert(expected.end(), whole.begin(), whole.end());
    expected.push_back("complete");
    rig.tick(2.5f);
    EXPECT_EQ(rig.takeEvents(), expected);
}

TEST(DragonBonesPlayEnds, BackwardPlaySendsTheEndKeyFirstAndFrameZeroLast)
{
    Rig rig(walkSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().timeScale = -1;
    rig.animation().play("walk", 2);
    rig.takeEvents();
    expectEventsPerTick(rig, {
        {0.1f, {"frameEvent end", "frameEvent last"}},
        {0.6f, {"frameEvent stepR @b", "frameEvent middle"}},
        {0.7f, {"soundEvent foot @b", "frameEvent stepL @b", "frameEvent first", "loopComplete", "frameEvent end",
                "frameEvent last", "frameEvent stepR @b"}},
        {0.7f, {"frameEvent middle", "soundEvent foot @b", "frameEvent stepL @b", "frameEvent first", "loopComplete",
                "complete"}},
        {0.5f, {}},
    });
}

// The head turns round on the way: crossing time 0, or a play's edge, either way ends the play it
// leaves.
TEST(DragonBonesPlayEnds, AHeadThatTurnsRoundEndsThePlayItLeaves)
{
    struct Turn {
        const char* name;
        std::vector<std::pair<float, float>> moves; // state time scale, step
        Events expected;                            // after the first move
    };
    const Turn turns[] = {
        {"forward, then back over time 0",
         {{1, 0.55f}, {-1, 1.f}},
         {"frameEvent middle", "soundEvent foot @b", "frameEvent stepL @b", "frameEvent first", "loopComplete",
          "frameEvent end", "frameEvent last", "frameEvent stepR @b"}},
        {"backward, then forward over time 0",
         {{-1, 0.3f}, {1, 0.6f}},
         {"frameEvent stepR @b", "frameEvent last", "frameEvent end", "loopComplete", "frameEvent first",
          "soundEvent foot @b", "frameEvent stepL @b"}},
        // Steps exact in binary: the head stops on time 0 and goes on.
        {"back onto time 0 and past it",
         {{1, 0.5f}, {-1, 0.25f}, {-1, 0.25f}, {-1, 0.25f}},
         {"soundEvent foot @b", "frameEvent stepL @b", "frameEvent first", "loopComplete", "frameEvent end",
          "frameEvent last"}},
        {"forward, then back over the end of the first play",
         {{1, 1.4f}, {-1, 0.6f}},
         {"soundEvent foot @b", "frameEvent stepL @b", "frameEvent first", "loopComplete", "frameEvent end",
          "frameEvent last"}},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        Rig rig(walkSkeleton());
        ASSERT_TRUE(rig.ok());
        AnimationState* state = rig.animation().play("walk");
        state->timeScale = turn.moves.front().first;
        rig.tick(turn.moves.front().second);
        rig.takeEvents();
        for (std::size_t i = 1; i < turn.moves.size(); ++i) {
            state->timeScale = turn.moves[i].first;
            rig.tick(turn.moves[i].second);
        }
        EXPECT_EQ(rig.takeEvents(), turn.expected);
    }
}

// Started inside its first play and run backward, a finite animation completes at the far end of
// its plays counted from time 0: the crossing of time 0 on the way ends none of them.
TEST(DragonBonesPlayEnds, BackwardFromInsideTheFirstPlayEachPlaySendsOneLoopComplete)
{
    for (const float timeScale : {-1.f, -3.f}) {
        for (const int playTimes : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "timeScale " << timeScale << ", " << playTimes << " plays");
            Rig rig(walkSkeleton());
            ASSERT_TRUE(rig.ok());
            KeyCounter counter;
            counter.listen(rig);
            rig.animation().timeScale = timeScale;
            AnimationState* state = rig.animation().gotoAndPlayByTime("walk", 0.5f, playTimes);
            ASSERT_NE(state, nullptr);
            counter.state = state;
            for (int tick = 0; tick < 400 && !state->isCompleted(); ++tick) {
                rig.tick(1.f / 60.f);
            }
            rig.tick(1.f / 60.f);
            EXPECT_TRUE(state->isCompleted());
            EXPECT_EQ(counter["loopComplete"], playTimes);
            EXPECT_EQ(counter["complete"], 1);
            counter.state = nullptr;
        }
    }
}

} // namespace
