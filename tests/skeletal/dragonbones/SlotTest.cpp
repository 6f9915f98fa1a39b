// Slots: setup and animated colour, display index switching (also postponed by a held fade-in),
// draw order keyframes, image pivots against atlas and data scales, meshes and skinned meshes
// with deformation.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/ArmatureData.h"

namespace {

using namespace dbtest;

// The tests expect 10 frames to last one second, so 0.1 s is one frame. Multipliers are written in
// percent, offsets as plain numbers. Slot "t" begins with display index -1, and animation "none"
// has no timelines at all, which shows what a slot goes back to.
std::string colourSkeleton()
{
    return skeleton(R"("bone":[{"name":"b"}],
      "slot":[{"name":"s","parent":"b","displayIndex":0,"color":{"aM":50,"rO":10}},{"name":"t","parent":"b","displayIndex":-1,"z":5}],
      "skin":[{"slot":[{"name":"s","display":[{"name":"i0"},{"name":"i1"},{"name":"i2"}]},{"name":"t","display":[{"name":"i0"}]}]}],
      "animation":[
        {"name":"col","duration":10,"bone":[],"slot":[{"name":"s","frame":[
          {"duration":10,"tweenEasing":0,"color":{"aM":0,"rM":100,"gM":50,"bM":0,"aO":0,"rO":255,"gO":-100,"bO":20}},
          {"duration":0,"color":{"aM":100}}]}]},
        {"name":"none","duration":10},
        {"name":"disp","duration":10,"fadeInTime":0.3,"slot":[
          {"name":"s","frame":[{"duration":4,"displayIndex":1},{"duration":6,"displayIndex":2}]},
          {"name":"t","frame":[{"duration":10}]}]}])");
}

// The expected values run alpha, red, green, blue, first the four multipliers and then the four
// offsets. The array arrives as a pointer, so its size is not checked: pass eight values.
void expectColour(const dragonBones::ColorTransform& colour, const float expected[8])
{
    const float actual[] = {colour.alphaMultiplier, colour.redMultiplier, colour.greenMultiplier, colour.blueMultiplier,
                            colour.alphaOffset,     colour.redOffset,     colour.greenOffset,     colour.blueOffset};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << "channel " << i;
    }
}

TEST(DragonBonesSlot, SetupAndAnimatedColour)
{
    Rig rig(colourSkeleton());
    ASSERT_TRUE(rig.ok());
    // The slot's aM of 50 becomes 0.5 and its rO stays 10; channels the JSON leaves out are 1 for
    // multipliers and 0 for offsets.
    const float setup[] = {0.5f, 1, 1, 1, 0, 10, 0, 0};
    EXPECT_EQ(rig.slot("s").getDisplayIndex(), 0);
    expectColour(rig.slot("s")._colorTransform, setup);
    rig.animation().play("col");
    rig.tick(0.25f);
    // A quarter of the way from the first keyframe to the second, which gives only aM, so its
    // other channels take their defaults. Green goes 0.5 + 0.25 * (1 - 0.5) = 0.625, red offset
    // 255 * 0.75 = 191.25, green offset -100 * 0.75 = -75.
    const float quarter[] = {0.25f, 1, 0.625f, 0.25f, 0, 191.25f, -75, 15};
    expectColour(rig.slot("s")._colorTransform, quarter);
    // "none" does not touch the slot, so the colour must go back to the setup pose and not stay
    // where "col" left it.
    rig.animation().play("none");
    rig.tick(0.1f);
    EXPECT_EQ(rig.slot("s").getDisplayIndex(), 0);
    expectColour(rig.slot("s")._colorTransform, setup);
    EXPECT_EQ(rig.slot("t").getDisplayIndex(), -1);
    EXPECT_EQ(rig.slot("t").getDisplay(), nullptr);
}

TEST(DragonBonesSlot, DisplayIndexKeyframes)
{
    Rig rig(colourSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("disp");
    // 0.1 s is frame 1, inside the first keyframe of "s" (frames 0 to 4). Started with play, the
    // animation switches displays on this tick, although its data has a fade-in time of 0.3 s.
    rig.tick(0.1f);
    EXPECT_EQ(rig.slot("s").getDisplayIndex(), 1);
    EXPECT_EQ(rig.slot("t").getDisplayIndex(), 0); // keyframe displayIndex defaults to 0
    EXPECT_NE(rig.slot("t").getDisplay(), nullptr);
    // 0.45 s is frame 4.5, past the second keyframe at frame 4.
    rig.tick(0.35f);
    EXPECT_EQ(rig.slot("s").getDisplayIndex(), 2);
}

TEST(DragonBonesSlot, HeldFadeInPostponesDisplaySwitches)
{
    Rig rig(colourSkeleton());
    ASSERT_TRUE(rig.ok());
    rig.animation().play("none");
    rig.tick(0.1f);
    // No fade time is given, so the 0.3 s of the animation's data apply: three ticks of 0.1 s
    // bring the progress to 1/3, 2/3 and 1.
    dragonBones::AnimationState* state = rig.animation().fadeIn("disp");
    const float progress[] = {1.f / 3, 2.f / 3, 1};
    // The keyframe at frame 0 asks for display 1, but the slot keeps display 0 until the fade-in
    // is complete on the third tick.
    const int shown[] = {0, 0, 1};
    for (int tick = 0; tick < 3; ++tick) {
        rig.tick(0.1f);
        EXPECT_NEAR(state->getFadeProgress(), progress[tick], 1e-5);
        EXPECT_EQ(rig.slot("s").getDisplayIndex(), shown[tick]) << "tick " << tick + 1;
    }
    // The head was held during the fade: of the 0.3 s ticked, only 0.1 s counts as animation time.
    EXPECT_NEAR(state->getCurrentTime(), 0.1f, 1e-5);
}

TEST(DragonBonesSlot, SetDisplayIndexChangesTheDisplayAtOnce)
{
    Rig rig(colourSkeleton());
    ASSERT_TRUE(rig.ok());
    dragonBones::Slot& slot = rig.slot("t");
    EXPECT_EQ(slot.getDisplay(), nullptr);
    // No tick follows, so the display and both lookups by display must be right as soon as this
    // call returns.
    slot.setDisplayIndex(0);
    EXPECT_EQ(slot.getDisplay(), slot.getRawDisplay());
    EXPECT_EQ(rig.armature->getSlotByDisplay(slot.getDisplay()), &slot);
    EXPECT_EQ(rig.armature->getBoneByDisplay(slot.getDisplay()), &rig.bone("b"));
    slot.setDisplayIndex(7); // past the list: nothing shown
    EXPECT_EQ(slot.getDisplay(), nullptr);
    // The slot shows nothing now, yet a lookup of null must not answer it or another empty slot.
    EXPECT_EQ(rig.armature->getSlotByDisplay(nullptr), nullptr);
}

TEST(DragonBonesSlot, DrawOrderKeyframes)
{
    std::string slots, displays;
    // Builds slots s0 to s4 in setup order, each with one display. The comma goes before each
    // entry but the first, to keep the JSON valid.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "s" + std::to_string(i);
        slots += std::string(i ? "," : "") + R"({"name":")" + name + R"(","parent":"b"})";
        displays += std::string(i ? "," : "") + R"({"name":")" + name + R"(","display":[{"name":"x"}]})";
    }
    Rig rig(skeleton(R"("bone":[{"name":"b"}],"slot":[)" + slots + R"(],"skin":[{"slot":[)" + displays +
                     R"(]}],"animation":[{"name":"z","duration":10,"playTimes":0,"zOrder":{"frame":[{"duration":5,"zOrder":[1,2,4,-3]},{"duration":5}]}}])"));
    ASSERT_TRUE(rig.ok());
    // Each name is followed by a space, the last one too, so the expected strings end with one.
    const auto order = [&rig]() {
        std::string names;
        for (const dragonBones::Slot* slot : rig.armature->getSlots()) {
            names += slot->name + " ";
        }
        return names;
    };
    rig.animation().play("z");
    rig.tick(0.1f);
    rig.tick(0.1f); // re-sorted at the beginning of the next tick
    // The keyframe lists pairs of slot index and shift: s1 moves by 2 to place 3, and s4 by -3 to
    // place 1. The slots not named fill the free places 0, 2 and 4 in their old order.
    EXPECT_EQ(order(), "s0 s4 s2 s1 s3 ");
    // Brings the head to 0.7 s, past the keyframe at frame 5. That one has no list, which means
    // the setup order; the extra tick lets the re-sort happen.
    rig.tick(0.5f);
    rig.tick(0.1f);
    EXPECT_EQ(order(), "s0 s1 s2 s3 s4 ");
}

// One row of the table: the scales that go in, then the expected regions of two sub-textures, the
// frame of the trimmed one, and the expected pivots of the four slots with those names.
struct PivotCase {
    const char* source;
    float atlasScale; // given by the loader (0: the JSON's own)
    const char* jsonScale;
    float dataScale;
    dragonBones::Rectangle plain, trim, trimFrame;
    dragonBones::Point s, t, u, v;
};

TEST(DragonBonesSlot, AtlasScaleAndPivotTable)
{
    // Regions and frames are divided by the atlas scale: x 110 becomes 55 at scale 2. In the first
    // row the trimmed image's pivot is half its frame plus the frame's offset, 48 - 6 = 42 and 30
    // - 3 = 27; the rotated image, 60 by 100, has its sides swapped, giving 50, 30; a pivot of 0,
    // 1 gives 0, 60. A data scale of 0.5 halves the pivots but leaves the regions alone, and the
    // rotated image's pivot stays at 25, 15.
    const PivotCase cases[] = {
        {"scale absent", 0, "", 1, {2, 4, 100, 60}, {110, 4, 80, 50}, {-6, -3, 96, 60}, {50, 30}, {42, 27}, {50, 30}, {0, 60}},
        {"JSON scale 2", 0, R"("scale":2,)", 1, {1, 2, 50, 30}, {55, 2, 40, 25}, {-3, -1.5f, 48, 30}, {25, 15}, {21, 13.5f}, {25, 15}, {0, 30}},
        {"JSON scale 2, data scale 0.5", 0, R"("scale":2,)", 0.5f, {1, 2, 50, 30}, {55, 2, 40, 25}, {-3, -1.5f, 48, 30}, {12.5f, 7.5f}, {10.5f, 6.75f}, {25, 15}, {0, 15}},
        {"loader scale 4 wins", 4, R"("scale":1,)", 1, {0.5f, 1, 25, 15}, {27.5f, 1, 20, 12.5f}, {-1.5f, -0.75f, 24, 15}, {12.5f, 7.5f}, {10.5f, 6.75f}, {12.5f, 7.5f}, {0, 15}},
    };
    for (const PivotCase& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        // The scale fragment brings its own trailing comma, so an empty one leaves valid JSON and
        // an atlas without a scale.
        const std::string atlas = std::string(R"({"name":"T","imagePath":"t.png",)") + testCase.jsonScale + R"("SubTexture":[
            {"name":"plain","x":2,"y":4,"width":100,"height":60},
            {"name":"trim","x":110,"y":4,"width":80,"height":50,"frameX":-6,"frameY":-3,"frameWidth":96,"frameHeight":60},
            {"name":"rot","x":200,"y":4,"width":60,"height":100,"rotated":true}]})";
        Rig rig(skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"},{"name":"t","parent":"b"},{"name":"u","parent":"b"},{"name":"v","parent":"b"}],
            "skin":[{"slot":[{"name":"s","display":[{"name":"plain"}]},{"name":"t","display":[{"name":"trim"}]},
                             {"name":"u","display":[{"name":"rot"}]},{"name":"v","display":[{"name":"plain","pivot":{"x":0,"y":1}}]}]}])"),
                "a", atlas, testCase.dataScale, testCase.atlasScale);
        ASSERT_TRUE(rig.ok());
        const auto* plain = rig.factory.getTextureAtlasData("T")->front()->getTexture("plain");
        const auto* trim = rig.factory.getTextureAtlasData("T")->front()->getTexture("trim");
        // Only an image with frame values gets a frame. This has to stop the test, since the
        // comparison below reads through the pointer.
        ASSERT_NE(trim->frame, nullptr);
        EXPECT_EQ(rig.factory.getTextureAtlasData("T")->front()->getTexture("rot")->frame, nullptr);
        // Each row pairs the actual rectangle with the expected one.
        const dragonBones::Rectangle* rectangles[][2] = {{&plain->region, &testCase.plain}, {&trim->region, &testCase.trim},
                                                         {trim->frame, &testCase.trimFrame}};
        for (const auto& pair : rectangles) {
            EXPECT_NEAR(pair[0]->x, pair[1]->x, 1e-5);
            EXPECT_NEAR(pair[0]->y, pair[1]->y, 1e-5);
            EXPECT_NEAR(pair[0]->width, pair[1]->width, 1e-5);
            EXPECT_NEAR(pair[0]->height, pair[1]->height, 1e-5);
        }
        const std::pair<const char*, dragonBones::Point> pivots[] = {{"s", testCase.s}, {"t", testCase.t}, {"u", testCase.u}, {"v", testCase.v}};
        for (const auto& [name, pivot] : pivots) {
            EXPECT_NEAR(rig.slot(name)._pivotX, pivot.x, 1e-5) << name;
            EXPECT_NEAR(rig.slot(name)._pivotY, pivot.y, 1e-5) << name;
        }
    }
}

// Slot "s" has a plain mesh, "k" a skinned one. The weights list gives for each vertex the number
// of its bones, then pairs of bone index and weight, with the index counting the armature's bones:
// vertex 1 hangs half on bone 1 ("b1") and half on bone 2 ("b2"). An "offset" in the deformation
// frames tells how many numbers to skip before the given ones.
const char* const kMeshes = R"({"name":"M","version":"4.5","frameRate":10,"armature":[{"name":"a",
 "bone":[{"name":"root"},{"name":"b1","parent":"root","transform":{"x":100}},{"name":"b2","parent":"root","transform":{"x":200}}],
 "slot":[{"name":"s","parent":"root"},{"name":"k","parent":"root"}],
 "skin":[{"slot":[
  {"name":"s","display":[{"type":"mesh","name":"m","transform":{"x":10},
     "vertices":[-10,-10,10,-10,10,10,-10,10],"uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]}]},
  {"name":"k","display":[{"type":"mesh","name":"km","vertices":[100,0,150,0,200,10],"uvs":[0,0,0.5,0,1,1],"triangles":[0,1,2],
     "weights":[1,1,1.0, 2,1,0.5,2,0.5, 1,2,1.0],"slotPose":[1,0,0,1,0,0],
     "bonePose":[1,1,0,0,1,100,0, 2,1,0,0,1,200,0]}]}]}],
 "animation":[{"name":"def","duration":10,"playTimes":1,
  "bone":[{"name":"b2","frame":[{"duration":10,"tweenEasing":0},{"duration":0,"transform":{"skX":90,"skY":90}}]}],
  "ffd":[{"name":"m","slot":"s","skin":"","frame":[{"duration":10,"tweenEasing":0,"offset":2,"vertices":[6,4]},{"duration":0}]},
         {"name":"km","slot":"k","skin":"","frame":[{"duration":10,"tweenEasing":0,"offset":4,"vertices":[0,20]},{"duration":0}]}]}]}]})";

void expectVertices(const dragonBones::Slot& slot, const std::vector<float>& expected)
{
    std::vector<float> actual;
    slot.computeMeshVertices(actual);
    // Must end the check when the sizes differ, since the loop indexes `actual` by the expected
    // count.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << slot.name << " number " << i;
    }
}

TEST(DragonBonesSlot, SkinnedMeshPreparation)
{
    Rig rig(kMeshes);
    ASSERT_TRUE(rig.ok());
    const dragonBones::MeshData* mesh = rig.slot("k")._meshData;
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->skinned);
    ASSERT_EQ(mesh->bones.size(), 2u);
    EXPECT_EQ(mesh->bones[0]->name, "b1");
    EXPECT_EQ(mesh->bones[1]->name, "b2");
    // These indices count within the mesh's own bone list, where "b1" is 0 and "b2" is 1, not
    // within the armature's, where they are 1 and 2.
    EXPECT_EQ(mesh->boneIndices, (std::vector<std::vector<unsigned short>>{{0}, {0, 1}, {1}}));
    EXPECT_EQ(mesh->weights, (std::vector<std::vector<float>>{{1}, {0.5f, 0.5f}, {1}}));
    // Positions are kept relative to each bone: vertex 1 at x 150 is 50 from "b1" at 100 and -50
    // from "b2" at 200.
    EXPECT_EQ(mesh->boneVertices, (std::vector<std::vector<float>>{{0, 0}, {50, 0, -50, 0}, {0, 10}}));
    // One x, y pair for each vertex and bone: 1 + 2 + 1 pairs make 8 numbers, although the mesh
    // has only 6 coordinates.
    EXPECT_EQ(mesh->deformCount(), 8u);
}

TEST(DragonBonesSlot, MeshesAndDeformation)
{
    Rig rig(kMeshes);
    ASSERT_TRUE(rig.ok());
    expectVertices(rig.slot("s"), {-10, -10, 10, -10, 10, 10, -10, 10});
    expectVertices(rig.slot("k"), {100, 0, 150, 0, 200, 10});
    // The display's x of 10 is in the slot's matrix and not in the vertices, which came out as the
    // JSON has them.
    EXPECT_NEAR(rig.slot("s").globalTransformMatrix->tx, 10, 1e-5);
    rig.animation().play("def");
    rig.tick(0.5f);
    // Half of the offsets 6, 4 is added to vertex 1, as the frame skips the first two numbers: 10,
    // -10 becomes 13, -8.
    expectVertices(rig.slot("s"), {-10, -10, 13, -8, 10, 10, -10, 10});
    // Halfway "b2" has turned by 45 degrees. Vertex 1 is the mean of 150, 0 from "b1" and 164.645,
    // -35.355 from "b2". Vertex 2 is deformed before it is turned: 0, 10 + 10 rotates to -14.142,
    // 14.142 and is added to 200, 0.
    expectVertices(rig.slot("k"), {100, 0, 157.32233f, -17.67767f, 185.857864f, 14.142136f});
    // The JSON's number 5, the y of vertex 2, lands at index 7, because vertex 1 takes two pairs
    // here, one for each of its bones. Half of 20 is 10.
    EXPECT_EQ(rig.slot("k")._ffdVertices, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 10}));
}

TEST(DragonBonesSlot, ChildArmatureDisplaysPlayTheirDefaultAnimation)
{
    Rig rig(R"({"name":"N","version":"4.5","frameRate":10,"armature":[
      {"name":"outer","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],
       "skin":[{"slot":[{"name":"s","display":[{"type":"armature","name":"inner","transform":{"x":3}}]}]}],
       "animation":[{"name":"run","duration":10}]},
      {"name":"inner","bone":[{"name":"c"}],"skin":[{}],
       "animation":[{"name":"idle","duration":10,"playTimes":0,"bone":[{"name":"c","frame":[{"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":100}}]}]},
                    {"name":"run","duration":10,"playTimes":0}]}]})",
            "outer");
    ASSERT_TRUE(rig.ok());
    dragonBones::Armature* child = rig.slot("s").getChildArmature();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getParent(), &rig.slot("s"));
    EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "idle");
    rig.tick(0.25f);
    // Only the parent is ticked, and the child moves along with it: a quarter of the way from 0 to
    // 100.
    EXPECT_NEAR(child->getBone("c")->global.x, 25, 1e-3);
    // Starting "run" in the parent starts the child's animation of the same name.
    rig.animation().play("run");
    // Checked without a tick, so the child has to be started within the parent's play call.
    EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "run");
}

TEST(DragonBonesSlot, KeyframeActionsPlayTheNestedArmature)
{
    // Slot keyframe action → the armature shown in that slot; bone keyframe action → the slot named
    // like the bone.
    Rig rig(R"({"name":"N","version":"4.5","frameRate":10,"armature":[
      {"name":"outer","bone":[{"name":"b"},{"name":"t"}],"slot":[{"name":"s","parent":"b"},{"name":"t","parent":"t"}],
       "skin":[{"slot":[{"name":"s","display":[{"type":"armature","name":"inner"}]},{"name":"t","display":[{"type":"armature","name":"inner"}]}]}],
       "animation":[{"name":"go","duration":10,"playTimes":0,
         "slot":[{"name":"s","frame":[{"duration":3},{"duration":7,"action":"jump"}]}],
         "bone":[{"name":"t","frame":[{"duration":6},{"duration":4,"action":"jump"}]}]}]},
      {"name":"inner","bone":[{"name":"c"}],"skin":[{}],
       "animation":[{"name":"idle","duration":10,"playTimes":0},{"name":"jump","duration":10,"playTimes":0}]}]})",
            "outer");
    ASSERT_TRUE(rig.ok());
    dragonBones::Armature* s = rig.slot("s").getChildArmature();
    dragonBones::Armature* t = rig.slot("t").getChildArmature();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    rig.animation().play("go");
    // Frame 2, before either action. Both children have played "idle" since they were built.
    rig.tick(0.2f);
    EXPECT_EQ(s->getAnimation()->getLastAnimationName(), "idle");
    rig.tick(0.2f); // crosses frame 3
    EXPECT_EQ(s->getAnimation()->getLastAnimationName(), "jump");
    // The action on slot "s" must not reach the other child, whose own key comes at frame 6.
    EXPECT_EQ(t->getAnimation()->getLastAnimationName(), "idle");
    rig.tick(0.3f); // crosses frame 6
    EXPECT_EQ(t->getAnimation()->getLastAnimationName(), "jump");
}

TEST(DragonBonesSlot, SelfNestingArmatureIsRefused)
{
    Rig rig(R"({"name":"N","version":"4.5","armature":[{"name":"loop","bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],
       "skin":[{"slot":[{"name":"s","display":[{"type":"armature","name":"loop"},{"type":"armature","name":"loop"}]}]}]}]})",
            "loop");
    ASSERT_TRUE(rig.ok());
    // Both displays name the armature that holds them, and building them would never end. The slot
    // is still there, just without a child, and the rest of the armature is built as usual.
    EXPECT_EQ(rig.slot("s").getChildArmature(), nullptr);
}

} // namespace
