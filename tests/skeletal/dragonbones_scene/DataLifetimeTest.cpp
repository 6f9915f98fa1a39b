// Skeleton data and atlases taken out of the factory while armatures built from them still play (a
// level change while the old scene animates): they stay alive, and bound to their script objects,
// until the last armature that uses them is gone. The pools keep nothing, so any read of data the
// factory let go would be a read of freed memory.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace qf::test {
namespace {

using DataLifetimeTest = DragonBonesSceneTest;

constexpr uint32_t kWhite = 0xffffffff;

struct Removal {
    const char* call;
    // After the armature is disposed: whether the data and the atlas are still bound, and what
    // then lets go of whatever is left.
    bool dataAfterDispose, atlasAfterDispose;
    const char* remainder;
};

TEST_F(DataLifetimeTest, DataTakenOutOfTheFactoryLivesUntilItsArmaturesAreGone)
{
    const Removal removals[] = {
        {"factory.clear()", false, false, ""},
        {"factory.removeDragonBonesData('T')", false, true, "factory.removeTextureAtlasData('T')"},
        // The data in the factory still uses the atlas its displays were bound to.
        {"factory.removeTextureAtlasData('T')", true, true, "factory.removeDragonBonesData('T')"},
    };
    const auto bound = [](const std::string& what) {
        const std::string text = printed("var answer = " + what + ";");
        return !contains(text, "Invalid Native Object") && json("answer") != "null";
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.call);
        eval("dragonBones.BaseObject.setMaxCount(0, 0);"
             "var data = factory.parseDragonBonesData(skeletonJson);"
             "var atlas = factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var display = factory.buildArmatureDisplay('hero'); display.setPosition(240, 160);"
             "scene.addChild(display); display.getAnimation().play('move');");
        step(0.2f);
        eval(removal.call);
        EXPECT_TRUE(bound("data.name")) << "the armature still plays it";
        EXPECT_TRUE(bound("atlas.getTexture('white')"));
        // The old scene goes on: "body" moves 100 to the right over the second.
        step(0.3f);
        EXPECT_EQ(drawnPixel(310, 160), kWhite);
        eval("display.removeFromParent(); display.dispose();");
        runFrames(1);
        EXPECT_EQ(bound("data.name"), removal.dataAfterDispose);
        EXPECT_EQ(bound("atlas.getTexture('white')"), removal.atlasAfterDispose);
        if (*removal.remainder != '\0') {
            eval(removal.remainder);
        }
        EXPECT_FALSE(bound("data.name"));
        EXPECT_FALSE(bound("atlas.getTexture('white')"));
        eval("factory.clear();");
    }
}

// The same data and atlas added to a second factory: each factory holds them, so one factory
// letting go (and disposing) leaves them alive for the other.
TEST_F(DataLifetimeTest, DataInTwoFactoriesLivesUntilBothLetGo)
{
    const char* const lettingGo[] = {
        "factory.clear()",
        "factory.removeDragonBonesData('T'); factory.removeTextureAtlasData('T')",
    };
    for (const char* letGo : lettingGo) {
        SCOPED_TRACE(letGo);
        eval("dragonBones.BaseObject.setMaxCount(0, 0);"
             "var data = factory.parseDragonBonesData(skeletonJson);"
             "var atlas = factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var other = new dragonBones.QFFactory();"
             "other.addDragonBonesData(data, 'T'); other.addTextureAtlasData(atlas, 'T');");
        eval(letGo);
        eval("var display = other.buildArmatureDisplay('hero'); display.setPosition(240, 160);"
             "scene.addChild(display);");
        EXPECT_EQ(json("data.name"), R"("T")");
        EXPECT_EQ(drawnPixel(260, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined; other.clear();");
        runFrames(1);
        EXPECT_TRUE(contains(printed("data.name;"), "Invalid Native Object"));
        eval("factory.clear();");
    }
}

TEST_F(DataLifetimeTest, ANewLevelLoadsWhileTheOldOneStillPlays)
{
    eval("dragonBones.BaseObject.setMaxCount(0, 0);");
    buildHero();
    eval("var old = factory.getDragonBonesData('T'); display.getAnimation().play('move');");
    step(0.5f);
    // The level change: everything the factory holds goes, the next level's data comes in and its
    // scene is built, while the old scene keeps playing until it is replaced.
    eval("factory.clear(); var data = factory.parseDragonBonesData(skeletonJson);"
         "factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
         "var next = factory.buildArmatureDisplay('hero'); next.setPosition(240, 60); scene.addChild(next);");
    EXPECT_EQ(json("[data !== old, old.name, next.armature().getArmatureData() === data.getArmature('hero')]"),
              R"([true,"T",true])");
    for (int frame = 0; frame < 4; ++frame) {
        step(0.1f);
        runFrames(1);
    }
    // The old armature went on moving ("body" at 110); the new one shows its setup pose.
    EXPECT_EQ(drawnPixel(350, 160), kWhite);
    EXPECT_EQ(pixelAt(260, 60), kWhite);
    eval("display.removeFromParent(); display.dispose();");
    runFrames(1);
    EXPECT_TRUE(contains(printed("old.name;"), "Invalid Native Object"));
    EXPECT_EQ(json("data.name"), R"("T")");
    eval("next.removeFromParent(); next.dispose();");
}

TEST_F(DataLifetimeTest, AnAtlasKeepsItsTextureWhenTheTextureCacheLetsGoOfIt)
{
    // A level change that empties the texture cache before the next armatures are built from
    // atlases still in the factory.
    const char* const purges[] = {
        "qf.Director.getInstance().getTextureCache().removeAllTextures()",
        "qf.Director.getInstance().getTextureCache().removeTextureForKey(dir + 'page.png')",
        "qf.Director.getInstance().getTextureCache().removeUnusedTextures()",
    };
    for (const char* purge : purges) {
        SCOPED_TRACE(purge);
        eval("factory.parseDragonBonesData(skeletonJson); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
        runFrames(1);
        eval(purge);
        // The texture's script object, all that held it besides the cache, goes too.
        runFrames(1);
        se::ScriptEngine::getInstance()->garbageCollect();
        eval("var display = factory.buildArmatureDisplay('hero'); display.setPosition(240, 160); scene.addChild(display);");
        // "body" shows the page's white quarter 20 to the right of the armature.
        EXPECT_EQ(drawnPixel(260, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined; factory.clear();");
        runFrames(1);
    }
}

} // namespace
} // namespace qf::test
