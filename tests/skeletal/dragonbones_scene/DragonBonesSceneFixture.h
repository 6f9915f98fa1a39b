#pragma once

// DragonBones armatures in a running scene, driven from JavaScript: the tests write a white page
// image, its atlas JSON and a skeleton JSON, and publish them to script as "skeletonJson",
// "atlasJson" and the paths under "dir". The static factory is cleared and the pools' maximum
// counts restored after each test (its data refers to the test's textures). Time advances through
// the scheduler with exact steps.

#include "ui/UiFixture.h"

#include "core/base/Scheduler.h"
#include "dragonBones/runtime/core/BaseObject.h"

#include <fstream>
#include <string>

namespace qf::test {

class DragonBonesSceneTest : public UiScriptTest {
protected:
    void SetUp() override
    {
        UiScriptTest::SetUp();
        glClearColor(0, 0, 0, 1);
        writePng("page.png", 64, 64, 0xffffffff);
        writeText("atlas.json", atlasJson("page.png", ""));
        writeText("skeleton.json", skeletonJson());
        eval("var dir = '" + documents.path() + "';"
             "var skeletonJson = " + quoted(skeletonJson()) + ";"
             "var atlasJson = " + quoted(atlasJson("page.png", "")) + ";"
             "var factory = dragonBones.QFFactory.getFactory();");
    }

    void TearDown() override
    {
        eval("if (typeof display !== 'undefined' && display) { display.removeFromParent(); display.dispose(); }"
             "dragonBones.WorldClock.clock.clear(); factory.clear(); factory = undefined; display = undefined;"
             "armature = undefined; heard = undefined;");
        UiScriptTest::TearDown();
        dragonBones::BaseObject::setMaxCount(0, dragonBones::BaseObject::DefaultMaxCount);
    }

    // Parses the skeleton and the atlas under "T", builds "hero" and puts its display at (240, 160)
    // of the scene as the script's "display", its armature as "armature".
    void buildHero()
    {
        eval("factory.parseDragonBonesData(skeletonJson); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var display = factory.buildArmatureDisplay('hero'); display.setPosition(240, 160);"
             "scene.addChild(display); var armature = display.armature();");
    }

    // Advances every scheduled update by dt seconds.
    void step(float dt) { director->getScheduler()->update(dt); }

    // Draws one frame that advances no time and reads the pixel at (x, y).
    uint32_t drawnPixel(int x, int y)
    {
        director->setNextDeltaTimeZero(true);
        director->mainLoop();
        return pixelAt(x, y);
    }

    void writeText(const std::string& name, const std::string& text) { std::ofstream(documents.path() + name) << text; }

    static std::string quoted(const std::string& text)
    {
        std::string out = "'";
        for (char c : text) {
            out += c == '\n' ? std::string("\\n") : c == '\'' ? std::string("\\'") : std::string(1, c);
        }
        return out + "'";
    }

    // A 64 x 64 white page: "white" is its 32 x 32 top-left quarter, "small" a 16 x 16 corner.
    static std::string atlasJson(const std::string& image, const std::string& extraKeys)
    {
        return R"({"name":"T","imagePath":")" + image + R"(",)" + extraKeys + R"("SubTexture":[
{"name":"white","x":0,"y":0,"width":32,"height":32},{"name":"small","x":32,"y":32,"width":16,"height":16}]})";
    }

    // Armature "hero" (10 frames a second), y growing downwards in the data:
    // - bone "body" 20 to the right of the root with slot "body": the 32 x 32 "white" image centred
    //   on the bone, or "small" as its second display;
    // - bone "meshBone" 60 to the left with slot "mesh": a 20 x 20 mesh centred on the bone;
    // - bone "skinBone" 60 below the root with slot "skinned": a 20 x 20 mesh weighted to it;
    // - slot "hidden" with no display;
    // - bone "childBone" 100 above the root with slot "child" showing the armature "inner": the
    //   16 x 16 "small" image centred on it in a slot blended additively.
    // Animations: "move" shifts "body" by 100 over 1 s with the frame event "hit" at 0.5 s and a
    // sound "ding" at 0.2 s; "skin" shifts "skinBone" 60 to the right over 1 s; "idle" lasts 0.5 s.
    static std::string skeletonJson()
    {
        return R"({"name":"T","version":"4.5","frameRate":10,"armature":[{"name":"hero","type":"Armature",
"bone":[{"name":"root"},{"name":"body","parent":"root","transform":{"x":20}},
 {"name":"meshBone","parent":"root","transform":{"x":-60}},{"name":"skinBone","parent":"root","transform":{"y":60}},
 {"name":"childBone","parent":"root","transform":{"y":-100}}],
"slot":[{"name":"body","parent":"body"},{"name":"mesh","parent":"meshBone"},{"name":"skinned","parent":"root"},
 {"name":"hidden","parent":"root","displayIndex":-1},{"name":"child","parent":"childBone"}],
"skin":[{"name":"","slot":[
 {"name":"body","display":[{"name":"white"},{"name":"small"}]},
 {"name":"mesh","display":[{"type":"mesh","name":"white","vertices":[-10,-10,10,-10,10,10,-10,10],
   "uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]}]},
 {"name":"skinned","display":[{"type":"mesh","name":"white","vertices":[-10,50,10,50,10,70,-10,70],
   "uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3],"weights":[1,3,1,1,3,1,1,3,1,1,3,1],
   "slotPose":[1,0,0,1,0,0],"bonePose":[3,1,0,0,1,0,60]}]},
 {"name":"hidden","display":[]},{"name":"child","display":[{"type":"armature","name":"inner"}]}]}],
"animation":[
 {"name":"move","duration":10,"playTimes":1,"frame":[{"duration":2},{"duration":3,"sound":"ding"},{"duration":5,"event":"hit"}],
  "bone":[{"name":"body","frame":[{"duration":10,"tweenEasing":0,"transform":{}},{"duration":0,"transform":{"x":100}}]}]},
 {"name":"skin","duration":10,"playTimes":1,
  "bone":[{"name":"skinBone","frame":[{"duration":10,"tweenEasing":0,"transform":{}},{"duration":0,"transform":{"x":60}}]}]},
 {"name":"idle","duration":5,"playTimes":0}]},
{"name":"inner","bone":[{"name":"r"}],"slot":[{"name":"i","parent":"r","blendMode":"add"}],
 "skin":[{"slot":[{"name":"i","display":[{"name":"small"}]}]}],"animation":[{"name":"spin","duration":10,"playTimes":0}]}]})";
    }
};

} // namespace qf::test
