/*
 * Checks how SpriteFrameCache keeps track of sheets: which texture a sheet leads to, when it
 * counts as loaded, and what loading again, removing, reloading and purging do to its frames and
 * to that mark. The tests write pictures and sheets into a temporary folder on the search path and
 * load them by short names. Their sheets come from twoFrames, so what varies is file names,
 * metadata and the order of calls. Two rules run through them: loading adds only frames whose
 * names are absent, and a sheet marked as loaded is skipped.
 */
#include "SceneFixture.h"
#include "SheetWriter.h"

#include "core/files/FileUtils.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <cstdio>
#include <string>

namespace qf::test {
namespace {

using namespace plist;

// One row, red on the left and green on the right, matching the two frames below.
const std::vector<uint8_t> kTwoTexels = texels({kRed, kGreen});

// Frames "left.png" and "right.png" of a 2 × 1 texture, in format 1.
std::string twoFrames(const std::string& metadata = "")
{
    // The metadata text is passed on as it stands, a key element followed by its value. When it is
    // empty, the sheet doesn't name a texture, and the cache has to derive one from the sheet's
    // own name.
    return sheet(1,
                 dict("left.png", string("frame", "{{0,0},{1,1}}") + string("offset", "{0,0}") +
                                      string("sourceSize", "{1,1}")) +
                     dict("right.png", string("frame", "{{1,0},{1,1}}") + string("offset", "{0,0}") +
                                           string("sourceSize", "{1,1}")),
                 metadata);
}

class SpriteSheetLoadingTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        SceneDrawTest::SetUp();
        // Lets sheets be loaded as "hero.plist". The texture cache files the picture under its
        // full path all the same, which is why cachedTexture puts the folder in front.
        FileUtils::getInstance()->addSearchPath(folder.path());
    }

    void TearDown() override
    {
        SceneDrawTest::TearDown();
        // Drops the search path with the instance, so the next test doesn't find files in this
        // folder.
        FileUtils::destroyInstance();
    }

    SpriteFrameCache* cache() const { return SpriteFrameCache::getInstance(); }

    // The texture the frame was cut from, and the one cached for the file.
    Texture2D* textureOf(const std::string& frameName) const
    {
        // A missing frame gives null, so a test can check for the frame and its texture with one
        // assertion.
        SpriteFrame* frame = cache()->getSpriteFrameByName(frameName);
        return frame ? frame->getTexture() : nullptr;
    }
    Texture2D* cachedTexture(const std::string& file) const
    {
        return director->getTextureCache()->getTextureForKey(folder.path() + file);
    }

    TempDir folder;
};

TEST_F(SpriteSheetLoadingTest, TheTextureIsNamedAfterTheSheetOrItsMetadata)
{
    // A sheet name, extra metadata, and the picture the cache should pick, all relative to the
    // folder.
    struct NamingCase {
        const char* sheetName;
        const char* metadata;
        const char* textureName;
    };
    // The last extension of the file name gives way to ".png", so "a.b.plist" becomes "a.b.png". A
    // dot in a directory name doesn't count, so "v1.0/noextension" just gets ".png" appended. A
    // textureFileName is taken relative to the sheet's directory, which turns "tex.png" into
    // "ui/tex.png".
    const NamingCase cases[] = {
        {"hero.plist", "", "hero.png"},
        {"dir/a.b.plist", "", "dir/a.b.png"},
        {"ui/hero2.plist", "<key>textureFileName</key><string>tex.png</string>", "ui/tex.png"},
        {"v1.0/noextension", "", "v1.0/noextension.png"},
    };
    for (const NamingCase& naming : cases) {
        SCOPED_TRACE(naming.sheetName);
        // All rounds use the same frame names. A "left.png" kept from the round before would still
        // point to that round's texture.
        cache()->removeSpriteFrames();
        ASSERT_TRUE(writePng(folder, naming.textureName, 2, 1, kTwoTexels));
        folder.write(naming.sheetName, twoFrames(naming.metadata));
        cache()->addSpriteFramesWithFile(naming.sheetName);
        ASSERT_NE(textureOf("left.png"), nullptr);
        EXPECT_EQ(textureOf("left.png"), cachedTexture(naming.textureName));
        EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded(naming.sheetName));
    }
}

TEST_F(SpriteSheetLoadingTest, ASheetIsLoadedOnceUntilFramesAreRemoved)
{
    ASSERT_TRUE(writePng(folder, "hero.png", 2, 1, kTwoTexels));
    folder.write("hero.plist", twoFrames());
    cache()->addSpriteFramesWithFile("hero.plist");
    SpriteFrame* left = cache()->getSpriteFrameByName("left.png");
    ASSERT_NE(left, nullptr);

    // A frame of the same name is not replaced by a sheet, only by addSpriteFrame.
    SpriteFrame* mine = SpriteFrame::createWithTexture(left->getTexture(), Rect(0, 0, 1, 1));
    // Puts a frame of the test's own in place of the sheet's, so the pointer tells later whether a
    // load has replaced it.
    cache()->addSpriteFrame(mine, "right.png");
    cache()->addSpriteFramesWithFile("hero.plist");
    EXPECT_EQ(cache()->getSpriteFrameByName("right.png"), mine) << "loaded already";

    // Removing by name takes the loaded mark off even when no such frame exists. The mark has to
    // go, or the load below would be skipped and "left.png" would not come back.
    cache()->removeSpriteFrameByName("not-there");
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("hero.plist"));
    cache()->removeSpriteFrameByName("left.png");
    cache()->addSpriteFramesWithFile("hero.plist");
    EXPECT_NE(cache()->getSpriteFrameByName("left.png"), nullptr) << "the missing frame is added";
    EXPECT_EQ(cache()->getSpriteFrameByName("right.png"), mine) << "the present one is kept";
}

TEST_F(SpriteSheetLoadingTest, ASheetWhoseTextureDoesNotLoadIsNotMarkedLoaded)
{
    folder.write("late.plist", twoFrames());
    cache()->addSpriteFramesWithFile("late.plist");
    EXPECT_EQ(cache()->getSpriteFrameByName("left.png"), nullptr);
    // If the failed load set the mark, the retry below would be taken for a repeat and skipped.
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("late.plist"));

    // Once the picture is there, loading again works.
    ASSERT_TRUE(writePng(folder, "late.png", 2, 1, kTwoTexels));
    cache()->addSpriteFramesWithFile("late.plist");
    EXPECT_NE(cache()->getSpriteFrameByName("left.png"), nullptr);
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("late.plist"));

    // Nor is a sheet that does not exist, or one given no texture.
    cache()->addSpriteFramesWithFile("missing.plist");
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("missing.plist"));
    // The cast selects the overload that takes a texture instead of a texture's file name.
    cache()->addSpriteFramesWithFile("late.plist", static_cast<Texture2D*>(nullptr));
    cache()->addSpriteFramesWithFile("other.plist", "no-such-texture.png");
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("other.plist"));
}

TEST_F(SpriteSheetLoadingTest, ThePixelFormatOfTheMetadataAppliesToThatTextureOnly)
{
    ASSERT_TRUE(writePng(folder, "packed.png", 2, 1, kTwoTexels));
    folder.write("packed.plist", twoFrames("<key>pixelFormat</key><string>RGBA4444</string>"));
    // The default is global state, so it is compared before and after. Were it left at RGBA4444,
    // textures loaded later would take that format too.
    const Texture2D::PixelFormat before = Texture2D::getDefaultAlphaPixelFormat();
    cache()->addSpriteFramesWithFile("packed.plist");
    ASSERT_NE(textureOf("left.png"), nullptr);
    EXPECT_EQ(textureOf("left.png")->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), before);
}

TEST_F(SpriteSheetLoadingTest, FramesGoWithTheirSheet)
{
    ASSERT_TRUE(writePng(folder, "hero.png", 2, 1, kTwoTexels));
    const std::string text = twoFrames();
    folder.write("hero.plist", text);
    cache()->addSpriteFramesWithFile("hero.plist");
    // Shares the sheet's texture but isn't listed in the sheet. It has to survive, which shows
    // that frames are removed by the names in the sheet and not by their texture.
    cache()->addSpriteFrame(SpriteFrame::createWithTexture(textureOf("left.png"), Rect(0, 0, 1, 1)), "own.png");

    cache()->removeSpriteFramesFromFile("hero.plist");
    EXPECT_EQ(cache()->getSpriteFrameByName("left.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("right.png"), nullptr);
    EXPECT_NE(cache()->getSpriteFrameByName("own.png"), nullptr);
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("hero.plist"));

    // Loaded again, because the removal by file took the frames away and the next step needs them
    // present.
    cache()->addSpriteFramesWithFile("hero.plist");
    EXPECT_NE(cache()->getSpriteFrameByName("left.png"), nullptr);
    cache()->removeSpriteFramesFromFileContent(text);
    EXPECT_EQ(cache()->getSpriteFrameByName("left.png"), nullptr);
    // With the mark still set, loading "hero.plist" again would be skipped and its frames would
    // stay away, unlike after a removal by file.
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("hero.plist")) << "content leaves the loaded set alone";

    // A file that doesn't exist and a text without frames name nothing to remove, so the cache
    // stays as it is.
    cache()->removeSpriteFramesFromFile("missing.plist");
    cache()->removeSpriteFramesFromFileContent("");
    EXPECT_NE(cache()->getSpriteFrameByName("own.png"), nullptr);
}

TEST_F(SpriteSheetLoadingTest, ReloadingMakesTheFramesAnewOrReportsFailure)
{
    EXPECT_FALSE(cache()->reloadTexture("hero.plist")) << "never loaded";

    ASSERT_TRUE(writePng(folder, "hero.png", 2, 1, kTwoTexels));
    folder.write("hero.plist", twoFrames());
    cache()->addSpriteFramesWithFile("hero.plist");
    SpriteFrame* before = cache()->getSpriteFrameByName("left.png");
    // Keeps the old frame alive through the reload. Otherwise its memory could be reused for the
    // new frame, which would spoil the pointer comparison, and its texture could not be read
    // below.
    before->retain();

    EXPECT_TRUE(cache()->reloadTexture("hero.plist"));
    SpriteFrame* after = cache()->getSpriteFrameByName("left.png");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "made anew";
    EXPECT_EQ(after->getTexture(), before->getTexture()) << "the same texture, reloaded in place";
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("hero.plist"));
    before->release();

    // The picture turned unreadable: the reload fails and says so.
    folder.write("hero.png", "not a png");
    EXPECT_FALSE(cache()->reloadTexture("hero.plist"));
    // The failure also takes the mark off, so a later load tries the sheet again.
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("hero.plist"));
}

TEST_F(SpriteSheetLoadingTest, SpritesKeepTheirFramesThroughTheCachePurge)
{
    ASSERT_TRUE(writePng(folder, "hero.png", 2, 1, kTwoTexels));
    folder.write("hero.plist", twoFrames());
    cache()->addSpriteFramesWithFile("hero.plist");
    Sprite* sprite = Sprite::createWithSpriteFrame(cache()->getSpriteFrameByName("left.png"));
    sprite->retain();
    // The sprite was retained first, or it would go with the pool. Once the pool is empty,
    // "right.png" is held by the cache alone, while "left.png" is also held by the sprite.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    // The purge drops frames that nothing outside the cache refers to. Since the sheet is then
    // incomplete, its mark goes too, and loading it again can bring back "right.png".
    director->purgeCachedData();
    EXPECT_NE(cache()->getSpriteFrameByName("left.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("right.png"), nullptr);
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("hero.plist")) << "a sheet lost frames";
    sprite->release();
}

} // namespace
} // namespace qf::test
