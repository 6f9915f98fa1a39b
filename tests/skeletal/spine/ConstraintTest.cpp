// Constraint solving (IK with one and two bones, transform, path) and the update order.
#include "SpineTestSupport.h"

#include <cmath>

using spine_test::Loaded;
using spine_test::rotationOf;

namespace {

struct IkCase {
    float targetX, targetY;
    bool bendPositive;
    float mix;
    float upperRotation, lowerX, lowerY, lowerRotation, lowerApplied, tipX, tipY;
};

// Lays out two bones of length 100 end to end along the x axis, with the target as a separate
// child of root so that solving cannot move it. Only the target position, bend and mix of the case
// are used here.
std::string twoBoneIk(const IkCase& c, float upperScaleY) {
    return std::string(R"({ "bones": [ { "name": "root" },
      { "name": "upper", "parent": "root", "length": 100, "scaleY": )") + std::to_string(upperScaleY) + R"( },
      { "name": "lower", "parent": "upper", "x": 100, "length": 100 },
      { "name": "target", "parent": "root", "x": )" + std::to_string(c.targetX) + R"(, "y": )" +
           std::to_string(c.targetY) + R"( } ],
      "ik": [ { "name": "ik", "bones": [ "upper", "lower" ], "target": "target", "bendPositive": )" +
           (c.bendPositive ? "true" : "false") + R"(, "mix": )" + std::to_string(c.mix) + " } ] }";
}

void expectIk(const IkCase& c, float upperScaleY) {
    Loaded loaded(twoBoneIk(c, upperScaleY));
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    spSkeleton_updateWorldTransform(loaded.skeleton);
    const spBone* upper = loaded.bone("upper");
    const spBone* lower = loaded.bone("lower");
    EXPECT_NEAR(rotationOf(upper), c.upperRotation, 1e-3);
    EXPECT_NEAR(lower->worldX, c.lowerX, 1e-3);
    EXPECT_NEAR(lower->worldY, c.lowerY, 1e-3);
    EXPECT_NEAR(rotationOf(lower), c.lowerRotation, 1e-3);
    EXPECT_NEAR(lower->arotation, c.lowerApplied, 1e-3);
    // The tip is the bone's origin plus its length of 100 along its own x axis. At full mix it
    // meets the target whenever the target is in reach.
    EXPECT_NEAR(lower->worldX + 100 * lower->a, c.tipX, 1e-3);
    EXPECT_NEAR(lower->worldY + 100 * lower->c, c.tipY, 1e-3);
    // The solver writes the applied rotation, not the bone's own, so the next update starts again
    // from the unconstrained pose.
    EXPECT_FLOAT_EQ(lower->rotation, 0);  // local values stay untouched
}

TEST(ConstraintTest, TwoBoneIk) {
    // For (120, 80) the squared distance is 20800, so the bend has cosine (20800 - 20000) / 20000
    // = 0.04, or 87.7076 degrees. The target lies at 33.6901 degrees, and the upper bone turns
    // half the bend to one side or the other: -10.1637 or 77.5438. Mix 0.5 halves both turns and
    // misses the target. At (300, 0) the arm is too short, so it lies straight and ends at 200.
    const IkCase cases[] = {
        {120, 80, true, 1, -10.1637f, 98.4308f, -17.6461f, 77.5438f, 87.7076f, 120, 80},
        {120, 80, false, 1, 77.5438f, 21.5692f, 97.6461f, -10.1637f, -87.7076f, 120, 80},
        {120, 80, true, 0.5f, -5.0819f, 99.6069f, -8.8579f, 38.7719f, 43.8538f, 177.5714f, 53.7643f},
        {300, 0, true, 1, 0, 100, 0, 0, 0, 200, 0},
        {50, 0, true, 1, -75.5225f, 25, -96.8246f, 75.5225f, 151.045f, 50, 0},
    };
    for (const IkCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.targetX) + "," + std::to_string(c.targetY) + " bend " +
                     std::to_string(c.bendPositive) + " mix " + std::to_string(c.mix));
        expectIk(c, 1);
    }
}

TEST(ConstraintTest, TwoBoneIkWithNonUniformParentScale) {
    // The zeros stand in the expected fields, which go unread because this test does its own
    // checks.
    Loaded loaded(twoBoneIk({120, 80, true, 1, 0, 0, 0, 0, 0, 0, 0}, 2));
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    spSkeleton_updateWorldTransform(loaded.skeleton);
    const spBone* upper = loaded.bone("upper");
    const spBone* lower = loaded.bone("lower");
    EXPECT_NEAR(rotationOf(upper), -44.6301f, 1e-3);
    EXPECT_NEAR(upper->worldX + 100 * upper->a, 71.1657f, 1e-3);
    EXPECT_NEAR(upper->worldY + 100 * upper->c, -70.2527f, 1e-3);
    EXPECT_NEAR(rotationOf(lower), 71.9951f, 1e-3);
    // The parent's scaleY of 2 bends directions, so the applied angle is no longer the difference
    // of the world rotations. A direction at 135.0751 degrees is (-0.708, 0.706), stretched to
    // (-0.708, 1.412), which points at 116.6 degrees: just the distance from -44.6301 to 71.9951.
    EXPECT_NEAR(lower->arotation, 135.0751f, 1e-3);
    EXPECT_NEAR(lower->worldX + 100 * lower->a, 120, 1e-3);
    EXPECT_NEAR(lower->worldY + 100 * lower->c, 80, 1e-3);
}

TEST(ConstraintTest, OneBoneIkTurnsTowardTheTarget) {
    struct Case {
        // The target is straight above the arm's origin, so full mix turns it by 90 degrees and
        // half mix by 45, where both tip coordinates are 100 * 0.7071.
        float mix, rotation, tipX, tipY;
    } cases[] = {{1, 90, 0, 100}, {0.5f, 45, 70.7107f, 70.7107f}};
    for (const Case& c : cases) {
        Loaded loaded(R"({ "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "length": 100 },
          { "name": "target", "parent": "root", "y": 100 } ],
          "ik": [ { "name": "ik", "bones": [ "arm" ], "target": "target", "mix": )" + std::to_string(c.mix) + " } ] }");
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        const spBone* arm = loaded.bone("arm");
        EXPECT_NEAR(rotationOf(arm), c.rotation, 1e-3);
        EXPECT_NEAR(arm->worldX + 100 * arm->a, c.tipX, 1e-3);
        EXPECT_NEAR(arm->worldY + 100 * arm->c, c.tipY, 1e-3);
        EXPECT_NEAR(arm->arotation, c.rotation, 1e-3);
        EXPECT_FLOAT_EQ(arm->rotation, 0);
    }
}

TEST(ConstraintTest, TransformConstraintMixes) {
    struct Case {
        const char* settings;
        // With all but the shear mix at 0.5, the bone goes half way from (10, 0) to (100, 50),
        // giving (55, 25), and its scale half way from 1 to 2 and 3. The last case names no mixes
        // and they count as full; its offsets come on top of the target: 90 + 10 degrees, scaleX 2
        // + 0.5, and an x of 5 along the target's own axis, which is 10 world units upward, hence
        // (100, 60).
        float a, b, c, d, x, y, rotation, scaleX, scaleY, childX, childY;
    } cases[] = {
        {R"("rotateMix": 1, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", 0, -1, 1, 0, 10, 0, 90, 1, 1, 10, 20},
        {R"("rotateMix": 0.5, "translateMix": 0.5, "scaleMix": 0.5, "shearMix": 0)", 1.0607f, -1.4142f, 1.0607f,
         1.4142f, 55, 25, 45, 1.5f, 2, 76.2132f, 46.2132f},
        {R"("rotation": 10, "x": 5, "scaleX": 0.5)", -0.4341f, -2.9544f, 2.4620f, -0.5209f, 100, 60, 100, 2.5f, 3,
         91.3176f, 109.2404f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Loaded loaded(std::string(R"({ "bones": [ { "name": "root" },
          { "name": "target", "parent": "root", "x": 100, "y": 50, "rotation": 90, "scaleX": 2, "scaleY": 3 },
          { "name": "bone", "parent": "root", "x": 10 }, { "name": "child", "parent": "bone", "x": 20 } ],
          "transform": [ { "name": "t", "bones": [ "bone" ], "target": "target", )") + c.settings + " } ] }");
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        const spBone* bone = loaded.bone("bone");
        EXPECT_NEAR(bone->a, c.a, 1e-3);
        EXPECT_NEAR(bone->b, c.b, 1e-3);
        EXPECT_NEAR(bone->c, c.c, 1e-3);
        EXPECT_NEAR(bone->d, c.d, 1e-3);
        EXPECT_NEAR(bone->worldX, c.x, 1e-3);
        EXPECT_NEAR(bone->worldY, c.y, 1e-3);
        EXPECT_NEAR(rotationOf(bone), c.rotation, 1e-3);
        EXPECT_NEAR(spBone_getWorldScaleX(bone), c.scaleX, 1e-3);
        EXPECT_NEAR(spBone_getWorldScaleY(bone), c.scaleY, 1e-3);
        // The child is not constrained itself, so it shows that bones below a constrained one are
        // updated after the constraint. In the first case it lies 20 units above (10, 0).
        EXPECT_NEAR(loaded.bone("child")->worldX, c.childX, 1e-3);
        EXPECT_NEAR(loaded.bone("child")->worldY, c.childY, 1e-3);
    }
}

// Each anchor stands between its two handles. An open path starts at the first anchor and ends at
// the last, so this one runs from (0, 0) to (300, 0), and its outermost handles do not shape it.
const char* const straightPath = R"("vertices": [-100,0, 0,0, 100,0,  200,0, 300,0, 400,0], "lengths": [300, 600])";
const char* const curvedPath = R"("vertices": [0,-100, 0,0, 0,100,  200,200, 300,200, 400,200], "lengths": [300, 600])";
// Without constant speed the given lengths are used as they are and distance maps straight to the
// curve parameter. The second bone, 100 along a length of 400, sits at parameter 0.25, which is
// (32.8125, 73.4375).
const char* const curvedUnevenPath =
    R"("vertices": [0,-100, 0,0, 0,100,  200,200, 300,200, 400,200], "lengths": [400, 900], "constantSpeed": false)";
// Four curves around a loop, where the last handle leads back to the first anchor. It brings its
// own vertex count, and the test relies on finding that word in the text.
const char* const closedPath = R"("closed": true, "vertexCount": 12, "lengths": [100, 200, 300, 400],
  "vertices": [-50,100, 0,100, 50,100,  100,50, 100,0, 100,-50,  50,-100, 0,-100, -50,-100,  -100,-50, -100,0, -100,50])";

struct PathCase {
    const char* name;
    const char* path;
    // Extra constraint members, starting with a comma because they follow the target in the JSON;
    // empty keeps the defaults.
    const char* settings;
    float bones[3][4];  // x, y, rotation, scaleX (negative scaleX: not checked)
};

TEST(ConstraintTest, PathConstraintPlacesBonesAlongTheCurves) {
    // With fixed spacing 50 the path points are 30, 80, 130 and 180, but unscaled bones of length
    // 100 start at 30, 130 and 230, so the third looks back to 180 and turns by 180 degrees. Half
    // mixes start from the unconstrained pose: the second bone goes half way from (100, 0) to
    // (45.6506, 87.0556). In chainScale, 1.1185 stretches the first bone to the 111.85 units that
    // reach the second.
    const PathCase cases[] = {
        {"straight defaults", straightPath, "", {{0.03f, 0, 0, -1}, {100, 0, 0, -1}, {200, 0, 0, -1}}},
        {"straight chain", straightPath, R"(, "position": 0.1, "rotateMode": "chain")",
         {{30, 0, 0, -1}, {130, 0, 0, -1}, {230, 0, 0, -1}}},
        {"straight fixed spacing", straightPath,
         R"(, "position": 0.1, "spacingMode": "fixed", "spacing": 50, "rotateMode": "chain")",
         {{30, 0, 0, -1}, {130, 0, 0, -1}, {230, 0, 180, -1}}},
        {"straight past the end", straightPath, R"(, "positionMode": "fixed", "position": 350)",
         {{350, 0, 0, -1}, {450, 0, 0, -1}, {550, 0, 0, -1}}},
        {"curved", curvedPath, "",
         {{0, 0.03f, 89.9771f, -1}, {45.6506f, 87.0556f, 44.4549f, -1}, {126.9565f, 145.8314f, 28.9652f, -1}}},
        {"curved offset rotation", curvedPath, R"(, "rotation": 30)",
         {{0, 0.03f, 119.9771f, -1}, {45.6506f, 87.0556f, 74.4549f, -1}, {126.9565f, 145.8314f, 58.9652f, -1}}},
        {"curved chain scale", curvedPath, R"(, "rotateMode": "chainScale", "spacingMode": "percent", "spacing": 0.3)",
         {{0, 0.03f, 59.8897f, 1.1185f}, {56.1136f, 96.791f, 32.8169f, 1.1527f}, {152.9866f, 159.262f, 18.7059f, 1.1518f}}},
        {"curved by parameter", curvedUnevenPath, "",
         {{0, 0.03f, 89.9771f, -1}, {32.8125f, 73.4375f, 49.0856f, -1}, {112.5f, 137.5f, 30.9638f, -1}}},
        {"curved half mixes", curvedPath, R"(, "rotateMix": 0.5, "translateMix": 0.5)",
         {{0, 0.015f, 44.9885f, -1}, {72.8253f, 43.5278f, 22.2274f, -1}, {163.4782f, 72.9157f, 14.4826f, -1}}},
        {"closed percent spacing", closedPath, R"(, "position": 0.1, "spacingMode": "percent", "spacing": 0.3)",
         {{57.1187f, 78.9563f, -37.5016f, -1}, {57.1187f, -78.9563f, -142.4984f, -1}, {-94.1542f, -30.2483f, 110.9677f, -1}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        // The open paths have six points, two anchors with two handles each.
        if (path.find("vertexCount") == std::string::npos) path += R"(, "vertexCount": 6)";
        Loaded loaded(std::string(R"({ "bones": [ { "name": "root" },
          { "name": "b1", "parent": "root", "length": 100 },
          { "name": "b2", "parent": "b1", "x": 100, "length": 100 },
          { "name": "b3", "parent": "b2", "x": 100, "length": 100 } ],
          "slots": [ { "name": "ps", "bone": "root", "attachment": "p" } ],
          "skins": { "default": { "ps": { "p": { "type": "path", )") + path + R"( } } } },
          "path": [ { "name": "pc", "bones": [ "b1", "b2", "b3" ], "target": "ps" )" + c.settings + " } ] }");
        ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
        spSkeleton_updateWorldTransform(loaded.skeleton);
        const char* names[] = {"b1", "b2", "b3"};
        for (int i = 0; i < 3; ++i) {
            const spBone* bone = loaded.bone(names[i]);
            SCOPED_TRACE(names[i]);
            EXPECT_NEAR(bone->worldX, c.bones[i][0], 1e-2);
            EXPECT_NEAR(bone->worldY, c.bones[i][1], 1e-2);
            float rotation = rotationOf(bone), expected = c.bones[i][2];
            // Rotations that differ by whole turns are equal, so the difference is taken modulo
            // 360 and then the shorter way round: 359.995 counts as 0.005.
            float difference = std::fmod(std::fabs(rotation - expected), 360.0f);
            EXPECT_NEAR(std::min(difference, 360 - difference), 0, 1e-2) << rotation << " vs " << expected;
            if (c.bones[i][3] > 0) {
                EXPECT_NEAR(spBone_getWorldScaleX(bone), c.bones[i][3], 1e-2);
            }
        }
    }
}

TEST(ConstraintTest, UpdateCacheOrdersBonesAroundConstraints) {
    // Bone indices follow the list, so the path vertices, each bound to bone 8 with full weight,
    // hang on w. The path thus depends on w although its slot sits on root.
    Loaded loaded(R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "root" }, { "name": "b", "parent": "a" },
      { "name": "c", "parent": "b" }, { "name": "d", "parent": "c" }, { "name": "t", "parent": "root" },
      { "name": "p1", "parent": "root" }, { "name": "p2", "parent": "p1" }, { "name": "w", "parent": "root" } ],
      "slots": [ { "name": "s", "bone": "root", "attachment": "path" } ],
      "skins": { "default": { "s": { "path": { "type": "path", "vertexCount": 6, "lengths": [1, 2],
        "vertices": [1, 8, 0, 0, 1,  1, 8, 0, 0, 1,  1, 8, 0, 0, 1,  1, 8, 0, 0, 1,  1, 8, 0, 0, 1,  1, 8, 0, 0, 1] } } } },
      "transform": [ { "name": "tc", "order": 0, "bones": [ "a" ], "target": "t" } ],
      "ik": [ { "name": "ik", "order": 1, "bones": [ "b", "c" ], "target": "t" } ],
      "path": [ { "name": "pc", "order": 2, "bones": [ "p1", "p2" ], "target": "s" } ] })");
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    const char* names[32];
    // The array offers room for 32 names; the returned count says how many of them to read.
    int count = spSkeleton_getUpdateCacheNames(loaded.skeleton, names, 32);
    std::vector<std::string> cache(names, names + count);
    // Each constraint comes after its target and the bones it moves. The target t goes ahead of a,
    // w ahead of the path constraint, and d, which no constraint needs, comes last, after the IK
    // that moves its parent.
    EXPECT_EQ(cache, (std::vector<std::string>{"root", "t", "a", "tc", "b", "ik", "w", "p1", "p2", "pc", "d"}));
    count = spSkeleton_getUpdateCacheResetNames(loaded.skeleton, names, 32);
    // The two-bone IK places c itself, so c is missing from the update order and is listed for
    // resetting instead.
    EXPECT_EQ(std::vector<std::string>(names, names + count), std::vector<std::string>{"c"});
}

}  // namespace
