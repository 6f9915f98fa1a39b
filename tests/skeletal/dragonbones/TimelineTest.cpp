// Bone timelines: every tweenEasing form and Bézier curves, tweenRotate, tweenScale, holds,
// timeline scale and offset, the animation's own scale, and the curve sampling itself.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/AnimationData.h"

namespace {

using namespace dbtest;

// Bone b (setup x 0) moves 0 → 100 over 10 frames with the given easing keys.
std::string linearBone(const std::string& easingKeys, const std::string& animationKeys = R"("playTimes":1)")
{
    // The frames last one second in all (time 0.1 gives x 10 in the linear cases), so a time in
    // seconds is also the progress. easingKeys is spliced in directly before "transform" and must
    // bring its own trailing comma, or be empty. animationKeys stands between two commas, so it
    // brings none and cannot be empty.
    return skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,)" + animationKeys +
                    R"(,"bone":[{"name":"b","frame":[{"duration":10,)" + easingKeys +
                    R"("transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]}])");
}

struct EasingCase {
    const char* keys; // written before "transform" in the first keyframe
    float x[5];       // at t = 0.1, 0.25, 0.5, 0.75, 0.9
};

TEST(DragonBonesTimeline, EasingTable)
{
    // The first four rows hold the first keyframe's value, and 3, -3 and "abc" run linearly. 1 is
    // 1 - (1 - t)², so t = 0.1 gives 19; -1 is t², giving 1; 2 is (1 - cos πt) / 2. Fractions
    // blend with linear: 0.5 at 0.1 is halfway between 10 and 19, 14.5, and 1.5 at 0.25 is halfway
    // between 25 and 14.64, 19.82. true counts as 1, and in the last row a tweenEasing of 0 wins
    // over the curve beside it.
    const EasingCase cases[] = {
        {"", {0, 0, 0, 0, 0}},
        {R"("tweenEasing":null,)", {0, 0, 0, 0, 0}},
        {R"("tweenEasing":"NaN",)", {0, 0, 0, 0, 0}},
        {R"("tweenEasing":100,)", {0, 0, 0, 0, 0}},
        {R"("tweenEasing":0,)", {10, 25, 50, 75, 90}},
        {R"("tweenEasing":3,)", {10, 25, 50, 75, 90}},
        {R"("tweenEasing":-3,)", {10, 25, 50, 75, 90}},
        {R"("tweenEasing":"abc",)", {10, 25, 50, 75, 90}},
        {R"("tweenEasing":0.5,)", {14.5f, 34.375f, 62.5f, 84.375f, 94.5f}},
        {R"("tweenEasing":1,)", {19, 43.75f, 75, 93.75f, 99}},
        {R"("tweenEasing":true,)", {19, 43.75f, 75, 93.75f, 99}},
        {R"("tweenEasing":1.5,)", {6.223587f, 19.82233f, 50, 80.17767f, 93.776413f}},
        {R"("tweenEasing":2,)", {2.447174f, 14.644661f, 50, 85.355339f, 97.552826f}},
        {R"("tweenEasing":-0.5,)", {5.5f, 15.625f, 37.5f, 65.625f, 85.5f}},
        {R"("tweenEasing":-1,)", {1, 6.25f, 25, 56.25f, 81}},
        {R"("tweenEasing":-1.5,)", {15.241638f, 29.166667f, 50, 70.833333f, 84.758362f}},
        {R"("tweenEasing":-2,)", {20.483276f, 33.333333f, 50, 66.666667f, 79.516724f}},
        {R"("curve":[0,0,0.5,1],)", {18.341541f, 41.829586f, 71.6115f, 92.808247f, 98.586369f}},
        {R"("curve":[0.25,0.1,0.25,1],)", {9.185205f, 41.501021f, 79.743228f, 95.635686f, 99.598145f}},
        {R"("tweenEasing":0,"curve":[0,0,0.5,1],)", {10, 25, 50, 75, 90}},
    };
    const float times[] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
    for (const EasingCase& testCase : cases) {
        SCOPED_TRACE(testCase.keys);
        Rig rig(linearBone(testCase.keys));
        // ASSERT_TRUE leaves the whole test, so no animation is asked of a rig that was not built.
        ASSERT_TRUE(rig.ok());
        for (int i = 0; i < 5; ++i) {
            rig.animation().gotoAndStopByTime("m", times[i]);
            EXPECT_NEAR(rig.bone("b").global.x, testCase.x[i], 2e-3) << "t = " << times[i];
        }
    }
}

TEST(DragonBonesTimeline, CurveEvaluationIsAHalfFrameStaircase)
{
    // The frame is filled by hand, without a parser, so ease() is tested on the curve and the
    // frame count alone.
    dragonBones::BoneFrameData* frame = dragonBones::BaseObject::borrowObject<dragonBones::BoneFrameData>();
    frame->curve = {0, 0, 0.5f, 1};
    frame->frameCount = 10;
    // With 10 frames a step is 0.05 of the progress. Inside a step the value hardly rises, then it
    // jumps: 0.1 to 0.125 adds 0.002, while 0.125 to 0.15 adds 0.077. The ends 0 and 1 give 0 and
    // 1, although 0.99 still lies on the last step at 0.99572.
    const std::pair<float, float> samples[] = {{0.1f, 0.183415f},  {0.125f, 0.185398f}, {0.15f, 0.262738f},
                                               {0.175f, 0.264914f}, {0.5f, 0.716115f},   {0.525f, 0.717664f},
                                               {0.97f, 0.995631f},  {0.99f, 0.99572f},   {0.f, 0.f},
                                               {1.f, 1.f}};
    for (const auto& [progress, eased] : samples) {
        EXPECT_NEAR(frame->ease(progress), eased, 2e-6) << "q = " << progress;
    }
    // Half a frame is now 0.25 of the progress, so both probes fall on a sample.
    frame->frameCount = 2; // samples 0.418296, 0.716115, 0.928082
    EXPECT_NEAR(frame->ease(0.25f), 0.418296f, 2e-6);
    EXPECT_NEAR(frame->ease(0.75f), 0.928082f, 2e-6);
    // Half of a single frame is the middle of the tween, which gives the same 0.716115 as the
    // ten-frame samples above.
    frame->frameCount = 1;
    EXPECT_NEAR(frame->ease(0.5f), 0.716115f, 2e-6);
    frame->returnToPool();
}

struct RotateCase {
    float from, to;
    int tweenRotate;
    float at[3]; // animation pose rotation at q = 0.25, 0.5, 0.75
};

TEST(DragonBonesTimeline, TweenRotateTable)
{
    // Without a tweenRotate the shorter way is taken: 170 to -170 turns 20 forwards, 0 to 270
    // turns 90 backwards. Otherwise the sign sets the direction and each count beyond one adds a
    // full turn: 0 to 90 with 2 covers 450, so a quarter is 112.5, and with -1 it covers -270.
    // Equal angles stay put with 1 and -1, and 100 holds the first rotation.
    const RotateCase cases[] = {
        {0, 90, 0, {22.5f, 45, 67.5f}},       {0, 90, 1, {22.5f, 45, 67.5f}},
        {0, 90, -1, {-67.5f, -135, -202.5f}}, {0, 90, 2, {112.5f, 225, 337.5f}},
        {0, 90, -2, {-157.5f, -315, -472.5f}}, {170, -170, 0, {175, 180, 185}},
        {170, -170, 1, {175, 180, 185}},      {170, -170, -1, {85, 0, -85}},
        {0, 270, 0, {-22.5f, -45, -67.5f}},   {0, 0, 1, {0, 0, 0}},
        {0, 0, -1, {0, 0, 0}},                {0, 90, 100, {0, 0, 0}},
    };
    for (const RotateCase& testCase : cases) {
        const std::string from = std::to_string(testCase.from), to = std::to_string(testCase.to);
        SCOPED_TRACE(from + " -> " + to + " rotate " + std::to_string(testCase.tweenRotate));
        // Equal skX and skY make a pure rotation, and the linear easing makes each probe a plain
        // fraction of the whole turn.
        Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,"bone":[{"name":"b","frame":[
            {"duration":10,"tweenEasing":0,"tweenRotate":)" + std::to_string(testCase.tweenRotate) +
                         R"(,"transform":{"skX":)" + from + R"(,"skY":)" + from + R"(}},
            {"duration":0,"transform":{"skX":)" + to + R"(,"skY":)" + to + "}}]}]}]"));
        ASSERT_TRUE(rig.ok());
        const float progress[] = {0.25f, 0.5f, 0.75f};
        for (int i = 0; i < 3; ++i) {
            rig.animation().gotoAndStopByProgress("m", progress[i]);
            // The pose is compared without wrapping it into one turn, so -472.5 is not mistaken
            // for -112.5 and the number of turns is checked too.
            EXPECT_NEAR(degrees(rig.bone("b")._animationPose.skewY), testCase.at[i], 2e-3) << "q = " << progress[i];
        }
    }
}

TEST(DragonBonesTimeline, TweenScaleFalseHoldsTheScale)
{
    // x changes in the same keyframe, which shows that only the scale is held: halfway x is 50,
    // while scX stays 1 instead of reaching 2.
    Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,"bone":[{"name":"b","frame":[
        {"duration":10,"tweenEasing":0,"tweenScale":false,"transform":{"x":0,"scX":1}},
        {"duration":0,"transform":{"x":100,"scX":3}}]}]}])"));
    ASSERT_TRUE(rig.ok());
    rig.animation().gotoAndStopByTime("m", 0.5f);
    EXPECT_NEAR(rig.bone("b").global.x, 50, 1e-3);
    EXPECT_NEAR(rig.bone("b").global.scaleX, 1, 1e-5);
}

TEST(DragonBonesTimeline, TimelineScaleAndOffsetRunOnTheirOwnClock)
{
    const std::string frames = R"("frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}])";
    Rig rig(skeleton(R"("bone":[{"name":"p"},{"name":"q"},{"name":"r"}],"skin":[{}],"animation":[{"name":"m","duration":10,"playTimes":2,"bone":[
        {"name":"p",)" + frames + R"(},{"name":"q","scale":2,)" + frames + R"(},{"name":"r","offset":0.25,)" + frames + "}]}]"));
    ASSERT_TRUE(rig.ok());
    rig.animation().play("m");
    // p ends its two plays at 2 s. q runs at half speed, so 2.1 s is 1.05 s on its clock, the
    // second play at 5, and it still moves after p has stopped. r starts a quarter of the duration
    // ahead: 0.3 s gives 55, and its two plays are over at 1.75 s.
    const float p[] = {30, 60, 90, 20, 50, 80, 100, 100};
    const float q[] = {15, 30, 45, 60, 75, 90, 5, 20};
    const float r[] = {55, 85, 15, 45, 75, 100, 100, 100};
    for (int tick = 0; tick < 8; ++tick) {
        rig.tick(0.3f);
        SCOPED_TRACE("t = " + std::to_string(0.3 * (tick + 1)));
        EXPECT_NEAR(rig.bone("p").global.x, p[tick], 1e-3);
        EXPECT_NEAR(rig.bone("q").global.x, q[tick], 1e-3);
        EXPECT_NEAR(rig.bone("r").global.x, r[tick], 1e-3);
    }
}

TEST(DragonBonesTimeline, AnimationScaleSlowsTheState)
{
    Rig rig(linearBone(R"("tweenEasing":0,)", R"("playTimes":1,"scale":2)"));
    ASSERT_TRUE(rig.ok());
    dragonBones::AnimationState* state = rig.animation().play("m");
    ASSERT_NE(state, nullptr);
    // A scale of 2 in the data stretches the animation, so the state runs at 1 / 2 and each tick
    // of 0.5 s advances it by 0.25 s.
    EXPECT_FLOAT_EQ(state->timeScale, 0.5f);
    for (float expected : {25.f, 50.f, 75.f, 100.f}) {
        rig.tick(0.5f);
        EXPECT_NEAR(state->getCurrentTime(), expected / 100.f, 1e-5);
        EXPECT_NEAR(rig.bone("b").global.x, expected, 1e-3);
    }
}

TEST(DragonBonesTimeline, LastKeyframeTweensBackOnlyWhileLooping)
{
    // Two keyframes at 0 and 5 of 10 frames: the second tweens towards the first except on the last play.
    const std::string animation = R"("bone":[{"name":"b"}],"skin":[{}],"animation":[{"name":"m","duration":10,"playTimes":PLAYS,
        "bone":[{"name":"b","frame":[{"duration":5,"tweenEasing":0,"transform":{"x":0}},{"duration":5,"tweenEasing":0,"transform":{"x":100}}]}]}])";
    for (const char* plays : {"0", "1"}) {
        std::string keys = animation;
        // The five letters of the placeholder are replaced; the search is case-sensitive and so
        // passes over "playTimes".
        keys.replace(keys.find("PLAYS"), 5, plays);
        Rig rig(skeleton(keys));
        ASSERT_TRUE(rig.ok());
        rig.animation().play("m");
        // 0.75 s is frame 7.5, halfway through the second keyframe: the endless loop is on its way
        // from 100 back to 0 and gives 50, the single play holds 100.
        rig.tick(0.75f);
        EXPECT_NEAR(rig.bone("b").global.x, std::string(plays) == "0" ? 50.f : 100.f, 1e-3) << "playTimes " << plays;
    }
}

} // namespace
