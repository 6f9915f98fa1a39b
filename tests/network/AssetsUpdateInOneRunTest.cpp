// A game that updates without restarting: it keeps its manager, checks again (on resume, every few
// minutes) and sees each new version; and after each update the pictures, sprite frames and fonts it
// asks for are the new version's, as a fresh start would give them, while those in use stay valid.
#include "AssetsUpdateFiles.h"
#include "AssetsUpdateFixture.h"
#include "core/HeldReadFileUtils.h"
#include "core/base/AutoreleasePool.h"
#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/RefPtr.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "scene/label/FontAtlas.h"
#include "scene/label/FontAtlasCache.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"
#include "support/GLStateCacheReset.h"
#include "support/GlesContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using extension::AssetsManagerEx;

class AssetsUpdateInOneRunTest : public AssetsUpdateFixture {
protected:
    void SetUp() override
    {
        AssetsUpdateFixture::SetUp();
        ASSERT_TRUE(context.isValid()) << context.error();
        resetGLStateCacheForNewContext();
        Configuration::getInstance()->gatherGPUInfo(); // as a GL view does when the director gets it
    }

    void TearDown() override
    {
        inUse.clear();
        for (FontAtlas* atlas : labelsShown) {
            FontAtlasCache::releaseAtlas(atlas);
        }
        SpriteFrameCache::destroyInstance();
        FontAtlasCache::purgeCachedData();
        Director::getInstance()->getTextureCache()->removeAllTextures();
        AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
        AssetsUpdateFixture::TearDown();
    }

    GlesContext context;
    TempDir scratch;
    std::vector<RefPtr<Texture2D>> inUse; // pictures the game drew before, still on screen
    std::vector<FontAtlas*> labelsShown;  // the atlases of its labels, still on screen
};

TEST_F(AssetsUpdateInOneRunTest, AKeptManagerSeesEachVersionAndTheGameDrawsItsPictures)
{
    struct Version {
        const char* version;
        int size; // of the picture and of the frame; the sheet's texture is one more
        const char* font;
    };
    const Version versions[] = {
        {"2.0", 1, "DejaVuSans.ttf"}, {"3.0", 2, "DejaVuSansMono.ttf"}, {"4.0", 3, "DejaVuSerif.ttf"}};
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    TextureCache* textures = Director::getInstance()->getTextureCache();
    for (const Version& step : versions) {
        const std::string what = step.version;
        publish(step.version, {{"res/pic.png", pngBytes(scratch, step.size, step.size)},
                               {"res/sheet.png", pngBytes(scratch, step.size + 1, step.size + 1)},
                               {"res/sheet.plist", sheetPlist(step.size)},
                               {"res/font.ttf", readFile(kFonts + step.font)}});
        // The check asks the server each time; the version file's download reports its progress first.
        size_t mark = events.size();
        manager->checkUpdate();
        ASSERT_TRUE(waitForEvent(EventCode::NEWER_VERSION, mark)) << what;
        EXPECT_EQ(events[mark].code, EventCode::PROGRESS) << what;
        EXPECT_EQ(events[mark].assetId, AssetsManagerEx::VERSION_ID) << what;
        mark = events.size();
        manager->update();
        ASSERT_TRUE(waitForEvent(EventCode::UPDATE_DONE, mark)) << what;
        ASSERT_EQ(manager->getLocalManifest()->getVersion(), step.version);

        Texture2D* picture = textures->addImage("files/res/pic.png");
        ASSERT_NE(picture, nullptr) << what;
        EXPECT_EQ(picture->getPixelsWide(), step.size) << what;
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("files/res/sheet.plist");
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("f.png");
        ASSERT_NE(frame, nullptr) << what;
        EXPECT_EQ(frame->getRectInPixels().size.width, step.size) << what;
        EXPECT_EQ(frame->getTexture()->getPixelsWide(), step.size + 1) << what;
        FontAtlas* text = ttfAtlas("files/res/font.ttf", 20.0f);
        FontAtlas* original = ttfAtlas(kFonts + step.font, 20.0f);
        EXPECT_EQ(advanceOf(text, u'i'), advanceOf(original, u'i')) << what;
        FontAtlasCache::releaseAtlas(original);

        // The pictures drawn before stay what they were.
        for (size_t index = 0; index < inUse.size(); ++index) {
            EXPECT_EQ(inUse[index]->getPixelsWide(), versions[index].size) << what;
        }
        inUse.emplace_back(picture);
        labelsShown.push_back(text);
    }
}

// The game loads a picture in the background (addImageAsync) while an update replaces its file: the
// loading thread is held right after it read the old version, until the update is done.
class AssetsUpdateDuringALoadTest : public AssetsUpdateInOneRunTest {
protected:
    void SetUp() override
    {
        files = DiskFileUtils::install<HeldReadFileUtils>();
        AssetsUpdateInOneRunTest::SetUp();
    }

    void TearDown() override
    {
        files->letGo();
        AssetsUpdateInOneRunTest::TearDown();
        FileUtils::destroyInstance();
    }

    HeldReadFileUtils* files = nullptr;
};

TEST_F(AssetsUpdateDuringALoadTest, APictureLoadingWhenTheUpdateReplacesItIsTheNewVersion)
{
    AssetsManagerEx* manager = makeManager(installBuiltIn("1.0"));
    const auto updateTo = [&](const char* version, int size) {
        publish(version, {{"res/pic.png", pngBytes(scratch, size, size)}});
        return checkAndUpdate(manager);
    };
    ASSERT_TRUE(updateTo("2.0", 2));
    const std::string picture = FileUtils::getInstance()->fullPathForFilename("files/res/pic.png");
    ASSERT_FALSE(picture.empty());

    bool answered = false;
    Texture2D* answer = nullptr;
    files->holdAfterReading(picture);
    TextureCache* textures = Director::getInstance()->getTextureCache();
    textures->addImageAsync("files/res/pic.png", [&](Texture2D* texture) {
        answered = true;
        answer = texture;
    });
    ASSERT_TRUE(files->waitUntilHeld());
    ASSERT_TRUE(updateTo("3.0", 3));
    ASSERT_EQ(FileUtils::getInstance()->fullPathForFilename("files/res/pic.png"), picture) << "replaced in place";
    files->letGo();

    ASSERT_TRUE(pumpUntil([&answered] { return answered; }));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getPixelsWide(), 3);
    Texture2D* cached = textures->addImage("files/res/pic.png");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->getPixelsWide(), 3);
}

} // namespace
} // namespace qf::test
