// The factory's file forms: skeleton and atlas JSON read through the engine's files, atlas images
// found beside their atlas and loaded in the atlas's pixel format.

#include "skeletal/dragonbones_scene/DragonBonesSceneFixture.h"

#include "core/base/Director.h"
#include "core/files/ReplacedFiles.h"
#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "editor-support/dragonBones/QFArmatureDisplay.h"
#include "editor-support/dragonBones/QFFactory.h"
#include "editor-support/dragonBones/QFTextureData.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "renderer/Texture2D.h"
#include "scene/sprites/Sprite.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

namespace qf::test {
namespace {

class FactoryFilesTest : public DragonBonesSceneTest {
protected:
    // An armature built before its data was let go plays on; then it is disposed of and released.
    void expectPlaysOn(dragonBones::QFArmatureDisplay* shown)
    {
        ASSERT_NE(shown->getArmature(), nullptr);
        shown->getAnimation().play("move");
        step(0.5f);
        EXPECT_TRUE(shown->getAnimation().isPlaying());
        shown->dispose();
        shown->release();
    }
};

TEST_F(FactoryFilesTest, SkeletonFilesAreReadOncePerName)
{
    dragonBones::QFFactory factory;
    const std::string path = documents.path() + "skeleton.json";
    dragonBones::DragonBonesData* data = factory.parseDragonBonesData(path, std::string("T"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->name, "T");
    // Cached by name: the file is not needed again.
    std::remove(path.c_str());
    EXPECT_EQ(factory.parseDragonBonesData(path, std::string("T")), data);
    EXPECT_EQ(factory.parseDragonBonesData(path, std::string("U")), nullptr);
    EXPECT_EQ(factory.parseDragonBonesData(documents.path() + "missing.json", std::string()), nullptr);
}

TEST_F(FactoryFilesTest, AtlasImagesAreFoundBesideTheirAtlasInTheirFormat)
{
    ASSERT_EQ(mkdir((documents.path() + "sub").c_str(), 0755), 0);
    writePng("sub/page.png", 64, 64, 0xffffffff);
    writeText("sub/atlas.json", atlasJson("page.png", R"("format":3,)"));
    dragonBones::QFFactory factory;
    const Texture2D::PixelFormat before = Texture2D::getDefaultAlphaPixelFormat();
    auto* atlas = static_cast<dragonBones::QFTextureAtlasData*>(
        factory.parseTextureAtlasData(documents.path() + "sub/atlas.json", "T", 0.f));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->imagePath, documents.path() + "sub/page.png");
    ASSERT_NE(atlas->texture, nullptr);
    EXPECT_EQ(atlas->texture->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), before);
    // The same image again comes from the texture cache.
    auto* again = static_cast<dragonBones::QFTextureAtlasData*>(
        factory.parseTextureAtlasData(documents.path() + "sub/atlas.json", "T2", 0.f));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->texture, atlas->texture);
    // A missing image leaves the atlas without texture; its regions then draw nothing.
    writeText("sub/other.json", atlasJson("nope.png", ""));
    auto* missing = static_cast<dragonBones::QFTextureAtlasData*>(
        factory.parseTextureAtlasData(documents.path() + "sub/other.json", "M", 0.f));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->texture, nullptr);
    EXPECT_EQ(factory.getTextureDisplay("white", "M"), nullptr);
    EXPECT_EQ(factory.parseTextureAtlasData(documents.path() + "sub/none.json", "N", 0.f), nullptr);
}

// An update replaces the skeleton file and the page image of data and an atlas stored by name: the
// factory lets both go, so that the game's next parse of the files stores the new version, while an
// armature built before plays on with what it was built from.
TEST_F(FactoryFilesTest, DataAndAtlasesOfReplacedFilesAreReadAgain)
{
    dragonBones::QFFactory factory;
    const std::string skeleton = documents.path() + "skeleton.json";
    const std::string atlasFile = documents.path() + "atlas.json";
    ASSERT_NE(factory.parseDragonBonesData(skeleton, std::string("T")), nullptr);
    ASSERT_NE(factory.parseTextureAtlasData(atlasFile, "T", 0.f), nullptr);
    dragonBones::QFArmatureDisplay* shown = factory.buildArmatureDisplay("hero", "T");
    ASSERT_NE(shown, nullptr);
    shown->retain();

    const std::string rate = "\"frameRate\":10";
    std::string faster = skeletonJson();
    faster.replace(faster.find(rate), rate.size(), "\"frameRate\":30");
    writeText("skeleton.json", faster);
    writePng("page.png", 32, 32, 0xffffffff);
    notifyFilesReplaced({skeleton, documents.path() + "page.png"});
    EXPECT_EQ(factory.getDragonBonesData("T"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("T"), nullptr);

    dragonBones::DragonBonesData* data = factory.parseDragonBonesData(skeleton, std::string("T"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(factory.getDragonBonesData("T"), data);
    EXPECT_EQ(data->frameRate, 30u);
    ASSERT_NE(factory.parseTextureAtlasData(atlasFile, "T", 0.f), nullptr);
    const auto* pages = factory.getTextureAtlasData("T");
    ASSERT_TRUE(pages && pages->size() == 1);
    const auto* page = static_cast<dragonBones::QFTextureAtlasData*>(pages->front());
    ASSERT_NE(page->texture, nullptr);
    EXPECT_EQ(page->texture->getPixelsWide(), 32);

    // A notice of other files keeps what is stored.
    notifyFilesReplaced({documents.path() + "other.json"});
    EXPECT_EQ(factory.getDragonBonesData("T"), data);

    expectPlaysOn(shown);
}

// Text parsed from script names no file: before any notice of replaced files, a name keeps what was
// stored under it first; after one, the first text parsed under it that differs takes its place
// (the same text keeps it), for skeleton data and atlases alike, while armatures built before play on.
TEST_F(FactoryFilesTest, TextStoredBeforeAnUpdateGivesWayToDifferentTextAfterIt)
{
    dragonBones::QFFactory factory;
    std::string faster = skeletonJson();
    const std::string rate = "\"frameRate\":10";
    faster.replace(faster.find(rate), rate.size(), "\"frameRate\":30");
    const std::string atlas = atlasJson("page.png", "");
    std::string wider = atlas;
    const std::string region = "\"width\":32";
    wider.replace(wider.find(region), region.size(), "\"width\":48");
    const auto parse = [&factory](const std::string& text) {
        dragonBones::DragonBonesData* data = factory.parseDragonBonesData(text.c_str(), "T");
        if (data && data->isReleased()) {
            data->removeHold(); // handed out: the caller's, given back
        }
        return factory.getDragonBonesData("T");
    };
    // The width of the region "white" of the one page stored under the name.
    const auto parseAtlas = [this, &factory](const std::string& text) {
        dragonBones::TextureAtlasData* parsed =
            factory.parseTextureAtlasData(text, documents.path() + "page.png", "T", 0.f);
        if (parsed && parsed->isReleased()) {
            parsed->removeHold();
        }
        const auto* pages = factory.getTextureAtlasData("T");
        return pages && pages->size() == 1 ? static_cast<int>(pages->front()->getTexture("white")->region.width) : -1;
    };
    dragonBones::DragonBonesData* first = parse(skeletonJson());
    ASSERT_NE(first, nullptr);
    const int firstWidth = parseAtlas(atlas);
    dragonBones::QFArmatureDisplay* shown = factory.buildArmatureDisplay("hero", "T");
    ASSERT_NE(shown, nullptr);
    shown->retain();

    EXPECT_EQ(parse(faster), first) << "before any update the name keeps its first data";
    EXPECT_EQ(parseAtlas(wider), firstWidth);
    notifyFilesReplaced({documents.path() + "elsewhere.json"});
    EXPECT_EQ(parse(skeletonJson()), first) << "the same text keeps what is stored";
    EXPECT_EQ(parseAtlas(atlas), firstWidth);
    notifyFilesReplaced({documents.path() + "elsewhere.json"});
    dragonBones::DragonBonesData* second = parse(faster);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->frameRate, 30u);
    EXPECT_EQ(parseAtlas(wider), 48);
    EXPECT_EQ(parse(skeletonJson()), second) << "the new data is the name's until the next update";

    expectPlaysOn(shown);
}

// An update that changes an atlas alone, its text (a region moved or resized) or its picture, while
// the skeleton's text stays: the game parses both again (in either order) and what it builds then
// shows the new atlas, as when the skeleton changes too; what was built before plays on.
TEST_F(FactoryFilesTest, WhatIsBuiltAfterAnAtlasAloneChangedShowsTheNewAtlas)
{
    struct Change {
        const char* what;
        bool text;
        bool picture;
    };
    const Change changes[] = {{"its text", true, false}, {"its picture", false, true}, {"both", true, true}};
    for (const Change& change : changes) {
        for (const bool atlasFirst : {false, true}) {
            SCOPED_TRACE(std::string(change.what) + (atlasFirst ? ", the atlas parsed first" : ", the skeleton first"));
            writePng("page.png", 64, 64, 0xffffffff);
            notifyFilesReplaced({documents.path() + "page.png"}); // the picture of the case before goes
            dragonBones::QFFactory factory;
            std::string atlas = atlasJson("page.png", "");
            const auto parseBoth = [&] {
                const auto parseAtlas = [&] {
                    dragonBones::TextureAtlasData* parsed =
                        factory.parseTextureAtlasData(atlas, documents.path() + "page.png", "T", 0.f);
                    if (parsed && parsed->isReleased()) {
                        parsed->removeHold();
                    }
                };
                if (atlasFirst) {
                    parseAtlas();
                }
                dragonBones::DragonBonesData* data = factory.parseDragonBonesData(skeletonJson().c_str(), "T");
                if (data && data->isReleased()) {
                    data->removeHold();
                }
                if (!atlasFirst) {
                    parseAtlas();
                }
            };
            // What the slot "body" of a hero built now shows: its region's width and its picture's.
            const auto builtShows = [&factory](dragonBones::QFArmatureDisplay** kept = nullptr) {
                dragonBones::QFArmatureDisplay* shown = factory.buildArmatureDisplay("hero", "T");
                if (!shown) {
                    return std::make_pair(-1, -1);
                }
                shown->getArmature()->advanceTime(0.f);
                auto* sprite = static_cast<Node*>(shown->getArmature()->getSlot("body")->getRawDisplay());
                auto* texture = static_cast<Sprite*>(sprite)->getTexture();
                const auto seen = std::make_pair(static_cast<int>(sprite->getContentSize().width),
                                                 texture ? texture->getPixelsWide() : -1);
                if (kept) {
                    shown->retain();
                    *kept = shown;
                } else {
                    shown->dispose();
                }
                return seen;
            };
            parseBoth();
            dragonBones::QFArmatureDisplay* before = nullptr;
            ASSERT_EQ(builtShows(&before), std::make_pair(32, 64));

            const std::string region = "\"width\":32";
            if (change.text) {
                atlas.replace(atlas.find(region), region.size(), "\"width\":48");
            }
            if (change.picture) {
                writePng("page.png", 128, 128, 0xffffffff);
            }
            notifyFilesReplaced({documents.path() + (change.picture ? "page.png" : "elsewhere.json")});
            parseBoth();
            EXPECT_EQ(builtShows(), std::make_pair(change.text ? 48 : 32, change.picture ? 128 : 64));
            // Parsed again with the same texts, nothing changes.
            parseBoth();
            EXPECT_EQ(builtShows(), std::make_pair(change.text ? 48 : 32, change.picture ? 128 : 64));
            expectPlaysOn(before);
        }
    }
}

TEST_F(FactoryFilesTest, DisplaysWithoutArmatureAnswerSafely)
{
    dragonBones::QFArmatureDisplay* display = dragonBones::QFArmatureDisplay::create();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getArmature(), nullptr);
    EXPECT_EQ(display->getAnimationOrNull(), nullptr);
    // The animation of no armature starts nothing.
    EXPECT_EQ(display->getAnimation().play("anything"), nullptr);
    EXPECT_FALSE(display->getAnimation().isPlaying());
    display->dispose();
    EXPECT_TRUE(display->hasEvent("any"));
}

} // namespace
} // namespace qf::test
