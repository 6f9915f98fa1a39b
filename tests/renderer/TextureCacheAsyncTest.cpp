/*
 * Drives the cache's asynchronous loading with files written to a temporary folder and checks
 * which requests are answered, with which texture and when. A file that needs decoding is handed
 * over by addImageAsync and read on a loading thread. The test then steps the scheduler by hand,
 * and those updates turn the decoded image into a texture and run its callback; waitForQuit can do
 * the same without a frame. Callbacks are recorded in Answers, which keeps an answer of null apart
 * from no answer at all. The last test goes through the director's own cache and main loop
 * instead.
 */
#include "TextureCacheFixture.h"

#include "core/files/FileUtils.h"

#include <gtest/gtest.h>


namespace qf::test {
namespace {

// Every callback the cache made, by request name, with the texture it got.
struct Answers {
    // The callback keeps a pointer to this record but its own copy of the name, so the record must
    // stay in place until no request can call back.
    TextureCache::TextureCallback callbackFor(const std::string& name)
    {
        return [this, name](Texture2D* texture) { received.emplace_back(name, texture); };
    }
    bool has(const std::string& name) const { return count(name) > 0; }
    int count(const std::string& name) const
    {
        int found = 0;
        for (const auto& answer : received) {
            found += answer.first == name ? 1 : 0;
        }
        return found;
    }
    // Null means either an answer of null or no answer yet, so callers check has() first. With
    // several answers under one name, the first counts.
    Texture2D* textureOf(const std::string& name) const
    {
        for (const auto& answer : received) {
            if (answer.first == name) {
                return answer.second;
            }
        }
        return nullptr;
    }

    // Kept in the order of arrival. The pointers hold no reference, so one may be followed only
    // while the cache or the test keeps its texture alive.
    std::vector<std::pair<std::string, Texture2D*>> received;
};

class TextureCacheAsyncTest : public TextureCacheTest {
protected:
    // Outlives the callbacks: TearDown releases the cache before the members of the test are
    // destroyed.
    Answers answers;
};

TEST_F(TextureCacheAsyncTest, CachedAndMissingFilesAreAnsweredAtOnce)
{
    const std::string path = writePng("cached.png", 1, 1);
    Texture2D* cached = cache->addImage(path);
    ASSERT_NE(cached, nullptr);

    // No frame runs between these requests and the comparison, so the three answers must come from
    // inside addImageAsync itself, in the order of the calls.
    cache->addImageAsync(path, answers.callbackFor("cached"));
    cache->addImageAsync(folder.path() + "missing.png", answers.callbackFor("missing"));
    cache->addImageAsync("", answers.callbackFor("empty"));
    // A request without a callback is allowed even where the answer would be immediate; it adds
    // nothing to the record.
    cache->addImageAsync(folder.path() + "missing.png", nullptr);
    EXPECT_EQ(answers.received, (decltype(answers.received){{"cached", cached}, {"missing", nullptr}, {"empty", nullptr}}));

    // Would reveal a request that was answered at once and also queued: the count must stay at 3.
    runFrames(3);
    EXPECT_EQ(answers.received.size(), 3u);
}

// 19 bytes claiming 9,000 x 9,000 RGBA pixels: within the GPU's texture size, beyond what one
// texture's worth of memory (the default decoded size) allows.
TEST_F(TextureCacheAsyncTest, TheLoadingThreadRefusesImagesLargerThanATexture)
{
    Image::setMaxDecodedSize(0);
    // Decoded, the picture would take 9,000 x 9,000 x 4 = 324,000,000 bytes.
    const Bytes forged = tgaFile(10, 9000, 9000, 32, 0, {0xFF});
    const std::string path = folder.write("forged.tga", asString(forged));
    cache->addImageAsync(path, answers.callbackFor("forged"));
    ASSERT_TRUE(runFramesUntil([this] { return answers.has("forged"); }));
    EXPECT_EQ(answers.textureOf("forged"), nullptr);
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
}

TEST_F(TextureCacheAsyncTest, DecodedImagesBecomeTexturesOnTheMainThread)
{
    const std::string path = writePng("async.png", 4, 2);
    // Set before the request and changed right after it, so the format of the finished texture
    // tells which moment counted. The fixture restores the default afterwards.
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    cache->addImageAsync(path, answers.callbackFor("async"));
    // The format is the one current when the request was made.
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
    EXPECT_TRUE(answers.received.empty()) << "answers come from the scheduler, not before";
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);

    // The loading thread finishes at its own pace, so the test waits for the answer rather than
    // for a fixed number of frames.
    ASSERT_TRUE(runFramesUntil([this] { return answers.has("async"); }));
    Texture2D* texture = answers.textureOf("async");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->getTextureForKey(path), texture);
    EXPECT_EQ(texture->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(hookCalls(), (HookCalls{{'a', texture}}));
    // Lets go of references the pool still holds; without this the count below could include them.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "the cache's reference only";

    // The file is cached by now, so this request is answered without another frame.
    cache->addImageAsync(path, answers.callbackFor("again"));
    EXPECT_EQ(answers.textureOf("again"), texture);
}

TEST_F(TextureCacheAsyncTest, TwoRequestsForOneFileShareTheTexture)
{
    const std::string path = writePng("twice.png", 1, 1);
    cache->addImageAsync(path, answers.callbackFor("first"));
    // Asked before any frame has run, so the first request has not produced a texture yet. Both
    // must still end with one texture, one cache entry and one call of the added hook.
    cache->addImageAsync(path, answers.callbackFor("second"));
    ASSERT_TRUE(runFramesUntil([this] { return answers.has("first") && answers.has("second"); }));
    EXPECT_NE(answers.textureOf("first"), nullptr);
    EXPECT_EQ(answers.textureOf("first"), answers.textureOf("second"));
    EXPECT_EQ(cache->getAllTextures().size(), 1u);
    EXPECT_EQ(hookCalls().size(), 1u);
}

TEST_F(TextureCacheAsyncTest, UnboundRequestsStillLoadButAreNotAnswered)
{
    const std::string one = writePng("one.png", 1, 1);
    const std::string two = writePng("two.png", 1, 1);
    const std::string three = writePng("three.png", 1, 1);
    // Lets the bare name "one.png" resolve to the full path that the request was made with.
    FileUtils::getInstance()->addSearchPath(folder.path());
    cache->addImageAsync(one, answers.callbackFor("one"));
    cache->addImageAsync(two, answers.callbackFor("two"));
    cache->unbindImageAsync("one.png");
    cache->addImageAsync(three, answers.callbackFor("three"));

    // An unbound request gives no answer to wait for, so the cache entry is watched instead. The
    // third file was requested last, and the checks below expect the two before it to be finished
    // by then.
    ASSERT_TRUE(runFramesUntil([this, &three] { return cache->getTextureForKey(three) != nullptr; }));
    EXPECT_NE(cache->getTextureForKey(one), nullptr);
    EXPECT_FALSE(answers.has("one"));
    EXPECT_TRUE(answers.has("two"));
    EXPECT_TRUE(answers.has("three"));

    const std::string four = writePng("four.png", 1, 1);
    cache->addImageAsync(four, answers.callbackFor("four"));
    cache->unbindAllImageAsync();
    ASSERT_TRUE(runFramesUntil([this, &four] { return cache->getTextureForKey(four) != nullptr; }));
    EXPECT_FALSE(answers.has("four"));
}

TEST_F(TextureCacheAsyncTest, ImagesThatFailAreAnsweredWithNullAndNotCached)
{
    const std::string garbage = folder.write("garbage.png", "not an image");
    // One pixel more than the GPU accepts, so decoding succeeds and making the texture is what
    // fails.
    const int width = maxTextureSize() + 1;
    // Decodes fine, but no texture can hold it.
    const std::string wide = folder.write("wide.png", asString(encodePngPixels(width, 1, 4, Bytes(width * 4, 7))));

    testing::internal::CaptureStdout();
    cache->addImageAsync(garbage, answers.callbackFor("garbage"));
    cache->addImageAsync(wide, answers.callbackFor("wide"));
    // The result is kept and asserted only after the capture has ended, because a failed ASSERT
    // leaves the test at once and would leave stdout captured.
    const bool answered = runFramesUntil([this] { return answers.has("garbage") && answers.has("wide"); });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answers.textureOf("garbage"), nullptr);
    EXPECT_EQ(answers.textureOf("wide"), nullptr);
    EXPECT_NE(output.find(garbage), std::string::npos);
    EXPECT_NE(output.find(wide), std::string::npos);
    EXPECT_EQ(cache->getTextureForKey(garbage), nullptr);
    EXPECT_EQ(cache->getTextureForKey(wide), nullptr);
    EXPECT_TRUE(hookCalls().empty());
}

TEST_F(TextureCacheAsyncTest, WaitForQuitEndsLoadingAndAnswersOnlyWhatWasDecoded)
{
    std::vector<std::string> names;
    // How many of the twelve are decoded before the quit depends on timing, so the checks below
    // hold for any number from 0 to 12.
    for (int i = 0; i < 12; ++i) {
        names.push_back("q" + std::to_string(i));
        cache->addImageAsync(writePng(names.back() + ".png", 16, 16), answers.callbackFor(names.back()));
    }
    cache->waitForQuit();
    // A copy, against which any later answer would show up as a difference.
    const auto answeredByQuit = answers.received;
    for (const auto& answer : answeredByQuit) {
        EXPECT_EQ(answers.count(answer.first), 1) << answer.first;
        ASSERT_NE(answer.second, nullptr);
        EXPECT_EQ(cache->getTextureForKey(folder.path() + answer.first + ".png"), answer.second);
    }
    // Equal sizes mean that no texture entered the cache without its request being answered.
    EXPECT_EQ(cache->getAllTextures().size(), answeredByQuit.size());

    // Nothing is decoded any more: neither the dropped requests nor new ones are answered.
    cache->addImageAsync(writePng("late.png", 1, 1), answers.callbackFor("late"));
    // Frames on both sides of a pause give a thread that was still working the time to finish an
    // image and have it delivered.
    runFrames(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runFrames(20);
    EXPECT_EQ(answers.received, answeredByQuit);

    cache->waitForQuit();
    EXPECT_EQ(answers.received, answeredByQuit);
}

TEST_F(TextureCacheAsyncTest, WaitForQuitWithoutLoadingReturns)
{
    // No request was made before, so there may be no loading to end; the call must return all the
    // same, and so must a second one.
    cache->waitForQuit();
    cache->waitForQuit();
    EXPECT_TRUE(answers.received.empty());
}

TEST_F(TextureCacheAsyncTest, ReleasingTheCacheMidLoadStopsTheThreadAndTheCompletion)
{
    for (int i = 0; i < 12; ++i) {
        cache->addImageAsync(writePng("d" + std::to_string(i) + ".png", 16, 16),
                             answers.callbackFor("d" + std::to_string(i)));
    }
    // Sets the fixture's pointer to null as well, so TearDown does not release the cache again.
    releaseCache();
    // The completion was unscheduled with the cache: these frames must not reach it.
    runFrames(5);
    EXPECT_TRUE(answers.received.empty());
}

TEST_F(TextureCacheAsyncTest, TheDirectorsCacheLoadsThroughTheFrameLoop)
{
    // Not the fixture's cache: this one has no recording hooks and belongs to the director.
    TextureCache* directorCache = director->getTextureCache();
    const std::string path = writePng("loop.png", 2, 2);
    directorCache->addImageAsync(path, answers.callbackFor("loop"));
    // Bounded like runFramesUntil, but a whole main loop runs each time, which also empties the
    // autorelease pool.
    for (int frame = 0; frame < 5000 && !answers.has("loop"); ++frame) {
        director->mainLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answers.has("loop"));
    EXPECT_EQ(directorCache->getTextureForKey(path), answers.textureOf("loop"));
    EXPECT_EQ(answers.textureOf("loop")->getReferenceCount(), 1u) << "the frame drained the pool";

    // A request still in flight when the director restarts is finished or dropped with the old cache.
    directorCache->addImageAsync(writePng("last.png", 64, 64), answers.callbackFor("last"));
    director->restart();
    director->mainLoop();
    // The old cache may be gone after the restart, so the director is asked again and
    // directorCache is no longer used.
    EXPECT_NE(director->getTextureCache(), nullptr);
    // Both outcomes are valid, depending on how far the load had come; a second answer is not.
    EXPECT_LE(answers.count("last"), 1);
    const size_t answersAfterRestart = answers.received.size();
    runFrames(5);
    EXPECT_EQ(answers.received.size(), answersAfterRestart);
}

} // namespace
} // namespace qf::test
