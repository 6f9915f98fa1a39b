// Global transforms of bones and slots: parent composition with and without inherited rotation
// and scale, shears, mirrored parents, and the decomposition's sign hint.
#include "DragonBonesTestSupport.h"

namespace {

using namespace dbtest;

// Bones c1 to c4 share one local transform and one parent, so their results differ through the
// inherit flags alone. c5 has unequal skews and is sheared from the start; flip mirrors its
// children in x.
const char* const kBones = R"({"name":"B","version":"4.5","frameRate":24,"armature":[{"name":"a",
 "skin":[{"slot":[{"name":"s","display":[{"name":"img","transform":{"x":5,"y":-5,"skX":90,"skY":90}}]}]}],
 "slot":[{"name":"s","parent":"c1"}],
 "bone":[
 {"name":"root","transform":{"x":100,"y":50,"skX":30,"skY":30,"scX":2,"scY":1.5}},
 {"name":"c1","parent":"root","transform":{"x":20,"y":10,"skX":45,"skY":45,"scX":0.5,"scY":1}},
 {"name":"c2","parent":"root","inheritRotation":false,"transform":{"x":20,"y":10,"skX":45,"skY":45,"scX":0.5,"scY":1}},
 {"name":"c3","parent":"root","inheritScale":false,"transform":{"x":20,"y":10,"skX":45,"skY":45,"scX":0.5,"scY":1}},
 {"name":"c4","parent":"root","inheritScale":false,"inheritRotation":false,"transform":{"x":20,"y":10,"skX":45,"skY":45,"scX":0.5,"scY":1}},
 {"name":"c5","parent":"root","transform":{"x":20,"y":10,"skX":10,"skY":40}},
 {"name":"g1","parent":"c1","transform":{"x":30}},
 {"name":"flip","transform":{"scX":-1}},
 {"name":"fc","parent":"flip","transform":{"x":10,"y":5,"skX":20,"skY":20}},
 {"name":"fc2","parent":"flip","inheritScale":false,"transform":{"x":10,"y":5,"skX":20,"skY":20}}]}]})";

// Expected global transform with angles in degrees, followed by the linear part of the matrix. The
// translation is not listed twice, as x and y serve for tx and ty too.
struct BoneCase {
    const char* bone;
    float x, y, skewX, skewY, scaleX, scaleY;
    float a, b, c, d;
};

const BoneCase kBoneCases[] = {
    {"root", 100, 50, 30, 30, 2, 1.5f, 1.732051f, 1, -0.75f, 1.299038f},
    {"c1", 127.141016f, 82.990381f, 83.130102f, 66.869898f, 0.883883f, 1.767767f, 0.347207f, 0.812833f, -1.755075f, 0.211452f},
    {"c2", 127.141016f, 82.990381f, 49.66006f, 41.362915f, 0.985238f, 1.53858f, 0.739459f, 0.651071f, -1.172732f, 0.995955f},
    {"c3", 127.141016f, 82.990381f, 75, 75, 0.5f, 1, 0.12941f, 0.482963f, -0.965926f, 0.258819f},
    {"c4", 127.141016f, 82.990381f, 45, 45, 0.5f, 1, 0.353553f, 0.353553f, -0.707107f, 0.707107f},
    {"c5", 127.141016f, 82.990381f, 43.230124f, 62.183222f, 1.810233f, 1.517488f, 0.844737f, 1.60105f, -1.039373f, 1.105655f},
    {"g1", 137.557238f, 107.375363f, 83.130102f, 66.869898f, 0.883883f, 1.767767f, 0.347207f, 0.812833f, -1.755075f, 0.211452f},
    {"flip", 0, 0, 0, 0, -1, 1, -1, 0, 0, 1},
    {"fc", -10, 5, -20, -200, 1, 1, -0.939693f, 0.34202f, 0.34202f, 0.939693f},
    {"fc2", -10, 5, 20, 20, 1, 1, 0.939693f, 0.34202f, -0.34202f, 0.939693f},
};

TEST(DragonBonesBoneTransform, GlobalTransformsFollowTheInheritFlags)
{
    // The setup pose is already computed when the armature is built, so no tick is needed.
    Rig rig(kBones);
    ASSERT_TRUE(rig.ok());
    for (const BoneCase& expected : kBoneCases) {
        SCOPED_TRACE(expected.bone);
        const dragonBones::Bone& bone = rig.bone(expected.bone);
        EXPECT_NEAR(bone.global.x, expected.x, 1e-3);
        EXPECT_NEAR(bone.global.y, expected.y, 1e-3);
        // Angles are compared modulo 360 here; the literal value for the mirrored parent has a
        // test of its own below.
        EXPECT_TRUE(sameAngle(degrees(bone.global.skewX), expected.skewX));
        EXPECT_TRUE(sameAngle(degrees(bone.global.skewY), expected.skewY));
        EXPECT_NEAR(bone.global.scaleX, expected.scaleX, 1e-4);
        EXPECT_NEAR(bone.global.scaleY, expected.scaleY, 1e-4);
        // The matrix is checked besides the decomposed values because the two can disagree in sign
        // or angle.
        const dragonBones::Matrix& matrix = *bone.globalTransformMatrix;
        EXPECT_NEAR(matrix.a, expected.a, 1e-5);
        EXPECT_NEAR(matrix.b, expected.b, 1e-5);
        EXPECT_NEAR(matrix.c, expected.c, 1e-5);
        EXPECT_NEAR(matrix.d, expected.d, 1e-5);
        EXPECT_NEAR(matrix.tx, expected.x, 1e-3);
        EXPECT_NEAR(matrix.ty, expected.y, 1e-3);
    }
}

TEST(DragonBonesBoneTransform, MirroredParentKeepsTheLiteralDecomposedAngle)
{
    // The hint (local scale 1 ≥ 0) turns scX −1 at −20° into scX 1 at −200°, not 160°.
    Rig rig(kBones);
    ASSERT_TRUE(rig.ok());
    // sameAngle would accept 160 as well, so the plain difference is used.
    EXPECT_NEAR(degrees(rig.bone("fc").global.skewY), -200.f, 1e-3);
}

TEST(DragonBonesBoneTransform, SlotMatrixAddsTheDisplayTransform)
{
    Rig rig(kBones);
    ASSERT_TRUE(rig.ok());
    const dragonBones::Matrix& matrix = *rig.slot("s").globalTransformMatrix;
    // The display transform is applied inside c1. Its 90 degree turn makes c1's second column the
    // first one and the negated first column the second. The offset (5, -5) gives tx = 0.347 * 5 +
    // 1.755 * 5 + 127.141 = 137.652.
    const float expected[] = {-1.755075f, 0.211452f, -0.347207f, -0.812833f, 137.652428f, 85.997285f};
    const float actual[] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << "entry " << i;
    }
}

TEST(DragonBonesBoneTransform, OffsetTransformAddsToTheSetupPose)
{
    Rig rig(skeleton(R"("bone":[{"name":"b","transform":{"x":10,"scX":2}}],"skin":[{}])"));
    ASSERT_TRUE(rig.ok());
    dragonBones::Bone& bone = rig.bone("b");
    bone.offset.x = 5;
    bone.offset.scaleX = 1.5f;
    // Both skews get the same angle, in radians, for a pure rotation; unequal ones would shear the
    // bone.
    bone.offset.skewX = bone.offset.skewY = 90 / kRadToDeg;
    // Zero seconds update the bone without moving time. Position and angle are added to the setup,
    // 10 + 5 = 15, while scale is multiplied, 2 * 1.5 = 3.
    rig.tick(0);
    EXPECT_NEAR(bone.global.x, 15, 1e-4);
    EXPECT_NEAR(bone.global.scaleX, 3, 1e-4);
    EXPECT_TRUE(sameAngle(degrees(bone.global.skewY), 90));
}

TEST(DragonBonesBoneTransform, NoInheritedTranslationKeepsTheLocalPosition)
{
    // With translation inherited, k would land at (100 - 3, 40 + 7) = (97, 47), because the parent
    // is turned by 90 degrees. n repeats the check without inherited scale. Both still take over
    // the parent's rotation.
    Rig rig(skeleton(R"("bone":[{"name":"p","transform":{"x":100,"y":40,"skX":90,"skY":90}},
        {"name":"k","parent":"p","inheritTranslation":false,"transform":{"x":7,"y":3}},
        {"name":"n","parent":"p","inheritTranslation":false,"inheritScale":false,"transform":{"x":7,"y":3}}],"skin":[{}])"));
    ASSERT_TRUE(rig.ok());
    for (const char* name : {"k", "n"}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(rig.bone(name).global.x, 7, 1e-4);
        EXPECT_NEAR(rig.bone(name).global.y, 3, 1e-4);
        EXPECT_TRUE(sameAngle(degrees(rig.bone(name).global.skewY), 90));
    }
}

} // namespace
