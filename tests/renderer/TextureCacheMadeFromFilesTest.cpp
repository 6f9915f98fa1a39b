// A texture cached under a key that names no file (a tileset's picture with its colour key, a picture
// held inside a particle file) is dropped when a notice of replaced files outdates a file it was made
// from, as a texture keyed by its file's path is: the next lookup makes it again from the new file.
#include "TextureCacheFixture.h"

#include "core/base/RefPtr.h"
#include "core/files/FileUtils.h"
#include "core/files/ReplacedFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qf::test {
namespace {

class TextureCacheMadeFromFilesTest : public TextureCacheTest {
protected:
    void SetUp() override
    {
        TextureCacheTest::SetUp();
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
    }

    void TearDown() override
    {
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        TextureCacheTest::TearDown();
    }

    // The texture of the picture under key, made from it as the game made it.
    Texture2D* addMadeFrom(const std::string& picture, const std::string& key)
    {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(picture);
        Image* image = decodedImage(toBytes(FileUtils::getInstance()->getStringFromFile(fullPath)));
        Texture2D* texture = cache->addImage(image, key, {fileSourceOf(picture)});
        image->release();
        return texture;
    }

    static Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

    std::vector<std::string> savedSearchPaths;
    TempDir front;
};

TEST_F(TextureCacheMadeFromFilesTest, ATextureGoesWithTheFilesItWasMadeFrom)
{
    const struct {
        const char* notice;
        // Changes the files and says which were replaced.
        std::function<std::unordered_set<std::string>()> change;
        bool dropped;
    } notices[] = {
        {"its file replaced", [this] {
             return std::unordered_set<std::string>{writePng("tiles.png", 4, 4)};
         }, true},
        {"its file removed", [this] {
             const std::string path = folder.path() + "tiles.png";
             std::remove(path.c_str());
             return std::unordered_set<std::string>{path};
         }, true},
        {"its name finds a file put in front", [this] {
             front.write("tiles.png", asString(encodePngPixels(4, 4, 4, Bytes(64, 9))));
             FileUtils::getInstance()->addSearchPath(front.path(), true);
             FileUtils::getInstance()->purgeCachedEntries();
             return std::unordered_set<std::string>{};
         }, true},
        {"another file replaced", [this] {
             return std::unordered_set<std::string>{writePng("other.png", 4, 4)};
         }, false},
    };
    for (const auto& notice : notices) {
        SCOPED_TRACE(notice.notice);
        FileUtils::getInstance()->setSearchPaths({folder.path()});
        std::remove((front.path() + "tiles.png").c_str());
        cache->removeAllTextures();
        writePng("tiles.png", 2, 2);
        const std::string keyed = "tiles.png#trans=ff00ff";
        Texture2D* texture = addMadeFrom("tiles.png", keyed);
        ASSERT_NE(texture, nullptr);
        const RefPtr<Texture2D> shown(texture); // a tile map on the screen holds its texture
        Image* memory = decodedImage(encodePngPixels(1, 1, 4, Bytes(4, 5)));
        Texture2D* fromMemory = cache->addImage(memory, "made in memory");
        memory->release();

        notifyFilesReplaced(notice.change());
        EXPECT_EQ(cache->getTextureForKey(keyed) == nullptr, notice.dropped);
        EXPECT_EQ(cache->getTextureForKey("made in memory"), fromMemory) << "made from no file, it stays";
        EXPECT_EQ(shown->getPixelsWide(), 2) << "what is on the screen stays";
    }
}

} // namespace
} // namespace qf::test
