// Armatures a game never disposed, at the engine's end: an armature holds its display until it is
// disposed, and nothing holds the armature, so whatever is still built when the script engine ends
// (in the scene, taken out of it, only in a script variable, on the world clock, nested in a slot,
// shown there or not) is disposed then, once, and the factory's data (and data it let go of that
// script still holds) and the pools' idle objects are let go; with the pools at zero, full or not,
// after levels that built and disposed their own. Each slot sprite carries a counter child that
// goes with it.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "dragonBones/runtime/animation/WorldClock.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "editor-support/dragonBones/QFSlot.h"
#include "editor-support/dragonBones/QFTextureData.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesPoolHook.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    void countSpritesOf(const std::string& display) { countSprites(armatureOf(display)); }
    static dragonBones::Armature* armatureOf(const std::string& display)
    {
        dragonBones::QFArmatureDisplay* native = nullptr;
        EXPECT_TRUE(seval_to_native_ptr(eval(display), &native));
        return native != nullptr ? native->getArmature() : nullptr;
    }

    // Starts the ended script engine again, as a restart does, with the fixture's globals.
    void startScriptEngineAgain()
    {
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
};

// Sees every object the runtime's pools take back (or delete), before the engine's pool hook does.
class PoolWatch {
public:
    explicit PoolWatch(const std::function<void(dragonBones::BaseObject*)>& observe)
    {
        dragonBones::BaseObject::setRecycleOrDeleteCallback([observe](dragonBones::BaseObject* object, int) {
            observe(object);
            jsb::dragonbones::unbindPooledObject(object);
        });
    }
    ~PoolWatch() { jsb::dragonbones::installPoolHook(); }
    PoolWatch(const PoolWatch&) = delete;
    PoolWatch& operator=(const PoolWatch&) = delete;
};

// Watches armatures go back to their pools: how often each goes, and how many go while a slot of an
// armature that still lives lists them (that slot would dispose of them again when it goes).
class ArmatureReturns {
public:
    explicit ArmatureReturns(const std::vector<dragonBones::Armature*>& topLevel) : _live(topLevel.begin(), topLevel.end())
    {
    }

    std::map<const dragonBones::Armature*, int> times;
    int stillListed = 0;

private:
    void seen(dragonBones::Armature* armature)
    {
        ++times[armature];
        // An armature being cleared has let go of its slots already.
        for (const dragonBones::Armature* top : _live) {
            for (const dragonBones::Slot* slot : top->getSlots()) {
                for (const auto& entry : slot->getDisplayList()) {
                    stillListed += entry.first == armature ? 1 : 0;
                }
            }
        }
        _live.erase(armature);
    }

    std::set<dragonBones::Armature*> _live;
    PoolWatch _watch{[this](dragonBones::BaseObject* object) {
        if (object->getClassTypeIndex() == dragonBones::Armature::getTypeIndex()) {
            seen(static_cast<dragonBones::Armature*>(object));
        }
    }};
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
        startScriptEngineAgain();
    }
}

// Armature "mecha": effect armatures in slots that do not show them, as effect slots are exported
// (display index -1), one the data shows first and script switches away from ("weapon", its image
// second), one shown ("shown"), and "spare", into which script sets an effect armature built before
// the mecha and then switches away from it.
std::string mechaJson()
{
    return R"({"name":"T","version":"4.5","frameRate":10,"armature":[
{"name":"mecha","bone":[{"name":"root"}],
 "slot":[{"name":"effects_1","parent":"root","displayIndex":-1},{"name":"effects_2","parent":"root","displayIndex":-1},
  {"name":"weapon","parent":"root"},{"name":"shown","parent":"root"},{"name":"spare","parent":"root"}],
 "skin":[{"slot":[{"name":"effects_1","display":[{"type":"armature","name":"effect"}]},
  {"name":"effects_2","display":[{"type":"armature","name":"effect"}]},
  {"name":"weapon","display":[{"type":"armature","name":"effect"},{"name":"white"}]},
  {"name":"shown","display":[{"type":"armature","name":"effect"}]},
  {"name":"spare","display":[{"name":"small"},{"name":"white"}]}]}]},
{"name":"effect","bone":[{"name":"r"}],"slot":[{"name":"i","parent":"r"}],
 "skin":[{"slot":[{"name":"i","display":[{"name":"small"}]}]}],"animation":[{"name":"burst","duration":5,"playTimes":0}]}]})";
}

// At the engine's end (and the restart after it, the game going on) every armature goes back to its
// pool once, a nested one by the slot that holds it, never while that slot still lists it: whatever
// the pools hold and whatever order the displays are walked in.
TEST_F(EngineEndTest, ArmaturesASlotHoldsWithoutShowingThemGoOnceWithTheirSlot)
{
    enum Pools { Default, Zero, Full };
    for (Pools pools : {Default, Zero, Full}) {
        SCOPED_TRACE(pools == Default ? "default pools" : pools == Zero ? "pools at zero" : "full pools");
        eval("factory.parseDragonBonesData(" + quoted(mechaJson()) + "); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var mechas = [];"
             "for (var i = 0; i < 6; ++i) {"
             "  var early = factory.buildArmature('effect');"
             "  var mecha = factory.buildArmatureDisplay('mecha'); mechas.push(mecha);"
             "  if (i % 3 === 0) scene.addChild(mecha);"
             "  if (i % 3 === 1) { scene.addChild(mecha); mecha.removeFromParent(); }"
             "  var armature = mecha.armature();"
             "  armature.getSlot('weapon').setDisplayIndex(1);"
             "  armature.getSlot('spare').setChildArmature(early); armature.getSlot('spare').setDisplayIndex(1);"
             "}");
        if (pools == Zero) {
            dragonBones::BaseObject::setMaxCount(0, 0);
        } else if (pools == Full) {
            eval("for (var i = 0; i < 3; ++i) factory.buildArmatureDisplay('mecha').dispose();");
            const std::size_t armatures = dragonBones::Armature::getTypeIndex();
            dragonBones::BaseObject::setMaxCount(armatures, dragonBones::BaseObject::getPoolSize(armatures));
        }
        step(0.1f);
        drawnPixel(0, 0);
        std::vector<dragonBones::Armature*> mechas;
        std::size_t nested = 0;
        for (int i = 0; i < 6; ++i) {
            mechas.push_back(armatureOf("mechas[" + std::to_string(i) + "]"));
            ASSERT_NE(mechas.back(), nullptr);
            for (const dragonBones::Slot* slot : mechas.back()->getSlots()) {
                nested += slot->getDisplayList().front().second == dragonBones::DisplayType::Armature ? 1 : 0;
            }
        }
        ASSERT_EQ(nested, 6u * 5);
        {
            ArmatureReturns returns(mechas);
            se::ScriptEngine::getInstance()->cleanup();
            EXPECT_EQ(returns.stillListed, 0);
            EXPECT_EQ(returns.times.size(), 6u * 6);
            for (const auto& entry : returns.times) {
                EXPECT_EQ(entry.second, 1);
            }
        }
        dragonBones::BaseObject::setMaxCount(0, dragonBones::BaseObject::DefaultMaxCount);
        startScriptEngineAgain();
        // The game goes on.
        eval("factory.parseDragonBonesData(" + quoted(mechaJson()) + "); factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
             "var again = factory.buildArmatureDisplay('mecha'); scene.addChild(again);"
             "again.armature().getSlot('weapon').setDisplayIndex(1);");
        step(0.1f);
        drawnPixel(0, 0);
        eval("again.removeFromParent(); again.dispose(); factory.clear();");
    }
}

// Skeleton data and an atlas the factory let go of without disposing them, which script still holds
// and an armature still uses when the script engine ends, go then too.
TEST_F(EngineEndTest, DataLetGoWithoutDisposalIsFreedWhenTheScriptEngineEnds)
{
    eval("var data = factory.parseDragonBonesData(skeletonJson);"
         "var atlas = factory.parseTextureAtlasData(atlasJson, dir + 'page.png');"
         "var display = factory.buildArmatureDisplay('hero'); scene.addChild(display); factory.clear(false);");
    std::map<std::size_t, int> freed;
    {
        PoolWatch watch([&freed](dragonBones::BaseObject* object) { ++freed[object->getClassTypeIndex()]; });
        se::ScriptEngine::getInstance()->cleanup();
    }
    EXPECT_EQ(freed[dragonBones::DragonBonesData::getTypeIndex()], 1);
    EXPECT_EQ(freed[dragonBones::QFTextureAtlasData::getTypeIndex()], 1);
    startScriptEngineAgain();
}

} // namespace
} // namespace qf::test
