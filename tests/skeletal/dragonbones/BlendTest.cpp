// Blending by weight and layer, cross-fades (with and without paused playheads), automatic
// fade-out, and bone masks.
#include "DragonBonesTestSupport.h"

namespace {

using namespace dbtest;

// Bone b (setup x 10) with child c (setup x 5); A and B hold poses on two-keyframe timelines.
std::string blendSkeleton(const std::string& extraAnimations = "")
{
    // A key's transform is added to the setup pose, so b under A stands at x 10 + 100 = 110. Both
    // keys of a timeline are equal, which keeps the pose constant and makes the results
    // independent of the playhead. B has no timeline for c, so a change of c's pose can come only
    // from A's share. Text passed in extraAnimations follows B's closing brace directly and has to
    // begin with a comma.
    return skeleton(R"("bone":[{"name":"b","transform":{"x":10}},{"name":"c","parent":"b","transform":{"x":5}}],"skin":[{}],
      "animation":[
        {"name":"A","duration":10,"playTimes":0,"bone":[
          {"name":"b","frame":[{"duration":5,"transform":{"x":100,"skX":30,"skY":30,"scX":2}},{"duration":5,"transform":{"x":100,"skX":30,"skY":30,"scX":2}}]},
          {"name":"c","frame":[{"duration":5,"transform":{"y":50}},{"duration":5,"transform":{"y":50}}]}]},
        {"name":"B","duration":10,"playTimes":0,"bone":[
          {"name":"b","frame":[{"duration":5,"transform":{"x":200,"skX":-60,"skY":-60,"scY":3}},{"duration":5,"transform":{"x":200,"skX":-60,"skY":-60,"scY":3}}]}]})" +
                    extraAnimations + "]");
}

// One row: where A and B are started, with which weights, and the pose expected after both have
// run.
struct BlendCase {
    const char* name;
    int layerA;
    const char* groupA;
    float weightA;
    int layerB;
    const char* groupB;
    float weightB;
    // The first four are global values of b and include its setup x of 10; childPoseY is the
    // animation pose of c alone, without setup or parent.
    float x, rotation, scaleX, scaleY, childPoseY;
};

TEST(DragonBonesBlend, WeightAndLayerTable)
{
    // A higher layer takes its weight first and leaves the rest to the layer below. With B at 0.3,
    // A keeps 0.7: x = 10 + 0.3 * 200 + 0.7 * 100 = 140, rotation -18 + 21 = 3, scaleX 1 + 0.7 * 1
    // = 1.7. The same 0.7 applies to c although B does not animate it, hence 0.7 * 50 = 35. States
    // in one layer are summed without normalizing: weights 1 and 0.5 give 10 + 100 + 100 = 210.
    const BlendCase cases[] = {
        {"B above with 0.3", 0, "", 1, 1, "", 0.3f, 140, 3, 1.7f, 1.6f, 35},
        {"B above with 1", 0, "", 1, 1, "", 1, 210, -60, 1, 3, 0},
        {"B above with 0", 0, "", 1, 1, "", 0, 110, 30, 2, 1, 50},
        {"same layer, other groups", 0, "g1", 1, 0, "g2", 0.5f, 210, 0, 2, 2, 50},
        {"same layer, half each", 0, "g1", 0.5f, 0, "g2", 0.5f, 160, -15, 1.5f, 2, 25},
    };
    for (const BlendCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig(blendSkeleton());
        ASSERT_TRUE(rig.ok());
        // Rows differ in layer or group because a state started in A's own layer and group would
        // fade A out instead of blending with it.
        dragonBones::AnimationState* a = rig.animation().fadeIn("A", 0, -1, testCase.layerA, testCase.groupA);
        ASSERT_NE(a, nullptr);
        // The start itself runs with the state's initial weight; the tick that follows poses the
        // bones again with this one.
        a->weight = testCase.weightA;
        rig.tick(0.1f);
        dragonBones::AnimationState* b = rig.animation().fadeIn("B", 0, -1, testCase.layerB, testCase.groupB);
        ASSERT_NE(b, nullptr);
        b->weight = testCase.weightB;
        rig.tick(0.1f);
        const dragonBones::Bone& bone = rig.bone("b");
        EXPECT_NEAR(bone.global.x, testCase.x, 1e-3);
        EXPECT_TRUE(sameAngle(degrees(bone.global.skewY), testCase.rotation));
        EXPECT_NEAR(bone.global.scaleX, testCase.scaleX, 1e-5);
        EXPECT_NEAR(bone.global.scaleY, testCase.scaleY, 1e-5);
        EXPECT_NEAR(rig.bone("c")._animationPose.y, testCase.childPoseY, 1e-4);
    }
}

TEST(DragonBonesBlend, SingleStateWithLowWeightPullsTowardsTheSetupPose)
{
    // With nothing else playing, the missing 0.75 is not made up: the pose is the setup plus a
    // quarter of A, x 10 + 0.25 * 100 = 35 and rotation 0.25 * 30 = 7.5. Scale moves from 1
    // towards 2, giving 1.25.
    Rig rig(blendSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("A")->weight = 0.25f;
    rig.tick(0.1f);
    EXPECT_NEAR(rig.bone("b").global.x, 35, 1e-3);
    EXPECT_TRUE(sameAngle(degrees(rig.bone("b").global.skewY), 7.5f));
    EXPECT_NEAR(rig.bone("b").global.scaleX, 1.25f, 1e-5);
    EXPECT_NEAR(rig.bone("c")._animationPose.y, 12.5f, 1e-4);
}

TEST(DragonBonesBlend, CrossFadeMovesProgressLinearly)
{
    // A and B hold one constant key each, so during their fade x depends on the progress alone. C
    // moves linearly from 0 to 100 in 1 s and serves the second half, where the frozen position of
    // the outgoing state matters.
    Rig rig(skeleton(R"("bone":[{"name":"b","transform":{"x":10}}],"skin":[{}],"animation":[
        {"name":"A","duration":10,"playTimes":0,"fadeInTime":0.3,"bone":[{"name":"b","frame":[{"duration":10,"transform":{"x":100,"skX":30,"skY":30,"scX":2}}]}]},
        {"name":"B","duration":10,"playTimes":0,"bone":[{"name":"b","frame":[{"duration":10,"transform":{"x":200,"skX":-60,"skY":-60,"scY":3}}]}]},
        {"name":"C","duration":10,"playTimes":0,"bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]}])"));
    ASSERT_TRUE(rig.ok());
    dragonBones::AnimationState* a = rig.animation().play("A");
    rig.tick(0.1f);
    // Fading over 0.4 s in ticks of 0.1 s shifts a quarter of the progress from A to B per tick.
    dragonBones::AnimationState* b = rig.animation().fadeIn("B", 0.4f);
    struct Row {
        float progressA, progressB, x, rotation, scaleX, scaleY, timeB;
    };
    // First row: x = 10 + 0.75 * 100 + 0.25 * 200 = 135. B's playhead waits at 0 until its fade-in
    // is done, and the tick that completes the fade already advances it, which is why the last row
    // has 0.1.
    const Row rows[] = {
        {0.75f, 0.25f, 135, 7.5f, 1.75f, 1.5f, 0},
        {0.5f, 0.5f, 160, -15, 1.5f, 2, 0},
        {0.25f, 0.75f, 185, -37.5f, 1.25f, 2.5f, 0},
        {0, 1, 210, -60, 1, 3, 0.1f},
    };
    for (const Row& row : rows) {
        rig.tick(0.1f);
        EXPECT_NEAR(a->getFadeProgress(), row.progressA, 1e-5);
        EXPECT_NEAR(b->getFadeProgress(), row.progressB, 1e-5);
        EXPECT_NEAR(a->getCurrentTime(), 0.1f, 1e-6); // paused by its fade-out
        EXPECT_NEAR(b->getCurrentTime(), row.timeB, 1e-6);
        EXPECT_NEAR(rig.bone("b").global.x, row.x, 1e-3);
        EXPECT_TRUE(sameAngle(degrees(rig.bone("b").global.skewY), row.rotation));
        EXPECT_NEAR(rig.bone("b").global.scaleX, row.scaleX, 1e-5);
        EXPECT_NEAR(rig.bone("b").global.scaleY, row.scaleY, 1e-5);
    }
    // A finished fading in the fourth tick but stays in the list until this one, so the loop could
    // still read it there. From here on the pointer a must not be used.
    rig.tick(0.1f);
    ASSERT_EQ(rig.animation().getStates().size(), 1u); // A is back in its pool
    EXPECT_EQ(rig.animation().getStates().front(), b);

    // A state exists, so A's own fadeInTime (0.3 s) applies.
    rig.animation().play("C");
    // C has replaced B without a fade and runs to 0.2 s, so x is 10 + 20 = 30.
    rig.tick(0.2f);
    EXPECT_NEAR(rig.bone("b").global.x, 30, 1e-3);
    rig.animation().fadeIn("A");
    // C stays paused at 20 while it fades out over three ticks: first 10 + 2/3 * 20 + 1/3 * 100 =
    // 56.67, then 10 + 1/3 * 20 + 2/3 * 100 = 83.33, and at last A alone with 110. C has no
    // rotation, so the angle is simply A's 30 degrees times the progress.
    const float xs[] = {56.666667f, 83.333333f, 110};
    const float rotations[] = {10, 20, 30};
    for (int tick = 0; tick < 3; ++tick) {
        rig.tick(0.1f);
        EXPECT_NEAR(rig.bone("b").global.x, xs[tick], 1e-3);
        EXPECT_TRUE(sameAngle(degrees(rig.bone("b").global.skewY), rotations[tick]));
    }
}

TEST(DragonBonesBlend, FadeWithoutPausedPlayheads)
{
    Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[
        {"name":"m","duration":10,"playTimes":1,"bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]},
        {"name":"n","duration":10,"playTimes":0,"bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]}])"));
    ASSERT_TRUE(rig.ok());
    // n starts at x 20, away from m's start, so that the two playheads can be told apart in the
    // blend.
    rig.animation().gotoAndPlayByTime("n", 0.2f, 0);
    rig.takeEvents();
    // The last two arguments switch off the pausing of the outgoing and of the incoming state, in
    // contrast to the cross-fade above.
    rig.animation().fadeIn("m", 0.4f, -1, 0, "", dragonBones::AnimationFadeOutMode::SameLayerAndGroup, false, true,
                           false, false);
    // Both playheads run on. After the first tick n is at 30 and m at 10: 0.75 * 30 + 0.25 * 10 =
    // 25. After the third it is 0.25 * 50 + 0.75 * 30 = 35, and from the fourth on m is alone with
    // 40 and 50.
    const float xs[] = {25, 30, 35, 40, 50};
    for (int tick = 0; tick < 5; ++tick) {
        rig.tick(0.1f);
        EXPECT_NEAR(rig.bone("b").global.x, xs[tick], 1e-3) << "tick " << tick + 1;
        // Since m's playhead is not held back, its start event comes with the first tick of the
        // fade and not at the fade's end.
        if (tick == 0) {
            const Events events = rig.takeEvents();
            EXPECT_NE(std::find(events.begin(), events.end(), "start"), events.end());
        }
    }
}

TEST(DragonBonesBlend, AutomaticFadeOutAfterCompletion)
{
    Rig rig(skeleton(R"("bone":[{"name":"b"}],"skin":[{}],"animation":[
        {"name":"m","duration":10,"playTimes":1,"bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]}])"));
    ASSERT_TRUE(rig.ok());
    dragonBones::AnimationState* state = rig.animation().play("m");
    // Set on the running state, this makes it fade itself out over 0.2 s once its one play is
    // complete.
    state->autoFadeOutTime = 0.2f;
    rig.takeEvents();
    // Steps of 0.125 s: the eighth reaches the end.
    for (int tick = 1; tick <= 7; ++tick) {
        rig.tick(0.125f);
        EXPECT_NEAR(rig.bone("b").global.x, 12.5f * tick, 1e-3);
    }
    // Drops the events of the start and the first seven ticks, so that the next check sees the
    // completing tick alone.
    rig.takeEvents();
    rig.tick(0.125f);
    EXPECT_EQ(rig.takeEvents(), (Events{"loopComplete", "complete"}));
    EXPECT_NEAR(rig.bone("b").global.x, 100, 1e-3);
    // The fade-out begins one tick after completion: progress is 1 - 0.1 / 0.2 = 0.5, and the held
    // end pose of 100 is weighted to 50.
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), (Events{"fadeOut"}));
    EXPECT_NEAR(state->getFadeProgress(), 0.5f, 1e-5);
    EXPECT_NEAR(rig.bone("b").global.x, 50, 1e-3);
    // Progress reaches 0 here. A state without weight no longer writes the bone, so x keeps the 50
    // of the previous tick.
    rig.tick(0.1f);
    EXPECT_EQ(rig.takeEvents(), (Events{"fadeOutComplete"}));
    EXPECT_NEAR(rig.bone("b").global.x, 50, 1e-3);
    // As in the cross-fade, removal takes one more tick; state is not to be read after it.
    rig.tick(0.1f);
    EXPECT_TRUE(rig.animation().getStates().empty());
    EXPECT_EQ(rig.animation().getLastAnimationState(), nullptr);
    EXPECT_NEAR(rig.bone("b").global.x, 50, 1e-3); // no return to the setup pose
}

TEST(DragonBonesBlend, FadeOutContinuesFromTheCurrentProgress)
{
    Rig rig(blendSkeleton());
    ASSERT_TRUE(rig.ok());
    dragonBones::AnimationState* a = rig.animation().fadeIn("A", 0.4f);
    rig.tick(0.2f);
    ASSERT_NEAR(a->getFadeProgress(), 0.5f, 1e-6);
    a->fadeOut(0.2f);
    EXPECT_FALSE(a->displayControl);
    // The fade-out starts at progress 0.5, so its total time is stretched to 0.2 / 0.5 = 0.4 s.
    // Progress then falls by 0.1 / 0.4 = 0.25 per tick and still reaches 0 after the requested 0.2
    // s.
    EXPECT_NEAR(a->fadeTotalTime, 0.4f, 1e-6);
    rig.tick(0.1f);
    EXPECT_NEAR(a->getFadeProgress(), 0.25f, 1e-5);
    // If the 5 s were taken over, the next tick would hardly lower the progress; reaching 0 shows
    // they were not.
    a->fadeOut(5.f); // a running fade-out is kept
    rig.tick(0.1f);
    EXPECT_NEAR(a->getFadeProgress(), 0.f, 1e-6);
}

// Bones: root > arm > hand, root > leg.
std::string maskSkeleton()
{
    // Each bone gets the pose y 1 and has no setup offset, so a pose y of 1 means the state has
    // written that bone.
    return skeleton(R"("bone":[{"name":"root"},{"name":"arm","parent":"root"},{"name":"hand","parent":"arm"},{"name":"leg","parent":"root"}],
      "skin":[{}],"animation":[{"name":"m","duration":10,"playTimes":0,"bone":[
        {"name":"root","frame":[{"duration":10,"transform":{"y":1}}]},{"name":"arm","frame":[{"duration":10,"transform":{"y":1}}]},
        {"name":"hand","frame":[{"duration":10,"transform":{"y":1}}]},{"name":"leg","frame":[{"duration":10,"transform":{"y":1}}]}]}])");
}

struct MaskCase {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*apply)(dragonBones::AnimationState&);
    bool root, arm, hand, leg; // animated?
};

TEST(DragonBonesBlend, BoneMaskTable)
{
    // An empty mask lets the state drive all four bones; the first name added turns it into a list
    // of permitted bones, with the children included unless the second argument is false. A name
    // that matches no bone leaves the mask empty. Removing from an empty mask lists the remaining
    // bones, and the row expects arm itself to stay and hand, below it, to drop out.
    const MaskCase cases[] = {
        {"no mask", [](dragonBones::AnimationState&) {}, true, true, true, true},
        {"arm and below", [](dragonBones::AnimationState& s) { s.addBoneMask("arm"); }, false, true, true, false},
        {"arm alone", [](dragonBones::AnimationState& s) { s.addBoneMask("arm", false); }, false, true, false, false},
        {"unknown bone", [](dragonBones::AnimationState& s) { s.addBoneMask("tail"); }, true, true, true, true},
        {"remove arm from all", [](dragonBones::AnimationState& s) { s.removeBoneMask("arm"); }, true, true, false, true},
        {"add then remove", [](dragonBones::AnimationState& s) { s.addBoneMask("arm"); s.removeBoneMask("hand"); }, false, true, false, false},
        {"add then remove all", [](dragonBones::AnimationState& s) { s.addBoneMask("leg"); s.removeAllBoneMask(); }, true, true, true, true},
    };
    for (const MaskCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig(maskSkeleton());
        ASSERT_TRUE(rig.ok());
        // A fade time of 0 poses the bones inside this call, before a mask can be set.
        dragonBones::AnimationState* state = rig.animation().fadeIn("m", 0.f, -1, 0, "", dragonBones::AnimationFadeOutMode::All);
        // Undo the pose of the unmasked start, then apply the mask and pose again.
        for (const char* name : {"root", "arm", "hand", "leg"}) {
            rig.bone(name)._animationPose.identity();
        }
        testCase.apply(*state);
        rig.tick(0.1f);
        // An exact comparison is fine: the pose is either the key's 1 at full weight or the 0 left
        // by identity().
        EXPECT_EQ(rig.bone("root")._animationPose.y == 1.f, testCase.root);
        EXPECT_EQ(rig.bone("arm")._animationPose.y == 1.f, testCase.arm);
        EXPECT_EQ(rig.bone("hand")._animationPose.y == 1.f, testCase.hand);
        EXPECT_EQ(rig.bone("leg")._animationPose.y == 1.f, testCase.leg);
    }
}

TEST(DragonBonesBlend, MaskedStateLeavesOtherBonesToLowerLayers)
{
    Rig rig(maskSkeleton() );
    ASSERT_TRUE(rig.ok());
    rig.animation().fadeIn("m", 0.f, -1, 0, "base");
    rig.tick(0.1f);
    // None keeps the base state running under the new one.
    dragonBones::AnimationState* top = rig.animation().fadeIn("m", 0.f, -1, 1, "top", dragonBones::AnimationFadeOutMode::None);
    // The mask also limits which bones lose weight to the layer below. Without a mask, B in the
    // weight table takes c's full weight although it has no timeline for it.
    top->addBoneMask("hand");
    EXPECT_TRUE(top->containsBoneMask("hand"));
    EXPECT_FALSE(top->containsBoneMask("leg"));
    top->weight = 1.f;
    rig.tick(0.1f);
    // hand: the top layer takes all of it; leg: untouched by the top layer, so the base keeps it.
    EXPECT_NEAR(rig.bone("hand")._animationPose.y, 1.f, 1e-6);
    // For hand, two summed layers would have given 2.
    EXPECT_NEAR(rig.bone("leg")._animationPose.y, 1.f, 1e-6);
}

} // namespace
