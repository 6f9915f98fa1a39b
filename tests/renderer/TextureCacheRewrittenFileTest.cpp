// A picture the game writes again under the same name, through any of the engine's writes, loads as
// the new picture at the next load; a sprite that holds the old texture keeps it.
#include "TextureCacheFixture.h"

#include "core/DiskFileUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qf::test {
namespace {

// Runs the cache on an installed DiskFileUtils, so that the engine's own write functions produce
// the files the cache loads.
class TextureCacheRewrittenFileTest : public TextureCacheTest {
protected:
    void SetUp() override
    {
        TextureCacheTest::SetUp();
        files = DiskFileUtils::install();
    }

    void TearDown() override
    {
        // The cache goes first, while the file utilities it loads through still exist; destroying
        // the instance then keeps this one from reaching the next test.
        TextureCacheTest::TearDown();
        FileUtils::destroyInstance();
    }

    DiskFileUtils* files = nullptr;
};

// Two rows of four-byte pixels: a width of 4 gives 4 x 2 x 4 = 32 bytes. Only the width varies, so
// it identifies which write a texture came from.
Bytes pngOfWidth(int width)
{
    return encodePngPixels(width, 2, 4, Bytes(static_cast<size_t>(width) * 2 * 4, 200));
}

TEST_F(TextureCacheRewrittenFileTest, APictureWrittenAgainUnderItsNameLoadsAnew)
{
    // Each row writes a picture of the given width to the path through a different engine function
    // and returns whether that worked.
    const struct {
        const char* writer;
        std::function<bool(FileUtils*, const std::string& path, int width)> write;
    } writers[] = {
        {"Image::saveToFile",
         [](FileUtils*, const std::string& path, int width) {
             const Bytes pixels(static_cast<size_t>(width) * 2 * 4, 120);
             Image image;
             return image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, 2, 8, false) &&
                    image.saveToFile(path, false);
         }},
        {"writeDataToFile",
         [](FileUtils* files, const std::string& path, int width) {
             const Bytes png = pngOfWidth(width);
             Data data;
             data.copy(png.data(), static_cast<ssize_t>(png.size()));
             return files->writeDataToFile(data, path);
         }},
        {"writeStringToFile",
         [](FileUtils* files, const std::string& path, int width) {
             return files->writeStringToFile(asString(pngOfWidth(width)), path);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.writer);
        // A file per writer, so no row finds a texture cached by the row before.
        const std::string path = folder.path() + writer.writer + ".png";
        ASSERT_TRUE(writer.write(files, path, 2));
        Texture2D* first = cache->addImage(path);
        ASSERT_NE(first, nullptr);
        // Keeps the first texture alive after the cache has replaced it, so its width can still be
        // read at the end.
        first->retain(); // as a sprite showing it does
        // The widths run 2, 4, 3: each differs from those before, so an outdated texture cannot
        // pass. The second rewrite checks that a replaced entry can be replaced again.
        for (const int width : {4, 3}) {
            ASSERT_TRUE(writer.write(files, path, width));
            Texture2D* again = cache->addImage(path);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->getPixelsWide(), width);
            EXPECT_EQ(cache->getTextureForKey(path), again);
        }
        EXPECT_EQ(first->getPixelsWide(), 2) << "what is in use stays as it is";
        first->release();
    }
}

} // namespace
} // namespace qf::test
