// An asset update may replace a file while the loading thread decodes it: the old picture the thread
// read must not enter the cache after the notice of the replacement, or every later lookup would get
// it until the next start. The thread is held right after it read the old file, the update replaces
// the file and says so, and only then is the thread let go.
#include "TextureCacheFixture.h"

#include "core/HeldReadFileUtils.h"
#include "core/files/ReplacedFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qf::test {
namespace {

class TextureCacheReplacedFileTest : public TextureCacheTest {
protected:
    void SetUp() override
    {
        TextureCacheTest::SetUp();
        files = DiskFileUtils::install<HeldReadFileUtils>();
    }

    void TearDown() override
    {
        files->letGo();
        TextureCacheTest::TearDown();
        FileUtils::destroyInstance();
    }

    HeldReadFileUtils* files = nullptr;
};

TEST_F(TextureCacheReplacedFileTest, ALoadThatReadTheOldFileCompletesWithTheNewOne)
{
    const struct {
        const char* update;
        bool removes;
        int wideAfter; // 0: no texture
    } updates[] = {
        {"replaces the file", false, 4},
        {"removes the file", true, 0},
    };
    for (const auto& update : updates) {
        SCOPED_TRACE(update.update);
        cache->removeAllTextures();
        const std::string replaced = writePng("replaced.png", 2, 2);
        const std::string untouched = writePng("untouched.png", 3, 3);
        const int readsBefore = files->reads(replaced);
        const int untouchedReadsBefore = files->reads(untouched);

        std::vector<std::pair<std::string, Texture2D*>> answers;
        files->holdAfterReading(replaced);
        cache->addImageAsync(replaced, [&answers](Texture2D* texture) { answers.emplace_back("replaced", texture); });
        cache->addImageAsync(untouched, [&answers](Texture2D* texture) { answers.emplace_back("untouched", texture); });
        ASSERT_TRUE(files->waitUntilHeld());

        if (update.removes) {
            ASSERT_EQ(std::remove(replaced.c_str()), 0);
        } else {
            writePng("replaced.png", 4, 4);
        }
        notifyFilesReplaced({replaced});
        files->letGo();

        ASSERT_TRUE(runFramesUntil([&answers] { return answers.size() == 2; }));
        for (const auto& [name, texture] : answers) {
            if (name == "untouched") {
                ASSERT_NE(texture, nullptr);
                EXPECT_EQ(texture->getPixelsWide(), 3);
                continue;
            }
            EXPECT_EQ(texture ? texture->getPixelsWide() : 0, update.wideAfter);
        }
        Texture2D* cached = cache->getTextureForKey(replaced);
        EXPECT_EQ(cached ? cached->getPixelsWide() : 0, update.wideAfter) << "the cache holds the new file or none";
        EXPECT_EQ(files->reads(replaced) - readsBefore, 2) << "read once more after the notice";
        EXPECT_EQ(files->reads(untouched) - untouchedReadsBefore, 1) << "a file nothing replaced is read once";
    }
}

// A load to be read again when the thread quits is dropped with the others the thread never started,
// rather than completed with the old picture.
TEST_F(TextureCacheReplacedFileTest, ALoadToReadAgainWhenTheThreadQuitsIsDropped)
{
    const std::string replaced = writePng("replaced.png", 2, 2);
    int answered = 0;
    files->holdAfterReading(replaced);
    cache->addImageAsync(replaced, [&answered](Texture2D*) { ++answered; });
    ASSERT_TRUE(files->waitUntilHeld());
    writePng("replaced.png", 4, 4);
    notifyFilesReplaced({replaced});
    files->letGo();

    cache->waitForQuit();
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(cache->getTextureForKey(replaced), nullptr) << "the old picture is not cached";
    runFrames(5);
    EXPECT_EQ(answered, 0);
}

} // namespace
} // namespace qf::test
