// The format's minimal example end to end: setup pose with trimmed images, slot colour, the image
// corners, a looping wave with eased and held keyframes, and its events.
#include "DragonBonesTestSupport.h"

namespace {

using namespace dbtest;

// Builds one small armature from inline skeleton and atlas JSON and compares world matrices,
// pivots, colour and events with fixed numbers. Each test makes its own Rig from the two texts, so
// neither sees the other's state. One reads the rig as built; the other plays "wave" and ticks it
// row by row, each row going on from the time the last one reached. Animation transforms are
// offsets added to the setup pose, so the arm's 60 on top of 90 ends at 150 degrees.
const char* const kHero = R"({"name":"Hero","version":"4.5","frameRate":10,
 "armature":[{"name":"hero","type":"Armature",
   "bone":[{"name":"root"},
           {"name":"body","parent":"root","length":40,"transform":{"x":0,"y":-50}},
           {"name":"arm","parent":"body","length":30,"transform":{"x":10,"y":-20,"skX":90,"skY":90,"scX":1.5}}],
   "slot":[{"name":"body","parent":"body"},{"name":"arm","parent":"arm","color":{"aM":50}}],
   "skin":[{"name":"","slot":[
      {"name":"body","display":[{"name":"body_img","transform":{"x":5,"y":-2}}]},
      {"name":"arm","display":[{"name":"arm_img","transform":{"x":15}}]}]}],
   "animation":[{"name":"wave","duration":10,"playTimes":0,
      "frame":[{"duration":5},{"duration":5,"event":"mid"}],
      "bone":[{"name":"arm","frame":[{"duration":10,"tweenEasing":0,"transform":{}},
                                      {"duration":0,"transform":{"skX":60,"skY":60}}]},
              {"name":"body","frame":[{"duration":5,"tweenEasing":1,"transform":{"y":0}},
                                       {"duration":5,"tweenEasing":null,"transform":{"y":-10}}]}]}]}]})";

const char* const kHeroAtlas = R"({"name":"Hero","imagePath":"Hero.png","SubTexture":[
  {"name":"body_img","x":0,"y":0,"width":40,"height":80},
  {"name":"arm_img","x":40,"y":0,"width":30,"height":12,
   "frameX":-2,"frameY":-1,"frameWidth":34,"frameHeight":14}]})";

// Compares only as many entries as expected holds, so an empty list checks nothing, as in the last
// wave row's slot matrix. More than six would read past actual.
void expectMatrix(const dragonBones::Matrix& matrix, const std::vector<float>& expected)
{
    const float actual[] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 2e-4) << "entry " << i;
    }
}

TEST(DragonBonesMinimalExample, SetupPose)
{
    Rig rig(kHero, "hero", kHeroAtlas);
    ASSERT_TRUE(rig.ok());
    expectMatrix(*rig.bone("body").globalTransformMatrix, {1, 0, 0, 1, 0, -50});
    // The body's (0, -50) plus (10, -20) gives (10, -70). Turned by 90 degrees, the x axis with
    // its scale of 1.5 becomes (0, 1.5) and the y axis (-1, 0).
    expectMatrix(*rig.bone("arm").globalTransformMatrix, {0, 1.5f, -1, 0, 10, -70});
    EXPECT_NEAR(rig.bone("arm").global.scaleX, 1.5f, 1e-6);
    expectMatrix(*rig.slot("body").globalTransformMatrix, {1, 0, 0, 1, 5, -52});
    // The image offset of 15 follows the bone's scaled x axis: -70 + 15 * 1.5 = -47.5.
    expectMatrix(*rig.slot("arm").globalTransformMatrix, {0, 1.5f, -1, 0, 10, -47.5f});
    EXPECT_NEAR(rig.slot("body")._pivotX, 20, 1e-5);
    EXPECT_NEAR(rig.slot("body")._pivotY, 40, 1e-5);
    EXPECT_NEAR(rig.slot("arm")._pivotX, 15, 1e-5);
    EXPECT_NEAR(rig.slot("arm")._pivotY, 6, 1e-5);
    EXPECT_FLOAT_EQ(rig.slot("arm")._colorTransform.alphaMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(rig.slot("body")._colorTransform.alphaMultiplier, 1);

    // The 30×12 region at (−15, −6) in slot space.
    const float corners[][4] = {{-15, -6, 16, -70}, {15, -6, 16, -25}, {15, 6, 4, -25}, {-15, 6, 4, -70}};
    for (const auto& corner : corners) {
        float x = 0, y = 0;
        rig.slot("arm").globalTransformMatrix->transformPoint(corner[0], corner[1], x, y);
        EXPECT_NEAR(x, corner[2], 1e-4);
        EXPECT_NEAR(y, corner[3], 1e-4);
    }
}

TEST(DragonBonesMinimalExample, WavePosesAndEvents)
{
    Rig rig(kHero, "hero", kHeroAtlas);
    ASSERT_TRUE(rig.ok());
    rig.animation().play("wave");
    EXPECT_EQ(rig.takeEvents(), (Events{"fadeIn", "fadeInComplete", "start"}));
    struct Row {
        float step, bodyY, armY, armRotation;
        std::vector<float> armMatrix, slotMatrix;
        Events events;
    };
    // Steps add up to 0.25, 0.75 and 1.25 s of a 1 s loop. At 0.25 s the arm has turned 15 of 60
    // degrees, and the body, halfway to frame 5, is eased to 0.75 of its -10, giving -57.5. At
    // 0.75 s the null easing holds the body at -60. The third row wraps to the pose of the first.
    const Row rows[] = {
        {0.25f, -57.5f, -77.5f, 105, {-0.388229f, 1.448889f, -0.965926f, -0.258819f, 10, -77.5f},
         {-0.388229f, 1.448889f, -0.965926f, -0.258819f, 4.176571f, -55.766669f}, {}},
        {0.5f, -60, -80, 135, {-1.06066f, 1.06066f, -0.707107f, -0.707107f, 10, -80},
         {-1.06066f, 1.06066f, -0.707107f, -0.707107f, -5.909903f, -64.090097f}, {"frameEvent mid"}},
        {0.5f, -57.5f, -77.5f, 105, {-0.388229f, 1.448889f, -0.965926f, -0.258819f, 10, -77.5f}, {}, {"loopComplete"}},
    };
    for (const Row& row : rows) {
        rig.tick(row.step);
        EXPECT_NEAR(rig.bone("body").global.y, row.bodyY, 1e-3);
        EXPECT_NEAR(rig.bone("arm").global.x, 10, 1e-3);
        EXPECT_NEAR(rig.bone("arm").global.y, row.armY, 1e-3);
        EXPECT_TRUE(sameAngle(degrees(rig.bone("arm").global.skewY), row.armRotation));
        expectMatrix(*rig.bone("arm").globalTransformMatrix, row.armMatrix);
        expectMatrix(*rig.slot("arm").globalTransformMatrix, row.slotMatrix);
        EXPECT_EQ(rig.takeEvents(), row.events);
    }
}

} // namespace
