// Skeleton data and atlases the factory lets go of without disposing them (clear(false),
// removeDragonBonesData and removeTextureAtlasData with false or null, as a level change may) are
// freed once nothing uses them: no armature built from them and no script object standing for them.
// While script keeps their script objects, or an armature still plays from them, they stay whole
// and bound; a factory that takes them back keeps them, script object and all. Data parsed again
// under a name in use (the factory keeps what it has) is its script object's alike. Freed data goes back
// to the runtime's pools, which the tests count. The JIT stays on; collections are forced, and CTest
// runs this suite with the collector running every few allocations.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"
#include "support/TrackedOwners.h"

#include "dragonBones/runtime/model/DragonBonesData.h"
#include "editor-support/dragonBones/QFTextureData.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace qf::test {
namespace {

constexpr uint32_t kWhite = 0xffffffff;

// Every way of letting go of "T" without disposing it.
const char* const kLettingGo[] = {
    "factory.clear(false)",
    "factory.clear(null)",
    "factory.removeDragonBonesData('T', false); factory.removeTextureAtlasData('T', false)",
    "factory.removeDragonBonesData('T', null); factory.removeTextureAtlasData('T', null)",
};

class ReleasedDataUnderCollections : public DragonBonesSceneTest {
protected:
    void SetUp() override
    {
        DragonBonesSceneTest::SetUp();
        eval(kTrackedOwnersScript);
        eval(R"JS(
            var data, atlas;
            // Parses "T" into the globals data and atlas; with an armature, also builds "hero",
            // playing "move" in the scene, as the global display.
            function load(withArmature) {
                data = factory.parseDragonBonesData(skeletonJson);
                atlas = factory.parseTextureAtlasData(atlasJson, dir + 'page.png');
                if (withArmature) {
                    display = factory.buildArmatureDisplay('hero');
                    display.setPosition(240, 160);
                    scene.addChild(display);
                    display.getAnimation().play('move');
                }
            }
        )JS");
    }

    // Skeleton data and atlases idle in their pools.
    static std::pair<std::size_t, std::size_t> pooled()
    {
        return {dragonBones::BaseObject::getPoolSize(dragonBones::DragonBonesData::getTypeIndex()),
                dragonBones::BaseObject::getPoolSize(dragonBones::QFTextureAtlasData::getTypeIndex())};
    }
    static std::pair<std::size_t, std::size_t> onePooledMore(std::pair<std::size_t, std::size_t> before)
    {
        return {before.first + 1, before.second + 1};
    }

    // Collections, each from another depth of the script stack, each followed by a frame, until
    // done() or the rounds are over.
    template <typename Done>
    void collectUntil(Done&& done, int rounds = 20)
    {
        for (int round = 0; round < rounds && !done(); ++round) {
            eval("collectFrom(" + std::to_string(round * 7 % 40) + ");");
            collectGarbage();
            runFrames(1);
        }
    }
    // Enough collections to free anything unreachable.
    void collectSome()
    {
        collectUntil([] { return false; }, 6);
    }

    // The native skeleton data or atlas of what script code answers.
    static dragonBones::SharedData* parsedBy(const std::string& code, bool isAtlas)
    {
        const se::Value value = eval(code);
        void* native = value.isObject() ? native_conversion::boundNativePointerOf(value.toObject()) : nullptr;
        if (isAtlas) {
            return static_cast<dragonBones::TextureAtlasData*>(native);
        }
        return static_cast<dragonBones::DragonBonesData*>(native);
    }

    // Whether the global's script object still stands for its native object.
    static bool bound(const std::string& what)
    {
        const std::string text = printed("var answer = " + what + ";");
        return !contains(text, "Invalid Native Object") && json("answer") != "null" && json("answer") != "undefined";
    }
};

// A level whose data script dropped: freed at the next collections, round after round.
TEST_F(ReleasedDataUnderCollections, DataNothingUsesAnyMoreIsFreed)
{
    for (const char* letGo : kLettingGo) {
        SCOPED_TRACE(letGo);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // An armature built, played and disposed first, as a level does.
            eval("load(true);");
            step(0.2f);
            eval("display.removeFromParent(); display.dispose(); display = undefined;");
            const auto before = pooled();
            // No completion value: one left where the collector looks would keep the data.
            eval(std::string(letGo) + "; data = atlas = undefined; undefined;");
            collectUntil([&] { return pooled() == onePooledMore(before); });
            EXPECT_EQ(pooled(), onePooledMore(before));
        }
    }
}

// What script keeps stays whole and bound, however often the collector runs, and goes once script
// drops it.
TEST_F(ReleasedDataUnderCollections, DataScriptKeepsStaysUntilScriptDropsIt)
{
    for (const char* letGo : kLettingGo) {
        SCOPED_TRACE(letGo);
        eval("load(false);");
        const auto before = pooled();
        eval(letGo);
        collectSome();
        EXPECT_EQ(pooled(), before);
        EXPECT_EQ(json("[data.name, data.armatureNames, data.getArmature('hero').name, atlas.getTexture('white') !== null]"),
                  R"(["T",["hero","inner"],"hero",true])");
        // A factory built from it still draws it.
        eval("var other = new dragonBones.QFFactory(); other.addDragonBonesData(data); other.addTextureAtlasData(atlas);"
             "display = other.buildArmatureDisplay('hero'); display.setPosition(240, 160); scene.addChild(display);");
        EXPECT_EQ(drawnPixel(260, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined; other.clear(false); other = undefined;");
        collectSome();
        EXPECT_EQ(pooled(), before);
        EXPECT_TRUE(bound("data.name"));
        EXPECT_TRUE(bound("atlas.getTexture('white')"));
        eval("data = atlas = undefined; undefined;");
        collectUntil([&] { return pooled() == onePooledMore(before); });
        EXPECT_EQ(pooled(), onePooledMore(before));
    }
}

// An armature that still plays from the data keeps it, whatever script dropped; its disposal frees it.
TEST_F(ReleasedDataUnderCollections, AnArmatureStillPlayingKeepsItsData)
{
    for (const char* letGo : kLettingGo) {
        SCOPED_TRACE(letGo);
        eval("load(true);");
        step(0.2f);
        const auto before = pooled();
        eval(std::string(letGo) + "; data = atlas = undefined; undefined;");
        collectSome();
        EXPECT_EQ(pooled(), before);
        // The frames went on: "body" has moved on to the right, and the mesh 60 to the left of the
        // armature is still drawn from the atlas.
        EXPECT_EQ(json("display.armature().getBone('body').global.x > 20"), "true");
        EXPECT_EQ(drawnPixel(180, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined;");
        collectUntil([&] { return pooled() == onePooledMore(before); });
        EXPECT_EQ(pooled(), onePooledMore(before));
    }
}

// Data a factory takes back is the factory's again, with the same script object, whatever script
// drops; disposing it then frees it at once.
TEST_F(ReleasedDataUnderCollections, DataAFactoryTakesBackStaysWithItsScriptObject)
{
    for (const char* letGo : kLettingGo) {
        SCOPED_TRACE(letGo);
        eval("load(false); data.tag = 'mine';");
        const auto before = pooled();
        eval(letGo);
        collectSome();
        eval("factory.addDragonBonesData(data); factory.addTextureAtlasData(atlas); data = atlas = undefined; undefined;");
        collectSome();
        EXPECT_EQ(pooled(), before);
        EXPECT_EQ(json("factory.getDragonBonesData('T').tag"), R"("mine")");
        eval("display = factory.buildArmatureDisplay('hero'); display.setPosition(240, 160); scene.addChild(display);");
        EXPECT_EQ(drawnPixel(260, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined; factory.clear();");
        EXPECT_EQ(pooled(), onePooledMore(before));
    }
}

// A game that parses its data at each level's start, the data already in the factory: each parse
// gives new data the factory does not keep, freed once script drops it, while what the factory holds
// stays and draws; new data script keeps, or hands to another factory, stays.
struct Reparse {
    const char* parse;
    bool isAtlas;
    const char* read;
    const char* expected;
    const char* handOn;
};

bool allPooled(const std::set<dragonBones::SharedData*>& objects)
{
    return std::all_of(objects.begin(), objects.end(), [](const dragonBones::SharedData* object) { return object->isInPool(); });
}

TEST_F(ReleasedDataUnderCollections, DataParsedAgainUnderANameInUseIsFreedOnceScriptDropsIt)
{
    const Reparse reparses[] = {
        {"factory.parseDragonBonesData(skeletonJson)", false, "again.armatureNames", R"(["hero","inner"])",
         "other.addDragonBonesData(again, 'U')"},
        {"factory.parseDragonBonesData(skeletonJson, 'T')", false, "again.armatureNames", R"(["hero","inner"])",
         "other.addDragonBonesData(again, 'U')"},
        {"factory.parseTextureAtlasData(atlasJson, dir + 'page.png')", true, "again.getTexture('white') !== null", "true",
         "other.addTextureAtlasData(again, 'U')"},
        {"factory.parseTextureAtlasData(atlasJson, dir + 'page.png', 'T')", true, "again.getTexture('small') !== null",
         "true", "other.addTextureAtlasData(again, 'U')"},
    };
    for (const Reparse& reparse : reparses) {
        SCOPED_TRACE(reparse.parse);
        eval("load(false);");
        std::set<dragonBones::SharedData*> parsedAgain;
        for (int level = 0; level < 10; ++level) {
            parsedAgain.insert(parsedBy(reparse.parse, reparse.isAtlas));
        }
        ASSERT_EQ(parsedAgain.count(nullptr), 0u);
        collectUntil([&] { return allPooled(parsedAgain); });
        EXPECT_TRUE(allPooled(parsedAgain));
        // What the factory holds is untouched and still builds and draws.
        EXPECT_EQ(json("[factory.getDragonBonesData('T') === data, data.name]"), R"([true,"T"])");
        eval("display = factory.buildArmatureDisplay('hero'); display.setPosition(240, 160); scene.addChild(display);");
        EXPECT_EQ(drawnPixel(260, 160), kWhite);
        eval("display.removeFromParent(); display.dispose(); display = undefined;");
        // Kept by script, then by another factory.
        dragonBones::SharedData* kept = parsedBy(std::string("var again = ") + reparse.parse + "; again", reparse.isAtlas);
        ASSERT_NE(kept, nullptr);
        eval("var other = new dragonBones.QFFactory();");
        collectSome();
        EXPECT_FALSE(kept->isInPool());
        EXPECT_EQ(json(reparse.read), reparse.expected);
        eval(std::string(reparse.handOn) + "; again = undefined; undefined;");
        collectSome();
        EXPECT_FALSE(kept->isInPool());
        eval("other.clear(); other = undefined; factory.clear(); data = atlas = undefined;");
        EXPECT_TRUE(kept->isInPool());
    }
}

} // namespace
} // namespace qf::test
