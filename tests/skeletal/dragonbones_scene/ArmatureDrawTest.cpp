// Armature displays drawn by the real renderer, read back pixel by pixel: images, meshes and
// skinned meshes placed by their bones, animated, replaced, tinted and culled.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "renderer/Renderer.h"

#include <initializer_list>

namespace qf::test {
namespace {

constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kBlack = 0x000000ff;

class ArmatureDrawTest : public DragonBonesSceneTest {
protected:
    struct Probe {
        const char* what;
        int x, y;
        uint32_t expected;
    };

    // Draws one frame and reads each probe's pixel.
    void expectDrawn(std::initializer_list<Probe> probes)
    {
        drawnPixel(0, 0);
        for (const Probe& probe : probes) {
            EXPECT_EQ(pixelAt(probe.x, probe.y), probe.expected) << probe.what;
        }
    }
};

// Where each slot draws with the display at (240, 160): the image 32 x 32 around (260, 160), the
// mesh 20 x 20 around (180, 160), the skinned mesh 20 x 20 around (240, 100).
TEST_F(ArmatureDrawTest, ImagesMeshesAndSkinnedMeshesDrawWhereTheirBonesAre)
{
    buildHero();
    expectDrawn({
        {"image centre", 260, 160, kWhite}, {"image left edge inside", 245, 160, kWhite},
        {"image right of it", 280, 160, kBlack}, {"image above it", 260, 180, kBlack},
        {"mesh centre", 180, 160, kWhite}, {"mesh corner inside", 172, 168, kWhite},
        {"mesh right of it", 195, 160, kBlack}, {"skinned centre", 240, 100, kWhite},
        {"skinned below it", 240, 85, kBlack}, {"node origin", 240, 160, kBlack},
    });
}

TEST_F(ArmatureDrawTest, AnimationsMoveImagesAndSkinnedMeshes)
{
    buildHero();
    eval("display.getAnimation().play('move');");
    step(0.5f);
    // "body" is 50 further right: the image is around (310, 160).
    EXPECT_EQ(drawnPixel(310, 160), kWhite);
    EXPECT_EQ(pixelAt(260, 160), kBlack);
    eval("display.getAnimation().play('skin');");
    step(0.5f);
    step(0.5f);
    // The skinned mesh followed its bone 60 to the right.
    EXPECT_EQ(drawnPixel(300, 100), kWhite);
    EXPECT_EQ(pixelAt(240, 100), kBlack);
}

TEST_F(ArmatureDrawTest, DisplayIndexReplacementAndHiddenBones)
{
    buildHero();
    EXPECT_EQ(drawnPixel(275, 160), kWhite);
    // The second display is the 16 x 16 "small": 15 px right of the bone is outside it.
    eval("armature.getSlot('body').setDisplayIndex(1);");
    EXPECT_EQ(json("armature.getSlot('body').getDisplayIndex()"), "1");
    EXPECT_EQ(drawnPixel(275, 160), kBlack);
    EXPECT_EQ(pixelAt(260, 160), kWhite);
    // No display at all.
    eval("armature.getSlot('body').setDisplayIndex(-1);");
    EXPECT_EQ(drawnPixel(260, 160), kBlack);
    eval("armature.getSlot('body').setDisplayIndex(0); armature.getBone('body').setVisible(false);");
    EXPECT_EQ(drawnPixel(260, 160), kBlack);
    eval("armature.getBone('body').setVisible(true);");
    EXPECT_EQ(drawnPixel(260, 160), kWhite);
}

TEST_F(ArmatureDrawTest, AReplacedSlotDisplayIsDrawnInPlaceOfTheImage)
{
    buildHero();
    writePng("red.png", 8, 8, 0xff0000ff);
    eval("var sprite = dragonBones.DBQFSprite.create(); sprite.setTexture(dir + 'red.png');"
         "sprite.setTextureRect({x: 0, y: 0, width: 8, height: 8});"
         "var slot = armature.getSlot('body'); slot.setDisplay(sprite, 0);");
    EXPECT_EQ(json("slot.getDisplay() === sprite"), "true");
    EXPECT_EQ(json("slot.getRawDisplay() === sprite"), "false");
    EXPECT_EQ(json("slot.getRawDisplay() === slot.getMeshDisplay()"), "true");
    eval("armature.advanceTime(0);");
    drawnPixel(0, 0);
    // The red 8 x 8 sprite sits somewhere on the slot's bone; the white image is gone.
    bool red = false;
    for (int y = 140; y < 190 && !red; ++y) {
        for (int x = 230; x < 300 && !red; ++x) {
            red = pixelAt(x, y) == 0xff0000ff;
        }
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(pixelAt(270, 170), kBlack);
    // Wrong arguments fail cleanly.
    const std::string text = printed("slot.setDisplay({}, 0); slot.setDisplay(sprite, 'x'); slot.setDisplay(sprite, 1);");
    EXPECT_TRUE(contains(text, "Convert se::Value to qf.Sprite failed!")) << text;
    EXPECT_TRUE(contains(text, "Convert se::Value to dragonBones::DisplayType failed!")) << text;
}

TEST_F(ArmatureDrawTest, AnyBoundSpriteIsShownInPlaceOfTheImage)
{
    buildHero();
    writePng("red.png", 16, 16, 0xff0000ff);
    eval("factory.parseTextureAtlasData(" + quoted(R"({"name":"R","SubTexture":[{"name":"red","x":0,"y":0,"width":16,"height":16}]})")
         + ", dir + 'red.png'); var slot = armature.getSlot('body');");
    // Placed by the slot where the image's top-left corner was: 16 x 16 from (244, 144).
    const char* const sprites[] = {"factory.getTextureDisplay('red', 'R')",
                                   "(function(){ var s = new qf.Sprite(); s.initWithFile(dir + 'red.png'); return s; })()"};
    for (const char* sprite : sprites) {
        SCOPED_TRACE(sprite);
        const std::string text = printed(std::string("var sprite = ") + sprite + "; slot.setDisplay(sprite, 0);");
        EXPECT_FALSE(contains(text, "failed")) << text;
        EXPECT_EQ(json("slot.getDisplay() === sprite"), "true");
        EXPECT_EQ(drawnPixel(250, 150), 0xff0000ffu);
        EXPECT_EQ(pixelAt(270, 170), kBlack);
    }
    // A bound node that is no sprite is refused like an object without native object.
    const std::string text = printed("slot.setDisplay(dragonBones.QFArmatureDisplay.create(), 0);");
    EXPECT_TRUE(contains(text, "Convert se::Value to qf.Sprite failed!")) << text;
    EXPECT_EQ(json("slot.getDisplay() === sprite"), "true");
}

// A display belongs to one slot: a sprite that has a parent other than this slot's armature as its
// shown display (a sprite in the scene, another armature's or another slot's sprite) is refused with
// the argument error, and nothing changes. The slot's own shown sprite, or one taken out of its
// parent, is taken.
TEST_F(ArmatureDrawTest, ASpriteWithAParentIsRefusedAsASlotDisplay)
{
    buildHero();
    writePng("red.png", 8, 8, 0xff0000ff);
    eval("var slot = armature.getSlot('body'); var shown = slot.getDisplay();"
         "var loose = new qf.Sprite(); loose.initWithFile(dir + 'red.png'); scene.addChild(loose);"
         "var other = factory.buildArmatureDisplay('hero'); scene.addChild(other);");
    const char* const taken[] = {"loose", "other.armature().getSlot('body').getDisplay()",
                                 "armature.getSlot('mesh').getDisplay()"};
    for (const char* sprite : taken) {
        SCOPED_TRACE(sprite);
        eval(std::string("var sprite = ") + sprite + "; var parent = sprite.getParent();");
        ASSERT_EQ(json("parent !== null"), "true");
        const std::string text = printed("slot.setDisplay(sprite, 0);");
        EXPECT_TRUE(contains(text, "js_qf_dragonbones_Slot_setDisplay : Error processing arguments")) << text;
        EXPECT_EQ(json("[slot.getDisplay() === shown, sprite.getParent() === parent, shown.getParent() === display]"),
                  "[true,true,true]");
        EXPECT_EQ(drawnPixel(270, 170), kWhite);
    }
    EXPECT_EQ(printed("slot.setDisplay(shown, 0);"), "");
    EXPECT_EQ(json("slot.getDisplay() === shown"), "true");
    const std::string text = printed("loose.removeFromParent(); slot.setDisplay(loose, 0);");
    EXPECT_EQ(text, "");
    EXPECT_EQ(json("[slot.getDisplay() === loose, loose.getParent() === display]"), "[true,true]");
    eval("other.dispose(); other = undefined;");
}

// A sprite another slot holds without showing it (a display of its list at another index, its own
// sprite while it shows another, the sprite of a slot that shows nothing) has no parent, but that
// slot may show it next: it is refused as a sprite with a parent is, and that slot still shows it
// when it switches back. A sprite the slot itself holds, or one its slot let go of, is taken.
TEST_F(ArmatureDrawTest, ASpriteAnotherSlotHoldsWithoutShowingItIsRefused)
{
    buildHero();
    writePng("red.png", 8, 8, 0xff0000ff);
    eval("var slot = armature.getSlot('body'); var shown = slot.getDisplay();"
         "var other = factory.buildArmatureDisplay('hero'); other.setPosition(240, 60); scene.addChild(other);"
         "var otherSlot = other.armature().getSlot('body');"
         "var red = new qf.Sprite(); red.initWithFile(dir + 'red.png');");
    struct Held {
        const char* holding;  // makes another slot hold the sprite without showing it
        const char* sprite;
        const char* showAgain; // has that slot show it, drawn where the probe is
        int x, y;
        uint32_t colour;
    };
    const Held held[] = {
        // Red replaces the other slot's first image; the slot then shows its second one.
        {"otherSlot.setDisplay(red, 0); otherSlot.setDisplayIndex(1);", "red", "otherSlot.setDisplayIndex(0);", 255, 55,
         0xff0000ff},
        // The other slot's own sprite while it shows red: its second image, 16 x 16 on its bone.
        {"", "otherSlot.getRawDisplay()", "otherSlot.setDisplayIndex(1);", 260, 60, kWhite},
        {"", "armature.getSlot('hidden').getRawDisplay()", "", 0, 0, 0},
    };
    for (const Held& entry : held) {
        SCOPED_TRACE(entry.sprite);
        eval(entry.holding);
        eval(std::string("var sprite = ") + entry.sprite + ";");
        ASSERT_EQ(json("sprite !== null && sprite.getParent() === null"), "true");
        const std::string text = printed("slot.setDisplay(sprite, 0);");
        EXPECT_TRUE(contains(text, "js_qf_dragonbones_Slot_setDisplay : Error processing arguments")) << text;
        EXPECT_EQ(json("[slot.getDisplay() === shown, sprite.getParent()]"), "[true,null]");
        if (*entry.showAgain != '\0') {
            eval(entry.showAgain);
            EXPECT_EQ(drawnPixel(entry.x, entry.y), entry.colour);
            EXPECT_EQ(json("otherSlot.getDisplay() === sprite"), "true");
        }
    }
    // The slot's own display at another index is taken.
    writePng("green.png", 8, 8, 0x00ff00ff);
    EXPECT_EQ(printed("var green = new qf.Sprite(); green.initWithFile(dir + 'green.png');"
                      "slot.setDisplay(green, 0); slot.setDisplayIndex(1); slot.setDisplay(green, 0);"),
              "");
    EXPECT_EQ(json("[slot.getDisplayIndex(), slot.getDisplay() === green]"), "[1,true]");
    // Once the other slot lets go of red, red is free for any slot.
    EXPECT_EQ(printed("otherSlot.setDisplayIndex(0); otherSlot.setDisplay(null, 0); slot.setDisplay(red, 0);"), "");
    EXPECT_EQ(json("[slot.getDisplay() === red, red.getParent() === display]"), "[true,true]");
    eval("other.dispose(); other = undefined;");
}

TEST_F(ArmatureDrawTest, SetDisplayIndexPlacesTheNewDisplayAtOnce)
{
    buildHero();
    // Not advanced any more: only the call itself can place the display.
    eval("display.advanceTimeBySelf(false); var slot = armature.getSlot('body');");
    struct Change {
        const char* call;
        int inside, outside; // x on the bone's line inside and outside the image drawn
    };
    const Change changes[] = {
        {"slot.setDisplayIndex(1)", 265, 249}, // "small", 16 x 16 around (260, 160)
        {"slot.setDisplayIndex(0)", 275, 242}, // "white", 32 x 32 around it
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.call);
        eval(change.call);
        EXPECT_EQ(drawnPixel(change.inside, 160), kWhite);
        EXPECT_EQ(pixelAt(change.outside, 160), kBlack);
    }
}

// A page exported at double resolution: its 64 x 64 pixels are a region of 32 x 32 units, and a
// mesh over it keeps the size its vertices give.
TEST_F(ArmatureDrawTest, RegionsOfADoubleResolutionAtlasCoverTheirSizeInUnits)
{
    const std::string atlas = R"({"name":"D","scale":2,"SubTexture":[{"name":"page","x":0,"y":0,"width":64,"height":64}]})";
    const std::string skeleton = R"({"name":"D","version":"4.5","armature":[{"name":"a","bone":[{"name":"b"}],
"slot":[{"name":"image","parent":"b"},{"name":"mesh","parent":"b"}],
"skin":[{"slot":[{"name":"image","display":[{"name":"page"}]},
 {"name":"mesh","display":[{"type":"mesh","name":"page","vertices":[-90,-10,-70,-10,-70,10,-90,10],
  "uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]}]}]}]}]})";
    eval("factory.parseDragonBonesData(" + quoted(skeleton) + "); factory.parseTextureAtlasData(" + quoted(atlas)
         + ", dir + 'page.png'); var display = factory.buildArmatureDisplay('a', 'D'); display.setPosition(240, 160);"
           "scene.addChild(display);");
    expectDrawn({
        {"image right edge inside", 254, 160, kWhite}, {"image right of it", 259, 160, kBlack},
        {"image top edge inside", 240, 174, kWhite},   {"image above it", 240, 179, kBlack},
        {"mesh centre", 160, 160, kWhite},             {"mesh right of it", 173, 160, kBlack},
    });
}

TEST_F(ArmatureDrawTest, ChildArmaturesPlayAtOnceAndPassTheirBlendMode)
{
    director->setClearColor(Color4F(0, 0, 1, 1));
    buildHero();
    eval("var child = armature.getSlot('child').getChildArmature();");
    EXPECT_EQ(json("[child.getName(), child.getParent() === armature.getSlot('child'), child.getAnimation().isPlaying(),"
                   " child.getAnimation().getLastAnimationName(), child.getDisplay().getParent() === display]"),
              R"(["inner",true,true,"spin",true])");
    // Red over blue: the child's additive slot gives magenta, the parent's normal image red.
    eval("display.setColor({r: 255, g: 0, b: 0});");
    EXPECT_EQ(drawnPixel(240, 260), 0xff00ffffu);
    EXPECT_EQ(pixelAt(260, 160), 0xff0000ffu);
    // A child armature belongs to its slot: script cannot dispose or pool it.
    eval("child.dispose(); child.returnToPool();");
    EXPECT_EQ(json("child.getName()"), R"("inner")");
    EXPECT_EQ(json("armature.getSlot('child').getDisplay()"), "null");
    eval("display.dispose();");
    EXPECT_TRUE(contains(printed("child.getName();"), "js_qf_dragonbones_Armature_getName : Invalid Native Object"));
}

TEST_F(ArmatureDrawTest, DisplayColourAndOpacityCascadeToTheSlots)
{
    buildHero();
    eval("display.setColor({r: 0, g: 255, b: 0});");
    EXPECT_EQ(drawnPixel(260, 160), 0x00ff00ffu);
    EXPECT_EQ(pixelAt(180, 160), 0x00ff00ffu);
    eval("display.setColor({r: 255, g: 255, b: 255}); display.setOpacity(128);");
    const uint32_t pixel = drawnPixel(260, 160);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 128, 2);
}

TEST_F(ArmatureDrawTest, MeshesAreCulledByTheCentreOfTheirVertices)
{
    buildHero();
    // The skinned mesh's sprite sits at the display's origin, its vertices 60 below it: with the
    // origin above the top edge the mesh is still on screen and must be drawn.
    eval("display.setPosition(240, 330);");
    EXPECT_EQ(drawnPixel(240, 270), kWhite);
    // Moved off screen it is culled; with culling off everything is drawn again.
    eval("display.setPosition(240, 500);");
    EXPECT_EQ(drawnPixel(240, 270), kBlack);
    director->setCullingEnabled(false);
    eval("display.setPosition(240, 330);");
    EXPECT_EQ(drawnPixel(240, 270), kWhite);
    director->setCullingEnabled(true);
}

TEST_F(ArmatureDrawTest, SlotsUnderTheEditorCameraAreCulledAgainstWhatItShows)
{
    buildHero();
    // The camera shows the world 200 to the left: the image at world x -130 is on screen at 70.
    eval("var cam = new qf.CameraNode(); scene.addChild(cam); cam.addTarget(display); cam.setEnable(true);"
         "cam.setTransform(1, 0, 0, 1, 200, 0); display.setPosition(-150, 160);");
    EXPECT_EQ(drawnPixel(70, 160), kWhite);
    EXPECT_GT(director->getRenderer()->getDrawnVertices(), 0u);
    // Moved out of what the camera shows, nothing of it is drawn.
    eval("display.setPosition(-500, 160);");
    drawnPixel(0, 0);
    EXPECT_EQ(director->getRenderer()->getDrawnVertices(), 0u);
    eval("cam.removeTarget(display); cam.setEnable(false); cam.removeFromParent();");
}

TEST_F(ArmatureDrawTest, TextureDisplaysAndAtlasScales)
{
    eval("factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
    EXPECT_EQ(json("factory.getTextureDisplay('white', 'T').getContentSize()"), R"({"width":32,"height":32})");
    EXPECT_EQ(json("factory.getTextureDisplay('white', 'T') !== factory.getTextureDisplay('white', 'T')"), "true");
    // Without a name only atlases that allow the search are looked at.
    EXPECT_EQ(json("[factory.getTextureDisplay('nope', 'T'), factory.getTextureDisplay('white')]"), "[null,null]");
    // An atlas with a scale of its own parsed with the default scale keeps its regions whole.
    const std::string scaled = atlasJson("page.png", R"("scale":2,)");
    eval("factory.clear(); var atlas = factory.parseTextureAtlasData(" + quoted(scaled) + ", dir + 'page.png', 'S');");
    EXPECT_EQ(json("factory.getTextureDisplay('white', 'S').getContentSize()"), R"({"width":32,"height":32})");
    EXPECT_EQ(json("atlas.getTexture('white') instanceof dragonBones.QFTextureData"), "true");
}

} // namespace
} // namespace qf::test
