/*
 * Checks the cache's direct calls: loading, looking up, removing, reloading, renaming and
 * reporting. The tests write small pictures, call the cache and compare texture pointers,
 * reference counts and the recorded hook calls, which together show whether a texture is shared,
 * who holds it and who was told. Textures returned by the cache are not owned by the caller, so a
 * test that looks at one after its removal retains it first and releases it at the end. Hook
 * records are cleared midway where only the later calls matter.
 */
#include "TextureCacheFixture.h"

#include "core/files/FileUtils.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

TEST_F(TextureCacheTest, AddImageLoadsEachFileOnce)
{
    const std::string path = writePng("a.png", 2, 3);
    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    // Read without emptying the pool first, so a load from a file leaves no reference behind but
    // the cache's. A caller that wants to keep the texture has to retain it.
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "the cache's reference only";
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(texture->getPixelsHigh(), 3);
    EXPECT_EQ(texture->getPath(), path);
    // The same pointer and, below, a single 'a' in the hook record show that the file was not made
    // into a second texture.
    EXPECT_EQ(cache->addImage(path), texture);
    EXPECT_EQ(cache->getTextureForKey(path), texture);
    EXPECT_EQ(cache->getTextureFilePath(texture), path);
    EXPECT_EQ(hookCalls(), (HookCalls{{'a', texture}}));

    const Vector<Texture2D*> all = cache->getAllTextures();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at(0), texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u) << "the vector holds one";
}

TEST_F(TextureCacheTest, RelativeNamesResolveToTheFullPathKey)
{
    const std::string path = writePng("sprites/b.png", 1, 1);
    // From here the short name resolves to the full path, which is the key the cache stores;
    // lookup and removal accept either form.
    FileUtils::getInstance()->addSearchPath(folder.path());
    Texture2D* texture = cache->addImage("sprites/b.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->getTextureFilePath(texture), path);
    EXPECT_EQ(cache->getTextureForKey("sprites/b.png"), texture);

    cache->removeTextureForKey("sprites/b.png");
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    // The removed texture is only compared by address here, never followed, as the cache has given
    // up its reference.
    EXPECT_EQ(hookCalls(), (HookCalls{{'a', texture}, {'r', texture}}));
}

TEST_F(TextureCacheTest, FilesThatCannotBecomeTexturesGiveNull)
{
    const std::string garbage = folder.write("garbage.png", "this is not an image at all");
    const int width = maxTextureSize() + 1;
    const std::string wide = folder.write("wide.png", asString(encodePngPixels(width, 1, 4, Bytes(width * 4, 7))));

    EXPECT_EQ(cache->addImage(""), nullptr);
    EXPECT_EQ(cache->addImage(folder.path() + "missing.png"), nullptr);
    // Captures only the log of the garbage file; the capture ends before the wide picture is
    // tried.
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache->addImage(garbage), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(garbage), std::string::npos) << "the log names the file";
    EXPECT_EQ(cache->addImage(wide), nullptr);

    EXPECT_EQ(cache->getAllTextures().size(), 0u);
    EXPECT_TRUE(hookCalls().empty());
}

TEST_F(TextureCacheTest, ImagesInMemoryAreCachedUnderTheirKey)
{
    const unsigned char pixels[4] = {9, 9, 9, 9};
    auto* image = new Image();
    // One pixel of four 8-bit channels, which makes the 4 bytes passed.
    ASSERT_TRUE(image->initWithRawData(pixels, 4, 1, 1, 8));
    Texture2D* texture = cache->addImage(image, "/qf_2x2_white_image");
    ASSERT_NE(texture, nullptr);
    // Empties the pool before counting, so that only the cache's reference is left.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(cache->getTextureForKey("/qf_2x2_white_image"), texture);
    // A key already in use returns its texture and adds nothing, so the hook record still has one
    // entry.
    EXPECT_EQ(cache->addImage(image, "/qf_2x2_white_image"), texture);
    EXPECT_EQ(hookCalls(), (HookCalls{{'a', texture}}));

    EXPECT_EQ(cache->addImage(nullptr, "/nothing"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("/nothing"), nullptr);
    // The cache did not take over the test's reference to the image.
    image->release();
}

TEST_F(TextureCacheTest, RemovalsCallTheRemovedHookFirst)
{
    Texture2D* kept = cache->addImage(writePng("kept.png", 1, 1));
    Texture2D* unused = cache->addImage(writePng("unused.png", 1, 1));
    ASSERT_TRUE(kept && unused);
    // Brings the count to 2, against 1 for the other texture. removeUnusedTextures drops what the
    // cache alone holds, so this one stays.
    kept->retain(); // as a sprite would
    hookCalls().clear();

    cache->removeUnusedTextures();
    EXPECT_EQ(hookCalls(), (HookCalls{{'r', unused}}));
    EXPECT_EQ(cache->getTextureForKey(folder.path() + "unused.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey(folder.path() + "kept.png"), kept);

    // Null and a key that was never cached are both ignored: the hook record stays at one entry.
    cache->removeTexture(nullptr);
    cache->removeTextureForKey(folder.path() + "never.png");
    EXPECT_EQ(hookCalls().size(), 1u);

    cache->removeTexture(kept);
    EXPECT_EQ(hookCalls().back(), std::make_pair('r', kept));
    // The reference left is the test's own, which is why the texture can still be asked about
    // after its removal.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(cache->getTextureFilePath(kept), "") << "no longer cached";
    kept->release();

    Texture2D* first = cache->addImage(writePng("1.png", 1, 1));
    Texture2D* second = cache->addImage(writePng("2.png", 1, 1));
    hookCalls().clear();
    cache->removeAllTextures();
    // Stops the test if the size is wrong, since the next check indexes both entries.
    ASSERT_EQ(hookCalls().size(), 2u);
    // The order in which removeAllTextures goes through the textures is left open.
    EXPECT_TRUE((hookCalls()[0].second == first && hookCalls()[1].second == second) ||
                (hookCalls()[0].second == second && hookCalls()[1].second == first));
    EXPECT_EQ(cache->getAllTextures().size(), 0u);
}

TEST_F(TextureCacheTest, ReloadDecodesTheFileIntoTheSameTexture)
{
    const std::string path = writePng("r.png", 1, 1);
    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    writePng("r.png", 4, 2);
    hookCalls().clear();
    // The new picture goes into the existing texture, from 1 x 1 to 4 x 2, so whoever holds the
    // pointer sees it. As nothing enters or leaves the cache, neither hook is called.
    EXPECT_TRUE(cache->reloadTexture(path));
    EXPECT_EQ(cache->getTextureForKey(path), texture);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(texture->getPixelsHigh(), 2);
    EXPECT_TRUE(hookCalls().empty());

    const std::string other = writePng("other.png", 1, 1);
    EXPECT_TRUE(cache->reloadTexture(other)) << "not cached yet: loaded";
    EXPECT_NE(cache->getTextureForKey(other), nullptr);
    EXPECT_FALSE(cache->reloadTexture(folder.path() + "missing.png"));

    folder.write("r.png", "garbage");
    // A reload that fails must not cost the cache its entry.
    EXPECT_FALSE(cache->reloadTexture(path));
    EXPECT_EQ(cache->getTextureForKey(path), texture);
}

TEST_F(TextureCacheTest, RenameMovesTheTextureToTheNewFile)
{
    const std::string from = writePng("from.png", 1, 1);
    const std::string to = writePng("to.png", 3, 1);
    Texture2D* texture = cache->addImage(from);
    ASSERT_NE(texture, nullptr);
    hookCalls().clear();

    // Moves the entry to the new key and loads that file's picture into the same texture: the
    // width goes from 1 to 3.
    cache->renameTextureWithKey(from, to);
    EXPECT_EQ(cache->getTextureForKey(to), texture);
    EXPECT_EQ(cache->getTextureFilePath(texture), to);
    EXPECT_EQ(cache->getAllTextures().size(), 1u);
    EXPECT_EQ(texture->getPixelsWide(), 3);
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    cache->renameTextureWithKey(to, to);
    EXPECT_EQ(cache->getTextureForKey(to), texture) << "same key: stays";
    // An unknown source and a target without a file both leave the cache as it was.
    cache->renameTextureWithKey(folder.path() + "unknown.png", to);
    cache->renameTextureWithKey(to, folder.path() + "missing.png");
    EXPECT_EQ(cache->getTextureForKey(to), texture);
    EXPECT_TRUE(hookCalls().empty());
}

TEST_F(TextureCacheTest, RenameOntoATakenKeyDropsTheMovedTexture)
{
    const std::string from = writePng("from.png", 1, 1);
    const std::string taken = writePng("taken.png", 2, 2);
    Texture2D* moved = cache->addImage(from);
    Texture2D* occupant = cache->addImage(taken);
    ASSERT_TRUE(moved && occupant);
    // Without this reference the texture would be gone once the cache drops it, and the checks
    // below could not look at it.
    moved->retain();

    // The texture already under the target key wins. The moved one is not put back under its old
    // key either, so one entry remains and its count falls from 2 to 1.
    cache->renameTextureWithKey(from, taken);
    EXPECT_EQ(cache->getTextureForKey(taken), occupant);
    EXPECT_EQ(cache->getTextureFilePath(moved), "");
    EXPECT_EQ(cache->getAllTextures().size(), 1u);
    EXPECT_EQ(moved->getReferenceCount(), 1u) << "the cache gave its reference up";
    moved->release();
}

TEST_F(TextureCacheTest, NinePatchFilesGetTheirCapInsets)
{
    Bytes pixels(20 * 20 * 4, 0);
    // Sets only the alpha byte, the last of a pixel's four: for (5, 0) that is index 5 x 4 + 3 =
    // 23. The rest of the picture stays transparent.
    const auto opaque = [&pixels](int x, int y) { pixels[(y * 20 + x) * 4 + 3] = 255; };
    // The marked runs give the insets: columns 5 to 14 of the top row mean x 5 and width 10, rows
    // 6 to 13 of the left column mean y 6 and height 8.
    for (int x = 5; x <= 14; ++x) {
        opaque(x, 0);
    }
    for (int y = 6; y <= 13; ++y) {
        opaque(0, y);
    }
    const std::string path = folder.write("button.9.png", asString(encodePngPixels(20, 20, 4, pixels)));
    // The same pixels without ".9" in the name, to show that the name decides whether the marks
    // are read.
    const std::string plain = folder.write("button.png", asString(encodePngPixels(20, 20, 4, pixels)));

    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->hasNinePatchInfo());
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(nullptr), Rect(5, 6, 10, 8)));

    Texture2D* plainTexture = cache->addImage(plain);
    ASSERT_NE(plainTexture, nullptr);
    EXPECT_FALSE(plainTexture->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, ReportListsEveryTextureAndTheirTotal)
{
    EXPECT_EQ(cache->getCachedTextureInfo(), "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n");
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");

    const std::string path = writePng("big.png", 512, 256);
    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    // The report depends on the format: at 32 bits a pixel, 512 x 256 x 4 = 524,288 bytes, which
    // is 512 KB or 0.50 MB.
    ASSERT_EQ(texture->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    EXPECT_EQ(cache->getCachedTextureInfo(),
              "\"" + path + "\" rc=1 id=" + std::to_string(texture->getName()) +
                  " 512 x 256 @ 32 bpp => 512 KB\n"
                  "TextureCache dumpDebugInfo: 1 textures, for 512 KB (0.50 MB)\n");
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");
}

TEST_F(TextureCacheTest, DestructionReleasesTexturesWithoutHooks)
{
    Texture2D* texture = cache->addImage(writePng("d.png", 1, 1));
    ASSERT_NE(texture, nullptr);
    // Keeps the texture alive past the cache, so the count of 1 below proves that the cache let go
    // of its reference.
    texture->retain();
    hookCalls().clear();
    releaseCache();
    EXPECT_TRUE(hookCalls().empty());
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

} // namespace
} // namespace qf::test
