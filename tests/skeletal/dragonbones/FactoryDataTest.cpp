// Data a factory disposes of while armatures built from it live: it leaves the factory at once and
// goes back to its pool only when the last armature that uses it is gone (an armature uses its
// skeleton data, which uses the atlases its displays were bound to).
#include "DragonBonesTestSupport.h"

#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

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

} // namespace
