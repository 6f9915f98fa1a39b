// A slot switched between a mesh and an image is culled where its display is now, on the screen and
// in a render texture.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

namespace qf::test {
namespace {

using DisplaySwitchCullingTest = DragonBonesSceneTest;

constexpr uint32_t kWhitePixel = 0xffffffff;
constexpr uint32_t kBlackPixel = 0x000000ff;

// Armature "switcher": slot "s" on the root bone shows a 20 x 20 mesh 290 to the left of the bone
// (off the screen) or the 32 x 32 "white" image centred on the bone.
const char* const kSwitcherJson =
    R"({"name":"T","version":"4.5","frameRate":10,"armature":[{"name":"switcher","type":"Armature",)"
    R"("bone":[{"name":"root"}],"slot":[{"name":"s","parent":"root"}],"skin":[{"name":"","slot":[{"name":"s",)"
    R"("display":[{"type":"mesh","name":"white","vertices":[-300,-10,-280,-10,-280,10,-300,10],)"
    R"("uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]},{"name":"white"}]}]}],)"
    R"("animation":[{"name":"idle","duration":5,"playTimes":0}]}]})";

TEST_F(DisplaySwitchCullingTest, TheImageShownAfterTheMeshIsCulledWhereItIs)
{
    const struct {
        const char* name;
        const char* draw;  // run before each frame; what it draws shows at the display's place
    } targets[] = {
        {"screen", ""},
        {"render texture",
         "shot.beginWithClear(0, 0, 0, 1); display.visit(); shot.end();"},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        eval(std::string("factory.parseDragonBonesData('") + kSwitcherJson +
             "'); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var display = factory.buildArmatureDisplay('switcher'); display.setPosition(240, 160);"
             "scene.addChild(display); var armature = display.armature();"
             "var shot = qf.RenderTexture.create(480, 320); shot.setPosition(240, 160);");
        if (std::string(target.name) != "screen") {
            eval("display.setVisible(false); scene.addChild(shot);");
        }
        const auto frame = [&] {
            eval("display.setVisible(true);" + std::string(target.draw) +
                 (std::string(target.name) != "screen" ? "display.setVisible(false);" : ""));
            return drawnPixel(240, 160);
        };
        ASSERT_EQ(frame(), kBlackPixel) << "the mesh, off the screen";
        eval("armature.getSlot('s').setDisplayIndex(1);");
        EXPECT_EQ(frame(), kWhitePixel) << "the image";
        eval("armature.getSlot('s').setDisplayIndex(0);");
        EXPECT_EQ(frame(), kBlackPixel);
        eval("armature.getSlot('s').setDisplayIndex(1);");
        EXPECT_EQ(frame(), kWhitePixel);
        eval("shot.removeFromParent(); shot = undefined; display.removeFromParent(); display.dispose();"
             "display = undefined; factory.clear();");
    }
}

} // namespace
} // namespace qf::test
