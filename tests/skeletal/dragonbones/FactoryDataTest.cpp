// Data a factory disposes of while armatures built from it live: it leaves the factory at once and
// goes back to its pool only when the last armature that uses it is gone (an armature uses its
// skeleton data, which uses the atlases its displays were bound to). Data every factory let go of
// without disposing it goes back as soon as nothing uses or holds it. Data a factory parses but does
// not store is the caller's.
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using dbtest::skeleton;

const char* const kAtlas = R"({"name":"T","imagePath":"t.png","SubTexture":[{"name":"img","x":0,"y":0,"width":8,"height":8}]})";

std::string animatedSkeleton()
{
    return skeleton(R"("bone":[{"name":"b"}],"slot":[{"name":"s","parent":"b"}],"skin":[{"slot":[{"name":"s","display":[{"name":"img"}]}]}],
        "animation":[{"name":"move","duration":10,"bone":[{"name":"b","frame":[{"duration":10,"tweenEasing":0,"transform":{}},{"duration":0,"transform":{"x":100}}]}]}])");
}

struct Removal {
    const char* what;
    void (*remove)(dragonBones::BaseFactory&);
    bool dataPooledWithArmature, atlasPooledWithArmature;
};

TEST(DragonBonesFactoryData, DisposedDataWaitsForTheArmaturesThatUseIt)
{
    const Removal removals[] = {
        {"clear", [](dragonBones::BaseFactory& f) { f.clear(); }, true, true},
        {"remove the skeleton", [](dragonBones::BaseFactory& f) { f.removeDragonBonesData("T"); }, true, false},
        {"remove the atlas", [](dragonBones::BaseFactory& f) { f.removeTextureAtlasData("T"); }, false, false},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.what);
        dragonBones::HeadlessFactory factory;
        dragonBones::TextureAtlasData* atlas = factory.parseTextureAtlasData(kAtlas, nullptr, "T");
        dragonBones::DragonBonesData* data = factory.parseDragonBonesData(animatedSkeleton().c_str(), "T");
        ASSERT_NE(data, nullptr);
        dragonBones::Armature* armature = factory.buildArmature("a", "T");
        ASSERT_NE(armature, nullptr);
        armature->getAnimation()->play("move");
        removal.remove(factory);
        EXPECT_FALSE(data->isInPool());
        EXPECT_FALSE(atlas->isInPool());
        armature->advanceTime(0.5f);
        EXPECT_NEAR(armature->getBone("b")->global.x, 50, 1e-3);
        EXPECT_EQ(armature->getSlot("s")->getCurrentDisplayData()->texture, atlas->getTexture("img"));
        armature->dispose();
        EXPECT_EQ(data->isInPool(), removal.dataPooledWithArmature);
        EXPECT_EQ(atlas->isInPool(), removal.atlasPooledWithArmature);
        factory.clear();
        EXPECT_TRUE(data->isInPool());
        EXPECT_TRUE(atlas->isInPool());
    }
}

TEST(DragonBonesFactoryData, DataAddedBackAfterItsDisposalStays)
{
    dragonBones::HeadlessFactory factory;
    dragonBones::DragonBonesData* data = factory.parseDragonBonesData(animatedSkeleton().c_str(), "T");
    ASSERT_NE(data, nullptr);
    dragonBones::Armature* armature = factory.buildArmature("a", "T");
    factory.clear();
    factory.addDragonBonesData(data, "U");
    armature->dispose();
    EXPECT_FALSE(data->isInPool());
    EXPECT_EQ(data->getUserCount(), 0u);
    dragonBones::Armature* again = factory.buildArmature("a", "U");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(data->getUserCount(), 1u);
    again->dispose();
}

// What may keep data a factory let go of without disposing it, and what then lets go of it.
struct Keeper {
    const char* what;
    bool keeps;
    std::function<void(dragonBones::HeadlessFactory&, dragonBones::SharedData&, dragonBones::SharedData&)> keep;
    std::function<void(dragonBones::SharedData&, dragonBones::SharedData&)> letGo;
};

using Told = std::vector<std::pair<dragonBones::SharedData*, bool>>;

TEST(DragonBonesFactoryData, DataLetGoWithoutDisposalGoesOnceNothingUsesOrHoldsIt)
{
    const std::pair<const char*, void (*)(dragonBones::BaseFactory&)> releases[] = {
        {"clear", [](dragonBones::BaseFactory& f) { f.clear(false); }},
        {"remove", [](dragonBones::BaseFactory& f) { f.removeDragonBonesData("T", false); f.removeTextureAtlasData("T", false); }},
    };
    dragonBones::Armature* armature = nullptr;
    const Keeper keepers[] = {
        {"nothing", false, [](auto&, auto&, auto&) {}, [](auto&, auto&) {}},
        {"an armature", true,
         [&armature](dragonBones::HeadlessFactory& f, auto&, auto&) { armature = f.buildArmature("a", "T"); },
         [&armature](auto&, auto&) { armature->dispose(); }},
        {"holds", true,
         [](auto&, dragonBones::SharedData& data, dragonBones::SharedData& atlas) {
             data.addHold();
             atlas.addHold();
         },
         [](dragonBones::SharedData& data, dragonBones::SharedData& atlas) {
             data.removeHold();
             atlas.removeHold();
         }},
    };
    Told told;
    dragonBones::SharedData::setReleaseCallback(
        [&told](dragonBones::SharedData* object, bool released) { told.emplace_back(object, released); });
    for (const auto& [how, release] : releases) {
        for (const Keeper& keeper : keepers) {
            SCOPED_TRACE(std::string(how) + ", kept by " + keeper.what);
            dragonBones::HeadlessFactory factory;
            dragonBones::TextureAtlasData* atlas = factory.parseTextureAtlasData(kAtlas, nullptr, "T");
            dragonBones::DragonBonesData* data = factory.parseDragonBonesData(animatedSkeleton().c_str(), "T");
            ASSERT_NE(data, nullptr);
            keeper.keep(factory, *data, *atlas);
            told.clear();
            release(factory);
            EXPECT_EQ(told, (Told{{data, true}, {atlas, true}}));
            EXPECT_EQ(data->isInPool(), !keeper.keeps);
            EXPECT_EQ(atlas->isInPool(), !keeper.keeps);
            keeper.letGo(*data, *atlas);
            EXPECT_TRUE(data->isInPool());
            EXPECT_TRUE(atlas->isInPool());
            if (!keeper.keeps) {
                continue;
            }
            // Taken back by a factory, it stays whatever lets go of it; a hold does not keep data
            // that factory disposes of.
            atlas = factory.parseTextureAtlasData(kAtlas, nullptr, "T");
            data = factory.parseDragonBonesData(animatedSkeleton().c_str(), "T");
            keeper.keep(factory, *data, *atlas);
            release(factory);
            told.clear();
            dragonBones::HeadlessFactory other;
            other.addDragonBonesData(data, "T");
            other.addTextureAtlasData(atlas, "T");
            EXPECT_EQ(told, (Told{{data, false}, {atlas, false}}));
            keeper.letGo(*data, *atlas);
            EXPECT_FALSE(data->isInPool());
            EXPECT_FALSE(atlas->isInPool());
            data->addHold();
            atlas->addHold();
            other.clear();
            EXPECT_TRUE(data->isInPool());
            EXPECT_TRUE(atlas->isInPool());
        }
    }
    dragonBones::SharedData::setReleaseCallback(nullptr);
}

// A level that parses its data again at its start, the data already in the factory: the new data is
// handed to the caller, not kept by the factory, and goes when the caller lets go of it. An atlas
// page of another image under the same name is a page more.
struct Reparse {
    const char* what;
    std::function<dragonBones::SharedData*(dragonBones::BaseFactory&)> parse;
    bool stored;
};

TEST(DragonBonesFactoryData, DataParsedAgainUnderANameInUseBelongsToTheCaller)
{
    const std::string otherPage = std::string(kAtlas).replace(std::string(kAtlas).find("t.png"), 5, "u.png");
    const Reparse reparses[] = {
        {"data under its own name", [](auto& f) { return f.parseDragonBonesData(animatedSkeleton().c_str()); }, false},
        {"data under the name given", [](auto& f) { return f.parseDragonBonesData(animatedSkeleton().c_str(), "T"); }, false},
        {"atlas under its own name", [](auto& f) { return f.parseTextureAtlasData(kAtlas, nullptr); }, false},
        {"atlas under the name given", [](auto& f) { return f.parseTextureAtlasData(kAtlas, nullptr, "T"); }, false},
        {"another page", [&otherPage](auto& f) { return f.parseTextureAtlasData(otherPage.c_str(), nullptr, "T"); }, true},
    };
    for (const Reparse& reparse : reparses) {
        SCOPED_TRACE(reparse.what);
        dragonBones::HeadlessFactory factory;
        dragonBones::TextureAtlasData* atlas = factory.parseTextureAtlasData(kAtlas, nullptr, "T");
        dragonBones::DragonBonesData* data = factory.parseDragonBonesData(animatedSkeleton().c_str(), "T");
        ASSERT_NE(data, nullptr);
        dragonBones::SharedData* again = reparse.parse(factory);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->isReleased(), !reparse.stored);
        EXPECT_EQ(factory.getDragonBonesData("T"), data);
        EXPECT_EQ(factory.getTextureAtlasData("T")->size(), reparse.stored ? 2u : 1u);
        EXPECT_EQ(factory.getTextureAtlasData("T")->front(), atlas);
        if (!reparse.stored) {
            again->removeHold();
            EXPECT_TRUE(again->isInPool());
        }
        EXPECT_FALSE(data->isInPool());
        EXPECT_FALSE(atlas->isInPool());
        if (reparse.stored) {
            continue;
        }
        // Handed on to another factory, it is that factory's.
        again = reparse.parse(factory);
        dragonBones::HeadlessFactory other;
        if (auto* parsedData = dynamic_cast<dragonBones::DragonBonesData*>(again)) {
            other.addDragonBonesData(parsedData, "U");
        } else {
            other.addTextureAtlasData(static_cast<dragonBones::TextureAtlasData*>(again), "U");
        }
        again->removeHold();
        EXPECT_FALSE(again->isInPool());
        other.clear();
        EXPECT_TRUE(again->isInPool());
    }
}

} // namespace
