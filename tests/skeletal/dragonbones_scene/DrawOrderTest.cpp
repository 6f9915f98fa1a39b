// The drawn order of an armature's slots follows the runtime's slot order: a child armature covers
// the slots below its own, and draw-order keyframes reorder what is drawn.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

namespace qf::test {
namespace {

constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0x00ff00ff;

// Armature "mecha", all displays centred on its root, from the bottom up: "pad" (white, 100 to the
// left), "chest" (the 32 x 32 white), "gun" (the child armature "gunArm", a 16 x 16 red image),
// "cape" (a 16 x 16 green image 60 to the right) and "shield" (the 32 x 32 white over the cape).
// "swap" moves "gun" below "chest" and "shield" below "cape"; "still" changes nothing.
const char* const kMecha = R"({"name":"M","version":"4.5","frameRate":10,"armature":[
{"name":"mecha","bone":[{"name":"root"}],
 "slot":[{"name":"pad","parent":"root"},{"name":"chest","parent":"root"},{"name":"gun","parent":"root"},
  {"name":"cape","parent":"root"},{"name":"shield","parent":"root"}],
 "skin":[{"slot":[{"name":"pad","display":[{"name":"white","transform":{"x":-100}}]},
  {"name":"chest","display":[{"name":"white"}]},{"name":"gun","display":[{"type":"armature","name":"gunArm"}]},
  {"name":"cape","display":[{"name":"green","transform":{"x":60}}]},
  {"name":"shield","display":[{"name":"white","transform":{"x":60}}]}]}],
 "animation":[{"name":"swap","duration":10,"playTimes":0,"zOrder":{"frame":[{"duration":10,"zOrder":[2,-1,4,-1]}]}},
  {"name":"still","duration":10,"playTimes":0}]},
{"name":"gunArm","bone":[{"name":"g"}],"slot":[{"name":"barrel","parent":"g"}],
 "skin":[{"slot":[{"name":"barrel","display":[{"name":"red"}]}]}],"animation":[{"name":"aim","duration":10}]}]})";

class DrawOrderTest : public DragonBonesSceneTest {
protected:
    // Three atlas pages under "M": the white page, a red and a green one; "mecha" at (240, 160).
    void buildMecha()
    {
        writePng("red.png", 16, 16, kRed);
        writePng("green.png", 16, 16, kGreen);
        const auto page = [](const char* region, int size) {
            return quoted(std::string(R"({"name":"M","SubTexture":[{"name":")") + region + R"(","x":0,"y":0,"width":)"
                          + std::to_string(size) + R"(,"height":)" + std::to_string(size) + "}]}");
        };
        eval("factory.parseDragonBonesData(" + quoted(kMecha) + ");"
             "factory.parseTextureAtlasData(" + page("white", 32) + ", dir + 'page.png');"
             "factory.parseTextureAtlasData(" + page("red", 16) + ", dir + 'red.png');"
             "factory.parseTextureAtlasData(" + page("green", 16) + ", dir + 'green.png');"
             "var display = factory.buildArmatureDisplay('mecha'); display.setPosition(240, 160);"
             "scene.addChild(display); var armature = display.armature();");
    }

    // The colours at the chest (gun over it or not) and at the shield (cape over it or not).
    void expectOnTop(uint32_t atChest, uint32_t atShield)
    {
        EXPECT_EQ(drawnPixel(240, 160), atChest);
        EXPECT_EQ(pixelAt(300, 160), atShield);
        // What nothing covers stays as it is.
        EXPECT_EQ(pixelAt(252, 160), kWhite);
        EXPECT_EQ(pixelAt(140, 160), kWhite);
    }
};

TEST_F(DrawOrderTest, AChildArmatureTakesItsSlotsPlaceInTheDrawOrder)
{
    buildMecha();
    EXPECT_EQ(json("armature.getSlot('gun').getChildArmature().getName()"), R"("gunArm")");
    expectOnTop(kRed, kWhite);
    // Shown again after showing nothing, it comes back to the same place.
    eval("var gun = armature.getSlot('gun'); gun.setDisplayIndex(-1);");
    expectOnTop(kWhite, kWhite);
    eval("gun.setDisplayIndex(0);");
    expectOnTop(kRed, kWhite);
}

TEST_F(DrawOrderTest, DrawOrderKeyframesReorderTheDrawnSlots)
{
    buildMecha();
    expectOnTop(kRed, kWhite);
    eval("display.getAnimation().play('swap');");
    step(0.1f);
    expectOnTop(kWhite, kGreen);
    // An animation that controls the display starts from the setup order again.
    eval("display.getAnimation().play('still');");
    step(0.1f);
    expectOnTop(kRed, kWhite);
}

} // namespace
} // namespace qf::test
