// Bone world transforms: a scaled and sheared chain, skeleton flips, and every transform mode
// under normal and reflected parents, against the format document's numbers.
#include "SpineTestSupport.h"

using spine_test::Loaded;

namespace {

// Expected world transform of one bone. A local point maps to x' = a * x + b * y + worldX and y' =
// c * x + d * y + worldY, so a, c is the image of the x axis and b, d that of the y axis.
struct Matrix {
    const char* bone;
    float a, b, c, d, worldX, worldY;
};

void expectMatrix(const Loaded& loaded, const Matrix& expected) {
    const spBone* bone = loaded.bone(expected.bone);
    // A failed assert returns from this helper only, before the null bone is read. The caller goes
    // on with its next bone.
    ASSERT_NE(bone, nullptr) << expected.bone;
    SCOPED_TRACE(expected.bone);
    EXPECT_NEAR(bone->a, expected.a, 1e-3);
    EXPECT_NEAR(bone->b, expected.b, 1e-3);
    EXPECT_NEAR(bone->c, expected.c, 1e-3);
    EXPECT_NEAR(bone->d, expected.d, 1e-3);
    EXPECT_NEAR(bone->worldX, expected.worldX, 1e-3);
    EXPECT_NEAR(bone->worldY, expected.worldY, 1e-3);
}

// Each bone adds one feature to its parent's transform. "lower" ends up at 30 + 45 = 75 degrees,
// so a = 2 * cos 75 = 0.5176 and b = -0.5 * sin 75 = -0.4830. It sits 50 along "upper": x = 10 +
// 50 * 0.8660 = 53.3013 and y = 20 + 50 * 0.5 = 45.
const char* const chain = R"({ "bones": [
  { "name": "root" },
  { "name": "upper", "parent": "root",  "x": 10, "y": 20, "rotation": 30, "length": 50 },
  { "name": "lower", "parent": "upper", "x": 50, "rotation": 45, "scaleX": 2, "scaleY": 0.5 },
  { "name": "tip",   "parent": "lower", "x": 20, "y": 10, "shearX": 10, "shearY": -20 } ] })";

struct ChainCase {
    const char* name;
    float x, y;
    bool flipX, flipY;
    std::vector<Matrix> bones;
};

TEST(WorldTransformTest, ChainWithScaleShearAndFlips) {
    // A flip mirrors the bones about the skeleton's own position, not about the world origin. With
    // flipX at x 100, "tip" lands at 100 - 58.8244 = 41.1756, and a and b change sign while c and
    // d stay. flipY does the same to c, d and y.
    const ChainCase cases[] = {
        {"plain", 0, 0, false, false,
         {{"root", 1, 0, 0, 1, 0, 0},
          {"upper", 0.8660f, -0.5f, 0.5f, 0.8660f, 10, 20},
          {"lower", 0.5176f, -0.4830f, 1.9319f, 0.1294f, 53.3013f, 45},
          {"tip", 0.4259f, -0.2768f, 1.9250f, 0.7823f, 58.8244f, 84.9311f}}},
        {"flipX", 100, 50, true, false,
         {{"root", -1, 0, 0, 1, 100, 50},
          {"upper", -0.8660f, 0.5f, 0.5f, 0.8660f, 90, 70},
          {"lower", -0.5176f, 0.4830f, 1.9319f, 0.1294f, 46.6987f, 95},
          {"tip", -0.4259f, 0.2768f, 1.9250f, 0.7823f, 41.1756f, 134.9311f}}},
        {"flipY", 100, 50, false, true,
         {{"root", 1, 0, 0, -1, 100, 50},
          {"upper", 0.8660f, -0.5f, -0.5f, -0.8660f, 110, 30},
          {"lower", 0.5176f, -0.4830f, -1.9319f, -0.1294f, 153.3013f, 5},
          {"tip", 0.4259f, -0.2768f, -1.9250f, -0.7823f, 158.8244f, -34.9311f}}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(chain);
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        // Position and flips go into the matrices during the update, so they must be set before
        // it.
        loaded.skeleton->x = c.x, loaded.skeleton->y = c.y;
        loaded.skeleton->flipX = c.flipX, loaded.skeleton->flipY = c.flipY;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        for (const Matrix& bone : c.bones) expectMatrix(loaded, bone);
    }
}

// Builds one parent with five children that differ only in transform mode. Each child is named
// after its mode, which lets the test look it up by that name.
std::string modesSkeleton(float parentScaleY) {
    std::string json = R"({ "bones": [ { "name": "root" },
      { "name": "parent", "parent": "root", "x": 5, "y": 5, "rotation": 30, "scaleX": 2, "scaleY": )" +
                       std::to_string(parentScaleY) + " }";
    for (const char* mode : {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"})
        json += std::string(R"(, { "name": ")") + mode +
                R"(", "parent": "parent", "x": 10, "y": 5, "rotation": 15, "scaleX": 1.5, "transform": ")" + mode +
                "\" }";
    return json + "] }";
}

// The child position is stored once because the mode affects only the a to d matrix. The origin
// goes through the parent's full transform in each mode: for scaleY 1.5, x = 5 + 10 * 1.7321 - 5 *
// 0.75 = 18.5705.
struct ModesCase {
    float parentScaleY;
    bool flipX;
    float childX, childY;
    float matrices[5][4];  // normal, onlyTranslation, noRotationOrReflection, noScale, noScaleOrReflection
};

TEST(WorldTransformTest, EveryTransformModeUnderNormalAndReflectedParents) {
    // onlyTranslation ignores the parent's axes: a = 1.5 * cos 15 = 1.4489 for both parent scales.
    // The two noScale modes agree until scaleY is negative, then differ in the sign of b and d,
    // because only noScale keeps the reflection.
    const ModesCase cases[] = {
        {1.5f, false, 18.5705f, 21.4952f,
         {{2.2184f, -1.1727f, 1.9532f, 0.9960f},
          {1.4489f, -0.2588f, 0.3882f, 0.9659f},
          {2.8007f, -0.2762f, 0.9446f, 1.5136f},
          {1.1258f, -0.6608f, 0.9912f, 0.7505f},
          {1.1258f, -0.6608f, 0.9912f, 0.7505f}}},
        {1.5f, true, -18.5705f, 21.4952f,
         {{-2.2184f, 1.1727f, 1.9532f, 0.9960f},
          {-1.4489f, 0.2588f, 0.3882f, 0.9659f},
          {-2.6326f, 0.6944f, 0.3172f, 1.6257f},
          {-1.1258f, 0.6608f, 0.9912f, 0.7505f},
          {-1.1258f, 0.6608f, 0.9912f, 0.7505f}}},
        {-1.5f, false, 26.0705f, 8.5048f,
         {{2.8007f, 0.2762f, 0.9446f, -1.5136f},
          {1.4489f, -0.2588f, 0.3882f, 0.9659f},
          {2.8007f, -0.2762f, 0.9446f, 1.5136f},
          {1.4213f, 0.3196f, 0.4794f, -0.9476f},
          {1.4213f, -0.3196f, 0.4794f, 0.9476f}}},
        {-1.5f, true, -26.0705f, 8.5048f,
         {{-2.8007f, -0.2762f, 0.9446f, -1.5136f},
          {-1.4489f, 0.2588f, 0.3882f, 0.9659f},
          {-2.6326f, 0.6944f, 0.3172f, 1.6257f},
          {-1.4213f, -0.3196f, 0.4794f, -0.9476f},
          {-1.4213f, 0.3196f, 0.4794f, 0.9476f}}},
    };
    // Must stay in the row order of the matrices, as the loop pairs them by index.
    const char* const modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                 "noScaleOrReflection"};
    for (const ModesCase& c : cases) {
        SCOPED_TRACE("parent scaleY " + std::to_string(c.parentScaleY) + (c.flipX ? " flipX" : ""));
        Loaded loaded(modesSkeleton(c.parentScaleY));
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        loaded.skeleton->flipX = c.flipX;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        for (int m = 0; m < 5; ++m) {
            const float* e = c.matrices[m];
            expectMatrix(loaded, {modes[m], e[0], e[1], e[2], e[3], c.childX, c.childY});
        }
    }
}

TEST(WorldTransformTest, AppliedValuesAreRecoveredFromTheWorldTransform) {
    Loaded loaded(chain);
    spSkeleton_updateWorldTransform(loaded.skeleton);
    for (const char* name : {"upper", "lower"}) {  // unsheared: the recovered shear is 0
        spBone* bone = loaded.bone(name);
        // Copied first, since the rebuild below overwrites the bone's matrix.
        float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
        // Works back from the world matrix to local values relative to the parent. The split into
        // rotation, scale and shear need not match the original one, so the test compares the
        // rebuilt matrices.
        spBone_updateAppliedTransform(bone);
        spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY,
                                        bone->ashearX, bone->ashearY);
        EXPECT_NEAR(bone->a, a, 1e-4) << name;
        EXPECT_NEAR(bone->b, b, 1e-4) << name;
        EXPECT_NEAR(bone->c, c, 1e-4) << name;
        EXPECT_NEAR(bone->d, d, 1e-4) << name;
    }
    float localX, localY, worldX, worldY;
    spBone* lower = loaded.bone("lower");
    // The inverse needs a nonzero determinant. For "lower" it is the product of its scales, 2 *
    // 0.5 = 1.
    spBone_localToWorld(lower, 3, -4, &worldX, &worldY);
    spBone_worldToLocal(lower, worldX, worldY, &localX, &localY);
    EXPECT_NEAR(localX, 3, 1e-3);
    EXPECT_NEAR(localY, -4, 1e-3);
}

TEST(WorldTransformTest, Wrap180Boundaries) {
    // Observable through a rotate timeline applied from a setup rotation of 0 with setupPose off.
    struct Case {
        // Angles wrap into the range from -180 inclusive to 180 exclusive, so 180 and 540 both
        // give -180, while 190 gives 190 - 360 = -170.
        float keyed, expected;
    } cases[] = {{180, -180}, {-180, -180}, {540, -180}, {190, -170}, {-190, 170}, {359, -1}};
    for (const Case& c : cases) {
        Loaded loaded(std::string(R"({ "bones": [ { "name": "root" }, { "name": "b", "parent": "root" } ],
          "animations": { "r": { "bones": { "b": { "rotate": [ { "time": 0, "angle": )") +
                      std::to_string(c.keyed) + " } ] } } } } }");
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        // With setupPose on, a last key is added unwrapped, as the "rot2" case ending at 290 in
        // the timeline tests shows. Off, the difference from the current rotation 0 is wrapped,
        // and so the result is the wrapped angle itself.
        loaded.apply("r", 0, 1, false);
        EXPECT_NEAR(loaded.bone("b")->rotation, c.expected, 1e-3) << c.keyed;
    }
}

}  // namespace
