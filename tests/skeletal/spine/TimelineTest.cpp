// Timelines: Bézier, stepped and linear curves, every timeline kind, partial alpha, setup-pose and
// mixing-out blending, event firing across loops.
#include "SpineTestSupport.h"

using spine_test::Loaded;

namespace {

// Bone "b" has a setup x of 10 and a setup rotation of 20. Translate, rotate and shear keys are
// offsets from setup, so the expected values below are these numbers plus the keyed ones.
const char* const curveSkeleton = R"({ "bones": [ { "name": "root" }, { "name": "b", "parent": "root", "x": 10, "rotation": 20 } ],
  "animations": {
    "bez": { "bones": { "b": { "translate": [ { "time": 0, "x": 0, "y": 0, "curve": [0.25, 0, 0.75, 1] },
                                              { "time": 1, "x": 100, "y": 50 } ] } } },
    "bez2": { "bones": { "b": { "translate": [ { "time": 0, "x": 0, "curve": [0.1, 0.8, 0.3, 1] }, { "time": 2, "x": 100 } ] } } },
    "stepped": { "bones": { "b": { "translate": [ { "time": 0, "x": 0, "curve": "stepped" }, { "time": 1, "x": 100 },
                                                  { "time": 2, "x": 300 } ] } } },
    "rot": { "bones": { "b": { "rotate": [ { "time": 0, "angle": 170 }, { "time": 1, "angle": -170 } ] } } },
    "rot2": { "bones": { "b": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 270 } ] } } },
    "shear": { "bones": { "b": { "shear": [ { "time": 0, "x": 0, "y": 0 }, { "time": 1, "x": 10, "y": -20 } ] } } }
  } })";

TEST(TimelineTest, BezierCurveTableAndPercents) {
    Loaded loaded(curveSkeleton);
    ASSERT_NE(loaded.data, nullptr) << loaded.error;
    // The animation has a single timeline, so index 0 is the translate one. The cast relies on the
    // C runtime placing the curve timeline at the start of the translate timeline's struct.
    auto* timeline = reinterpret_cast<spCurveTimeline*>(loaded.animation("bez")->timelines[0]);
    const float samples[] = {0.082f, 0.028f, 0.176f, 0.104f, 0.279f, 0.216f, 0.388f, 0.352f, 0.5f,
                             0.5f,   0.612f, 0.648f, 0.721f, 0.784f, 0.824f, 0.896f, 0.918f, 0.972f};
    // Each frame's curve data opens with its type, here 2 for Bézier, followed by 18 floats: nine
    // sampled x, y points along the curve.
    EXPECT_FLOAT_EQ(timeline->curves[0], 2);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(timeline->curves[1 + i], samples[i], 1e-3) << i;
    // Percents between two samples are interpolated linearly, and the curve's ends (0, 0) and (1,
    // 1) are implied. So 0.05 lies on the first segment: 0.05 / 0.082 * 0.028 = 0.0171. 0.25 lies
    // between x 0.176 and 0.279: 0.104 + 0.112 * 0.074 / 0.103 = 0.1845. Inputs outside 0 to 1 are
    // clamped, as -1 and 2 show.
    struct Case {
        float percent, expected;
    } cases[] = {{0.05f, 0.0171f}, {0.1f, 0.0426f}, {0.15f, 0.0830f}, {0.25f, 0.184466f},
                 {0.5f, 0.5f},     {0.95f, 0.9829f}, {-1, 0},           {2, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(spCurveTimeline_getCurvePercent(timeline, 0, c.percent), c.expected, 1e-3) << c.percent;
}

TEST(TimelineTest, TranslateSampledThroughCurves) {
    // Time becomes a fraction of the key interval, then goes through the curve. For "bez" at 0.25
    // the curve gives 0.184466, so x = 10 + 100 * 0.184466 = 28.4466 and y = 50 * 0.184466 =
    // 9.2233. "bez2" lasts two seconds, so time 0.1 is fraction 0.05. "stepped" holds its first
    // key up to 0.999, then runs linearly from time 1, since only the first key names a curve: 10
    // + 200 = 210 at 1.5. Times past the last key hold its value.
    struct Case {
        const char* animation;
        float time, x, y;
    } cases[] = {
        {"bez", 0, 10, 0},          {"bez", 0.1f, 14.2553f, 2.1277f}, {"bez", 0.25f, 28.4466f, 9.2233f},
        {"bez", 0.5f, 60, 25},      {"bez", 0.75f, 91.5534f, 40.7767f}, {"bez", 0.95f, 108.2927f, 49.1463f},
        {"bez", 1, 110, 50},        {"bez", 1.5f, 110, 50},          {"bez2", 0.1f, 39.7378f, 0},
        {"bez2", 0.5f, 86.855f, 0}, {"bez2", 1, 103.6729f, 0},       {"bez2", 1.9f, 109.8362f, 0},
        {"stepped", 0, 10, 0},      {"stepped", 0.5f, 10, 0},        {"stepped", 0.999f, 10, 0},
        {"stepped", 1, 110, 0},     {"stepped", 1.5f, 210, 0},       {"stepped", 2, 310, 0},
        {"stepped", 3, 310, 0},
    };
    for (const Case& c : cases) {
        // A new skeleton for each case, so that no pose left by the previous one can influence the
        // result.
        Loaded loaded(curveSkeleton);
        loaded.apply(c.animation, c.time);
        EXPECT_NEAR(loaded.bone("b")->x, c.x, 1e-3) << c.animation << " at " << c.time;
        EXPECT_NEAR(loaded.bone("b")->y, c.y, 1e-3) << c.animation << " at " << c.time;
    }
}

TEST(TimelineTest, PartialAlphaBlendsFromSetupOrFromCurrent) {
    // At 0.5 the full pose is x 60, y 25. From setup, x = 10 + (60 - 10) * 0.25 = 22.5. From the
    // current pose, x = 40 + (60 - 40) * 0.25 = 45. The result for y is 6.25 both ways because its
    // current value was left equal to the setup value 0.
    struct Case {
        bool setupPose;
        float x, y;
    } cases[] = {{true, 22.5f, 6.25f}, {false, 45, 6.25f}};
    for (const Case& c : cases) {
        Loaded loaded(curveSkeleton);
        // Moved away from the setup x of 10, otherwise both blend modes would give the same
        // number.
        loaded.bone("b")->x = 40;
        loaded.apply("bez", 0.5f, 0.25f, c.setupPose);
        EXPECT_NEAR(loaded.bone("b")->x, c.x, 1e-3) << c.setupPose;
        EXPECT_NEAR(loaded.bone("b")->y, c.y, 1e-3) << c.setupPose;
    }
}

TEST(TimelineTest, RotationInterpolatesTheShortWayButNotPastTheLastKey) {
    // From 170 to -170 the short way is +20 degrees through 180, so at 0.25 the angle is 175, plus
    // setup 20 = 195. At 0.5 the sum reaches 180, which wraps to -180 and gives -160. For "rot2"
    // the short way from 0 to 270 is -90, hence -45 + 20 = -25 halfway. At its last key there is
    // nothing to interpolate and the angle is taken unwrapped: 20 + 270 = 290.
    struct Case {
        const char* animation;
        float time, rotation;
    } cases[] = {{"rot", 0, 190},   {"rot", 0.25f, 195},  {"rot", 0.5f, -160}, {"rot", 0.75f, -155},
                 {"rot", 1, -150},  {"rot2", 0.5f, -25},  {"rot2", 1, 290},    {"rot2", -1, 20}};
    for (const Case& c : cases) {
        Loaded loaded(curveSkeleton);
        // A value that neither setup nor a key yields. The case at time -1, before the first key,
        // then shows that applying from setup puts 20 back.
        loaded.bone("b")->rotation = 77;
        loaded.apply(c.animation, c.time);
        EXPECT_NEAR(loaded.bone("b")->rotation, c.rotation, 1e-3) << c.animation << " at " << c.time;
    }
}

TEST(TimelineTest, ShearIsAddedToSetup) {
    Loaded loaded(curveSkeleton);
    loaded.apply("shear", 0.5f);
    EXPECT_NEAR(loaded.bone("b")->shearX, 5, 1e-4);
    EXPECT_NEAR(loaded.bone("b")->shearY, -10, 1e-4);
}

// Slot "m" has index 6 and starts red with "mesh" attached. "linked" shares the deform keys of
// "mesh", while "unlinked" opts out with deform false. The "attach" keys start at 0.5, which
// leaves time before the first key to test. Both "scale" keys are equal, so interpolation plays no
// part there.
const char* const slotSkeleton = R"({ "bones": [ { "name": "root" }, { "name": "b", "parent": "root", "scaleX": 2 } ],
  "slots": [ { "name": "s0", "bone": "b" }, { "name": "s1", "bone": "b" }, { "name": "s2", "bone": "b" },
             { "name": "s3", "bone": "b" }, { "name": "s4", "bone": "b" }, { "name": "s5", "bone": "b" },
             { "name": "m", "bone": "b", "color": "ff0000ff", "attachment": "mesh" } ],
  "skins": { "default": { "m": {
      "mesh": { "type": "mesh", "uvs": [0,0, 1,0, 0,1], "triangles": [0, 1, 2], "vertices": [0,0, 10,0, 0,10] },
      "other": { "type": "mesh", "uvs": [0,0, 1,0, 0,1], "triangles": [0, 1, 2], "vertices": [0,0, 10,0, 0,10] },
      "linked": { "type": "linkedmesh", "parent": "mesh" },
      "unlinked": { "type": "linkedmesh", "parent": "mesh", "deform": false } } } },
  "animations": {
    "order": { "drawOrder": [ { "time": 0, "offsets": [ { "slot": "s1", "offset": 2 }, { "slot": "s4", "offset": -3 } ] },
                              { "time": 1 } ] },
    "color": { "slots": { "m": { "color": [ { "time": 0, "color": "ff000080" }, { "time": 1, "color": "0000ffff" } ] } } },
    "deform": { "deform": { "default": { "m": { "mesh": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [5, 5] } ] } } } },
    "scale": { "bones": { "b": { "scale": [ { "time": 0, "x": -1, "y": 1 }, { "time": 1, "x": -1, "y": 1 } ] } } },
    "attach": { "slots": { "m": { "attachment": [ { "time": 0.5, "name": "other" }, { "time": 1, "name": null } ] } } }
  } })";

// Reads the drawOrder array, the one that draw order keys rearrange, and returns slot names from
// first drawn to last.
std::vector<std::string> drawOrderNames(const Loaded& loaded) {
    std::vector<std::string> names;
    for (int i = 0; i < loaded.skeleton->slotsCount; ++i) names.push_back(loaded.skeleton->drawOrder[i]->data->name);
    return names;
}

TEST(TimelineTest, DrawOrderKeysMoveListedSlotsAndRestoreTheSetupOrder) {
    Loaded loaded(slotSkeleton);
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    // Position in this array is the draw position and the value is the slot's setup index. s1
    // moves by 2 to position 3 and s4 by -3 to position 1. The unlisted slots 0, 2, 3, 5 and 6
    // then fill the free positions in their setup order, which gives 0, 4, 2, 1, 3, 5, 6.
    auto* timeline = reinterpret_cast<spDrawOrderTimeline*>(loaded.animation("order")->timelines[0]);
    EXPECT_EQ(std::vector<int>(timeline->drawOrders[0], timeline->drawOrders[0] + 7),
              (std::vector<int>{0, 4, 2, 1, 3, 5, 6}));
    loaded.apply("order", 0.5f);
    EXPECT_EQ(drawOrderNames(loaded), (std::vector<std::string>{"s0", "s4", "s2", "s1", "s3", "s5", "m"}));
    loaded.apply("order", 0, 1, false, true);  // mixing out, not first: keeps the keyed order
    EXPECT_EQ(drawOrderNames(loaded)[1], "s4");
    // The key at time 1 lists no offsets, which means the setup order.
    loaded.apply("order", 1);
    EXPECT_EQ(drawOrderNames(loaded), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "m"}));
}

TEST(TimelineTest, ColorBlendsPerChannel) {
    // Halfway between the keys the color is r 0.5, g 0, b 0.5 and a = (128/255 + 1) / 2 = 0.751.
    // At alpha 0.5 from the red setup color, r = 1 + (0.5 - 1) * 0.5 = 0.75. From the current
    // green, r = 0.25 and g = 1 + (0 - 1) * 0.5 = 0.5. Alpha is 1 in both starting colors, so a is
    // 0.8755 either way.
    struct Case {
        float alpha;
        bool setupPose;
        float r, g, b, a;
    } cases[] = {{1, true, 0.5f, 0, 0.5f, 0.751f}, {0.5f, true, 0.75f, 0, 0.25f, 0.8755f}, {0.5f, false, 0.25f, 0.5f, 0.25f, 0.8755f}};
    for (const Case& c : cases) {
        Loaded loaded(slotSkeleton);
        spSlot* slot = loaded.slot("m");
        // Opaque green, unlike the red setup color, so the two blend sources can be told apart.
        slot->r = 0, slot->g = 1, slot->b = 0, slot->a = 1;
        loaded.apply("color", 0.5f, c.alpha, c.setupPose);
        EXPECT_NEAR(slot->r, c.r, 1e-3);
        EXPECT_NEAR(slot->g, c.g, 1e-3);
        EXPECT_NEAR(slot->b, c.b, 1e-3);
        EXPECT_NEAR(slot->a, c.a, 1e-3);
    }
}

TEST(TimelineTest, DeformKeysHoldAbsolutePositionsForUnweightedMeshes) {
    Loaded loaded(slotSkeleton);
    auto* timeline = reinterpret_cast<spDeformTimeline*>(loaded.animation("deform")->timelines[0]);
    // A key without vertices stands for the undeformed mesh, so it holds the mesh's own positions
    // and not zeros.
    EXPECT_EQ(std::vector<float>(timeline->frameVertices[0], timeline->frameVertices[0] + 6),
              (std::vector<float>{0, 0, 10, 0, 0, 10}));
    // JSON gives deltas from a starting index: offset 2 with [5, 5] changes floats 2 and 3, so the
    // second vertex goes from (10, 0) to (15, 5).
    EXPECT_EQ(std::vector<float>(timeline->frameVertices[1], timeline->frameVertices[1] + 6),
              (std::vector<float>{0, 0, 15, 5, 0, 10}));
    // The keys were made for "mesh". They apply to it and to a linked mesh that shares its deform,
    // and to no other attachment, even one with the same vertex count.
    struct Case {
        const char* attachment;  // the slot's attachment while applying
        bool deformed;
    } cases[] = {{"mesh", true}, {"linked", true}, {"unlinked", false}, {"other", false}};
    for (const Case& c : cases) {
        Loaded fresh(slotSkeleton);
        ASSERT_TRUE(spSkeleton_setAttachment(fresh.skeleton, "m", c.attachment));
        fresh.apply("deform", 0.5f);
        spSlot* slot = fresh.slot("m");
        // A count of 0 means the slot has no deform of its own, so the timeline left it alone.
        if (!c.deformed) {
            EXPECT_EQ(slot->attachmentVerticesCount, 0) << c.attachment;
            continue;
        }
        ASSERT_EQ(slot->attachmentVerticesCount, 6) << c.attachment;
        // Halfway between the two keys: 10 to 15 gives 12.5 and 0 to 5 gives 2.5.
        EXPECT_EQ(std::vector<float>(slot->attachmentVertices, slot->attachmentVertices + 6),
                  (std::vector<float>{0, 0, 12.5f, 2.5f, 0, 10}));
    }
    // Setting another attachment clears the deform vector; setting the same one keeps it.
    loaded.apply("deform", 0.5f);
    spSlot* slot = loaded.slot("m");
    spSlot_setAttachment(slot, slot->attachment);
    EXPECT_EQ(slot->attachmentVerticesCount, 6);
    spSkeleton_setAttachment(loaded.skeleton, "m", "other");
    EXPECT_EQ(slot->attachmentVerticesCount, 0);
}

TEST(TimelineTest, ScaleSignFollowsTheIncomingOrTheOutgoingValue) {
    // Scale keys multiply the setup scale, so the keyed x is -1 * 2 = -2. A plain blend at alpha
    // 0.5 would pass through 2 + (-2 - 2) * 0.5 = 0 and collapse the bone. Both sides are given
    // one sign first: that of the incoming key (-2) normally, or that of the value being returned
    // to (2) when mixing out. The magnitudes are equal here, so only the sign varies.
    struct Case {
        float alpha;
        bool setupPose, mixingOut;
        float scaleX, scaleY;
    } cases[] = {{1, true, false, -2, 1}, {0.5f, true, false, -2, 1}, {0.5f, true, true, 2, 1}, {0.25f, false, false, -2, 1}};
    for (const Case& c : cases) {
        Loaded loaded(slotSkeleton);
        loaded.apply("scale", 0.5f, c.alpha, c.setupPose, c.mixingOut);
        EXPECT_NEAR(loaded.bone("b")->scaleX, c.scaleX, 1e-4) << c.alpha << c.setupPose << c.mixingOut;
        EXPECT_NEAR(loaded.bone("b")->scaleY, c.scaleY, 1e-4);
    }
}

TEST(TimelineTest, AttachmentKeysSwitchAndMixingOutRestoresSetup) {
    // Before the first key at 0.5, applying from setup restores "mesh", while applying from the
    // current pose leaves "linked" in place. From 0.5 the slot shows "other" until the key at 1
    // removes it. Mixing out from setup returns to "mesh" even though a key is active at 0.75.
    struct Case {
        float time;
        bool setupPose, mixingOut;
        const char* expected;  // null: no attachment
    } cases[] = {{0.25f, true, false, "mesh"},  {0.25f, false, false, "linked"}, {0.5f, true, false, "other"},
                 {0.75f, false, false, "other"}, {1, true, false, nullptr},       {0.75f, true, true, "mesh"}};
    for (const Case& c : cases) {
        Loaded loaded(slotSkeleton);
        // Neither the setup attachment nor a keyed one, so an untouched slot can be recognized.
        spSkeleton_setAttachment(loaded.skeleton, "m", "linked");
        loaded.apply("attach", c.time, 1, c.setupPose, c.mixingOut);
        spAttachment* attachment = loaded.slot("m")->attachment;
        if (c.expected) {
            ASSERT_NE(attachment, nullptr) << c.time;
            EXPECT_STREQ(attachment->name, c.expected) << c.time;
        } else {
            EXPECT_EQ(attachment, nullptr) << c.time;
        }
    }
}

// The setup mixes differ from the ik keys so that blending from setup shows. "position" is fixed,
// and so a length that the loader's scale applies to, as it does to the spacing.
const char* const constraintSkeleton = R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "root", "length": 10 },
      { "name": "b", "parent": "a", "length": 10 }, { "name": "t", "parent": "root" } ],
  "slots": [ { "name": "s", "bone": "root" } ],
  "ik": [ { "name": "ik", "bones": [ "a", "b" ], "target": "t", "mix": 0.25 } ],
  "transform": [ { "name": "tc", "order": 1, "bones": [ "b" ], "target": "t", "rotateMix": 0.5, "translateMix": 0.5, "scaleMix": 0.5, "shearMix": 0.5 } ],
  "path": [ { "name": "pc", "order": 2, "bones": [ "b" ], "target": "s", "positionMode": "fixed", "position": 2, "spacing": 3 } ],
  "animations": { "constraints": {
    "ik": { "ik": [ { "time": 0, "mix": 1, "bendPositive": false, "curve": "stepped" }, { "time": 1, "mix": 0, "bendPositive": true } ] },
    "transform": { "tc": [ { "time": 0, "rotateMix": 0, "translateMix": 0, "scaleMix": 0, "shearMix": 0 },
                           { "time": 1, "rotateMix": 1, "translateMix": 0.5, "scaleMix": 0.25, "shearMix": 1 } ] },
    "paths": { "pc": { "position": [ { "time": 0, "position": 10 }, { "time": 1, "position": 20 } ],
                       "spacing": [ { "time": 0, "spacing": 0 }, { "time": 1, "spacing": 100 } ],
                       "mix": [ { "time": 0, "rotateMix": 0, "translateMix": 1 }, { "time": 1, "rotateMix": 1, "translateMix": 0 } ] } }
  } } })";

TEST(TimelineTest, ConstraintTimelinesSetAbsoluteValues) {
    // Loader scale 2 doubles lengths, while the mixes stay as written.
    Loaded loaded(constraintSkeleton, nullptr, 2);
    ASSERT_NE(loaded.skeleton, nullptr) << loaded.error;
    spIkConstraint* ik = loaded.skeleton->ikConstraints[0];
    spTransformConstraint* transform = loaded.skeleton->transformConstraints[0];
    spPathConstraint* path = loaded.skeleton->pathConstraints[0];
    EXPECT_FLOAT_EQ(path->position, 4);  // fixed position scaled by the loader
    EXPECT_FLOAT_EQ(path->spacing, 6);   // length spacing scaled
    // Halfway between the keys. Constraint keys replace the setup value instead of adding to it:
    // position is 15 * 2 = 30, not 34, and spacing is 50 * 2 = 100.
    loaded.apply("constraints", 0.5f);
    EXPECT_FLOAT_EQ(ik->mix, 1);  // stepped
    EXPECT_EQ(ik->bendDirection, -1);
    EXPECT_FLOAT_EQ(transform->rotateMix, 0.5f);
    EXPECT_FLOAT_EQ(transform->translateMix, 0.25f);
    EXPECT_FLOAT_EQ(transform->scaleMix, 0.125f);
    EXPECT_FLOAT_EQ(transform->shearMix, 0.5f);
    EXPECT_FLOAT_EQ(path->position, 30);   // keys scaled too
    EXPECT_FLOAT_EQ(path->spacing, 100);
    EXPECT_FLOAT_EQ(path->rotateMix, 0.5f);
    EXPECT_FLOAT_EQ(path->translateMix, 0.5f);
    // Mixing out from setup keeps the data's bend direction; half alpha blends from the data.
    loaded.apply("constraints", 0.5f, 0.5f, true, true);
    EXPECT_EQ(ik->bendDirection, 1);
    // Half of the way from the setup mix 0.25 to the keyed 1: 0.25 + 0.75 * 0.5 = 0.625.
    EXPECT_FLOAT_EQ(ik->mix, 0.625f);
    // Constraint values are part of the pose too, so the reset brings back the loaded ones, with
    // the position still scaled.
    spSkeleton_setToSetupPose(loaded.skeleton);
    EXPECT_FLOAT_EQ(ik->mix, 0.25f);
    EXPECT_FLOAT_EQ(path->position, 4);
    EXPECT_FLOAT_EQ(transform->rotateMix, 0.5f);
}

TEST(TimelineTest, EventsFireOnceBetweenLastTimeAndTimeIncludingAcrossTheLoop) {
    Loaded loaded(R"({ "bones": [ { "name": "root" } ],
      "events": { "e": { "int": 3, "float": 0.5, "string": "s" } },
      "animations": { "a": { "bones": { "root": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 0 } ] } },
        "events": [ { "time": 0, "name": "e" }, { "time": 0.5, "name": "e", "int": 7 }, { "time": 0.5, "name": "e", "string": "t" },
                    { "time": 0.9, "name": "e", "float": 2 } ] } } })");
    ASSERT_NE(loaded.data, nullptr) << loaded.error;
    // A key fires when lastTime < key <= time, so 0 to 0.5 skips the key at 0 and a first apply
    // must start from -1 to catch it. With looping, both times wrap by the duration of 1: 0.6 to
    // 1.4 becomes 0.6 to 0.4, which fires the rest of the loop (0.9) and then the start (0). 0.3
    // to 1.5 becomes 0.3 to 0.5 and fires only the pair at 0.5.
    struct Case {
        float lastTime, time;
        int loop;
        std::vector<float> fired;
    } cases[] = {
        {-1, 0, 0, {0}},           {0, 0.4f, 0, {}},          {0, 0.5f, 0, {0.5f, 0.5f}}, {0.5f, 0.95f, 0, {0.9f}},
        {0.95f, 1.2f, 1, {0}},     {0.6f, 1.4f, 1, {0.9f, 0}}, {0.3f, 1.5f, 1, {0.5f, 0.5f}}, {0.45f, 0.5f, 1, {0.5f, 0.5f}}, {1, 2, 0, {}},
    };
    spAnimation* animation = loaded.animation("a");
    for (const Case& c : cases) {
        // The call is given no capacity, so this array must hold every event that one apply can
        // fire. The animation has four keys.
        spEvent* events[8];
        int count = 0;
        spAnimation_apply(animation, loaded.skeleton, c.lastTime, c.time, c.loop, events, &count, 1, 1, 0);
        std::vector<float> times;
        for (int i = 0; i < count; ++i) times.push_back(events[i]->time);
        EXPECT_EQ(times, c.fired) << c.lastTime << " -> " << c.time;
    }
    // Index 1, because the bone's rotate timeline comes first. A key that leaves out a value takes
    // it from the event's definition: the second key sets int 7 and keeps the string "s".
    auto* timeline = reinterpret_cast<spEventTimeline*>(animation->timelines[1]);
    EXPECT_EQ(timeline->events[0]->intValue, 3);
    EXPECT_EQ(timeline->events[1]->intValue, 7);
    EXPECT_STREQ(timeline->events[1]->stringValue, "s");
    EXPECT_STREQ(timeline->events[2]->stringValue, "t");
    EXPECT_FLOAT_EQ(timeline->events[3]->floatValue, 2);
    // Set by the rotate key at 1, since the last event is at 0.9. The looping cases above depend
    // on this length.
    EXPECT_FLOAT_EQ(animation->duration, 1);
}

TEST(TimelineTest, PropertyIdsCombineTypeAndIndex) {
    Loaded loaded(slotSkeleton);
    // The timeline type sits in the top byte and the bone or slot index below it: "color" on slot
    // 6 is (5 << 24) + 6 and "scale" on bone 1 is (2 << 24) + 1. Draw order concerns the whole
    // skeleton, so it has no index.
    struct Case {
        const char* animation;
        int id;
    } cases[] = {{"order", 8 << 24}, {"color", (5 << 24) + 6}, {"deform", (6 << 24) + 6}, {"scale", (2 << 24) + 1},
                 {"attach", (4 << 24) + 6}};
    for (const Case& c : cases)
        EXPECT_EQ(spTimeline_getPropertyId(loaded.animation(c.animation)->timelines[0]), c.id) << c.animation;
}

}  // namespace
