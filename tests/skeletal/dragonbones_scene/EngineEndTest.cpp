// Armatures a game never disposed, at the engine's end: an armature holds its display until it is
// disposed, and nothing holds the armature, so whatever is still built when the script engine ends
// (in the scene, taken out of it, only in a script variable, on the world clock, nested in a slot) is
// disposed then, and the factory's data and the pools' idle objects are let go; with the pools at
// zero or not, after levels that built and disposed their own. Each slot sprite carries a counter
// child that goes with it.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "dragonBones/runtime/animation/WorldClock.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "editor-support/dragonBones/QFSlot.h"

#include <string>

namespace qf::test {
namespace {

// A child that counts the slot sprites still alive: it goes with the sprite it was added to.
class SpriteCounter : public Node {
public:
    static SpriteCounter* create()
    {
        auto* counter = new SpriteCounter();
        counter->autorelease();
        return counter;
    }
    ~SpriteCounter() override { --alive; }
    static int alive;

private:
    SpriteCounter() { ++alive; }
};

int SpriteCounter::alive = 0;

// Ends the script engine in the test itself: the fixture's own end then only ends the director.
class EngineEndTest : public DragonBonesSceneTest {
protected:
    void TearDown() override
    {
        BindingsTest::TearDown();
        dragonBones::BaseObject::setMaxCount(0, dragonBones::BaseObject::DefaultMaxCount);
    }

    // Counts every slot sprite of the armature and of the armatures nested in its slots.
    static void countSprites(dragonBones::Armature* armature)
    {
        for (dragonBones::Slot* slot : armature->getSlots()) {
            static_cast<Node*>(slot->getRawDisplay())->addChild(SpriteCounter::create());
            if (dragonBones::Armature* child = slot->getChildArmature()) {
                countSprites(child);
            }
        }
    }
    // The same for the armature of the display the script expression gives.
    void countSpritesOf(const std::string& display)
    {
        dragonBones::QFArmatureDisplay* native = nullptr;
        ASSERT_TRUE(seval_to_native_ptr(eval(display), &native));
        ASSERT_NE(native, nullptr);
        countSprites(native->getArmature());
    }
};

// Levels that build, play and dispose armatures, then a last one the game leaves as it is: every
// level's slot sprites go with its disposals, the last level's when the script engine ends.
TEST_F(EngineEndTest, ArmaturesNobodyDisposedAreFreedWhenTheScriptEngineEnds)
{
    for (const char* pools : {"", "dragonBones.BaseObject.setMaxCount(0, 0);"}) {
        SCOPED_TRACE(*pools ? "empty pools" : "default pools");
        eval(pools);
        eval("factory.parseDragonBonesData(skeletonJson); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');");
        constexpr int kLevels = 4;
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE(level);
            eval("var display = factory.buildArmatureDisplay('hero'); scene.addChild(display);"
                 "display.getAnimation().play('move');"
                 "var removed = factory.buildArmatureDisplay('hero'); scene.addChild(removed); removed.removeFromParent();"
                 "var kept = factory.buildArmatureDisplay('hero');"
                 "var clocked = factory.buildArmature('hero'); dragonBones.WorldClock.clock.add(clocked);"
                 "var nested = factory.buildArmatureDisplay('hero');"
                 "nested.armature().getSlot('body').setChildArmature(factory.buildArmature('inner'));"
                 "factory.buildArmatureDisplay('hero').dispose();");
            SpriteCounter::alive = 0;
            for (const char* built : {"display", "removed", "kept", "clocked.getDisplay()", "nested"}) {
                countSpritesOf(built);
            }
            // 5 slots and "inner" in one of them; "nested" has a second.
            ASSERT_EQ(SpriteCounter::alive, 4 * 6 + 7);
            step(0.1f);
            dragonBones::WorldClock::clock.advanceTime(0.1f);
            drawnPixel(0, 0);
            if (level + 1 == kLevels) {
                break;
            }
            eval("display.removeFromParent(); display.dispose(); removed.dispose(); kept.armature().dispose();"
                 "clocked.dispose(); nested.dispose();");
            drawnPixel(0, 0);
            EXPECT_EQ(SpriteCounter::alive, 0);
        }
        se::ScriptEngine::getInstance()->cleanup();
        EXPECT_EQ(SpriteCounter::alive, 0);
        EXPECT_EQ(dragonBones::QFFactory::getFactory()->getDragonBonesData("T"), nullptr);
        EXPECT_EQ(dragonBones::BaseObject::getPoolSize(dragonBones::QFSlot::getTypeIndex()), 0u);
        // A new start of the script engine (as a restart makes) for the next round.
        output([] {
            jsb_register_all_modules();
            se::ScriptEngine::getInstance()->start();
        });
        eval("var dir = '" + documents.path() + "';"
             "var skeletonJson = " + quoted(skeletonJson()) + "; var atlasJson = " + quoted(atlasJson("page.png", "")) + ";"
             "var factory = dragonBones.QFFactory.getFactory();");
        se::Value script;
        ASSERT_TRUE(native_ptr_to_seval(director->getRunningScene(), &script));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("scene", script);
    }
}

} // namespace
} // namespace qf::test
