// Inverse kinematics: one- and two-bone chains, bend direction, weights, unsupported chains and
// unreachable targets.
#include "DragonBonesTestSupport.h"

namespace {

using namespace dbtest;

// Builds a rig whose constraint is spliced into the "ik" array, so an empty string leaves the
// bones in their rest pose. "lower" starts 100 along "upper", exactly at its tip. "one" stands
// apart at (-50, 0), turned 10 degrees, to take one-bone constraints.
std::string ikSkeleton(const std::string& constraint, float targetX = 120, float targetY = 90)
{
    return skeleton(R"("bone":[{"name":"root"},{"name":"upper","parent":"root","length":100},
        {"name":"lower","parent":"upper","length":80,"transform":{"x":100}},
        {"name":"target","parent":"root","transform":{"x":)" + std::to_string(targetX) + R"(,"y":)" +
                        std::to_string(targetY) + R"(}},
        {"name":"one","parent":"root","length":50,"transform":{"x":-50,"skX":10,"skY":10}}],"skin":[{}],"ik":[)" +
                        constraint + "]", 24);
}

// Expected global pose, angles in degrees and positions in skeleton space.
struct IKCase {
    const char* constraint;
    float upperRotation, lowerX, lowerY, lowerRotation, oneRotation;
};

TEST(DragonBonesIK, ConstraintTable)
{
    // The target is 150 from "upper", at 36.87 degrees. With sides 100 and 80 the cosine rule
    // gives 29.54 degrees at "upper": subtracted for a positive bend (7.33), added for a negative
    // one (66.41). Weight 0.5 halves the 7.33, then turns "lower" halfway to the target from its
    // moved joint: 76.41 / 2 = 38.21. "one" blends from its own 10 degrees: (10 + 27.90) / 2 =
    // 18.95. Rows that keep the rest pose are constraints that must have no effect: chain 2, an
    // unknown bone or target, and a target that is the bone's own child.
    const IKCase cases[] = {
        {"", 0, 100, 0, 0, 10},
        {R"({"bone":"lower","target":"target","chain":1,"bendPositive":true})", 7.328537f, 99.183103f, 12.755862f, 74.917405f, 10},
        {R"({"bone":"lower","target":"target","chain":1,"bendPositive":false})", 66.411258f, 40.016897f, 91.644138f, -1.17761f, 10},
        {R"({"bone":"lower","target":"target","chain":1,"weight":0.5})", 3.664269f, 99.795567f, 6.390996f, 38.207353f, 10},
        {R"({"bone":"one","target":"target"})", 0, 100, 0, 0, 27.897271f},
        {R"({"bone":"one","target":"target","weight":0.5})", 0, 100, 0, 0, 18.948636f},
        {R"({"bone":"lower","target":"target","chain":0})", 0, 100, 0, 77.471192f, 10},
        {R"({"bone":"lower","target":"target","chain":2})", 0, 100, 0, 0, 10},
        {R"({"name":"lower","target":"target","chain":1})", 7.328537f, 99.183103f, 12.755862f, 74.917405f, 10},
        {R"({"bone":"nobody","target":"target"})", 0, 100, 0, 0, 10},
        {R"({"bone":"lower","target":"nobody"})", 0, 100, 0, 0, 10},
        {R"({"bone":"upper","target":"lower"})", 0, 100, 0, 0, 10},
    };
    for (const IKCase& testCase : cases) {
        SCOPED_TRACE(testCase.constraint);
        Rig rig(ikSkeleton(testCase.constraint));
        ASSERT_TRUE(rig.ok());
        EXPECT_NEAR(rig.bone("upper").global.x, 0, 1e-3);
        EXPECT_NEAR(rig.bone("upper").global.y, 0, 1e-3);
        EXPECT_TRUE(sameAngle(degrees(rig.bone("upper").global.skewY), testCase.upperRotation));
        EXPECT_NEAR(rig.bone("lower").global.x, testCase.lowerX, 2e-3);
        EXPECT_NEAR(rig.bone("lower").global.y, testCase.lowerY, 2e-3);
        EXPECT_TRUE(sameAngle(degrees(rig.bone("lower").global.skewY), testCase.lowerRotation));
        EXPECT_TRUE(sameAngle(degrees(rig.bone("one").global.skewY), testCase.oneRotation));
    }
}

// The target is about 424 away, beyond the reach of 100 + 80, so both bones line up at 45 degrees
// and "lower" starts at 100 * cos 45 = 70.71.
TEST(DragonBonesIK, UnreachableTargetStretchesTheChainTowardsIt)
{
    Rig rig(ikSkeleton(R"({"bone":"lower","target":"target","chain":1})", 300, 300));
    ASSERT_TRUE(rig.ok());
    EXPECT_TRUE(sameAngle(degrees(rig.bone("upper").global.skewY), 45));
    EXPECT_NEAR(rig.bone("lower").global.x, 70.710678f, 1e-3);
    EXPECT_NEAR(rig.bone("lower").global.y, 70.710678f, 1e-3);
    EXPECT_TRUE(sameAngle(degrees(rig.bone("lower").global.skewY), 45));
}

TEST(DragonBonesIK, ChainFollowsAMovingTarget)
{
    Rig rig(ikSkeleton(R"({"bone":"one","target":"target"})"));
    ASSERT_TRUE(rig.ok());
    rig.bone("target").offset.x = -170; // target at (−50, 90): straight below "one"
    // A tick of zero seconds is enough to solve the constraint again with the new offset.
    rig.tick(0);
    EXPECT_TRUE(sameAngle(degrees(rig.bone("one").global.skewY), 90));
    EXPECT_EQ(rig.bone("one").getIK(), &rig.bone("target"));
}

} // namespace
