/*
 * Saves one-row images with saveToFile, then decodes the written files again to check their kind,
 * pixel format, colours and alpha. Sources are raw RGBA bytes or an RGB PNG encoded in memory. The
 * fixture turns PNG premultiplying off while a test runs, so decoded bytes can be compared with
 * the stored ones. Folder listings then show whether a save left anything besides its target.
 */
#include "ImageFixtures.h"

#include "renderer/Image.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;

Bytes readFile(const std::string& path)
{
    // A path that can't be opened yields empty Bytes, which both kind checks below reject by size.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isPngFile(const Bytes& bytes)
{
    // The size test comes first, so an empty or short file is never indexed.
    return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P';
}

bool isJpegFile(const Bytes& bytes)
{
    return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

std::vector<std::string> folderEntries(const std::string& path)
{
    // Iteration order is unspecified, so comparing the result with a fixed list suits folders of
    // at most one entry.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Reads saved files back with straight alpha, as they are stored.
class ImageSaveTest : public ::testing::Test {
protected:
    // The setting is static and outlives the test, so TearDown sets it to true whatever happened
    // in between.
    void SetUp() override { Image::setPNGPremultipliedAlphaEnabled(false); }
    void TearDown() override { Image::setPNGPremultipliedAlphaEnabled(true); }

    static void makeRgba(Image* image, const Bytes& pixels, bool premultiplied)
    {
        // The width follows from the byte count: 8 bytes make a 2 x 1 image. A failed ASSERT
        // leaves just this helper, and the calling test carries on.
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()),
                                           static_cast<int>(pixels.size() / 4), 1, 8, premultiplied));
    }

    static void makeRgb(Image* image, const Bytes& pixels)
    {
        // Going through a three-channel PNG gives an RGB888 image, and the format check below
        // proves that the save starts without alpha.
        const Bytes png = encodePngPixels(static_cast<int>(pixels.size() / 3), 1, 3, pixels);
        ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<ssize_t>(png.size())));
        ASSERT_EQ(image->getRenderFormat(), PixelFormat::RGB888);
    }

    static void readBack(Image* image, const std::string& path)
    {
        const Bytes file = readFile(path);
        ASSERT_TRUE(image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()))) << path;
    }

    TempDir folder;
};

const Bytes kStraightRgba = {200, 100, 50, 127, 10, 20, 30, 255};

struct FormatCase {
    const char* name;
    bool isToRGB;
    bool rgbSource;
    bool expectPng;
    PixelFormat expectedFormat;
};

TEST_F(ImageSaveTest, ExtensionAndAlphaChooseTheFileKind)
{
    // The extension is matched without regard to case and only the last one counts, so
    // shot.png.jpg becomes a JPEG, as does a name with no extension. Passing isToRGB drops the
    // alpha of a PNG.
    const FormatCase cases[] = {
        {"shot.png", false, false, true, PixelFormat::RGBA8888},
        {"shot.PNG", false, false, true, PixelFormat::RGBA8888},
        {"shot.Png", true, false, true, PixelFormat::RGB888},
        {"shot.png.jpg", false, false, false, PixelFormat::RGB888},
        {"shot.jpg", false, false, false, PixelFormat::RGB888},
        {"shot", false, false, false, PixelFormat::RGB888},
        {"rgb.png", false, true, true, PixelFormat::RGB888},
        {"rgb.jpg", true, true, false, PixelFormat::RGB888},
    };
    for (const auto& test : cases) {
        Image image;
        if (test.rgbSource) {
            makeRgb(&image, {200, 100, 50, 10, 20, 30});
        } else {
            makeRgba(&image, kStraightRgba, false);
        }
        const std::string path = folder.path() + test.name;
        ASSERT_TRUE(image.saveToFile(path, test.isToRGB)) << test.name;
        const Bytes file = readFile(path);
        // Both kinds are checked, so a file that is neither fails too.
        EXPECT_EQ(isPngFile(file), test.expectPng) << test.name;
        EXPECT_EQ(isJpegFile(file), !test.expectPng) << test.name;

        Image saved;
        readBack(&saved, path);
        EXPECT_EQ(saved.getRenderFormat(), test.expectedFormat) << test.name;
        EXPECT_EQ(saved.getWidth(), 2) << test.name;
        for (int pixel = 0; pixel < 2; ++pixel) {
            // The decoded stride varies while the reference always has four bytes per pixel: red
            // of pixel 1 is byte 3 in RGB888 but byte 4 in kStraightRgba.
            const int channels = test.expectedFormat == PixelFormat::RGBA8888 ? 4 : 3;
            for (int channel = 0; channel < 3; ++channel) {
                const int expected = kStraightRgba[pixel * 4 + channel];
                const int actual = saved.getData()[pixel * channels + channel];
                // PNG is lossless and must match exactly; JPEG may drift by up to 12 per channel.
                EXPECT_LE(std::abs(actual - expected), test.expectPng ? 0 : 12) << test.name << " " << pixel;
            }
        }
    }
}

TEST_F(ImageSaveTest, PngAlphaIsStoredStraight)
{
    const std::string straightPath = folder.path() + "straight.png";
    const std::string premultipliedPath = folder.path() + "premultiplied.png";
    Image straight;
    makeRgba(&straight, kStraightRgba, false);
    ASSERT_TRUE(straight.saveToFile(straightPath, false));
    Image premultiplied;
    // The first pixel is 200, 100, 50 multiplied by 127/255 and rounded. The third has zero alpha,
    // where undoing the multiplication would divide by zero.
    makeRgba(&premultiplied, {100, 50, 25, 127, 10, 20, 30, 255, 0, 0, 0, 0}, true);
    ASSERT_TRUE(premultiplied.saveToFile(premultipliedPath, false));

    Image fromStraight;
    readBack(&fromStraight, straightPath);
    EXPECT_EQ(Bytes(fromStraight.getData(), fromStraight.getData() + 8), kStraightRgba);
    Image fromPremultiplied;
    readBack(&fromPremultiplied, premultipliedPath);
    // Red comes back as 201 because 100 * 255 / 127 is 200.8; the rounding on the way in can't be
    // undone. The transparent pixel stays all zero.
    EXPECT_EQ(Bytes(fromPremultiplied.getData(), fromPremultiplied.getData() + 12),
              (Bytes{201, 100, 50, 127, 10, 20, 30, 255, 0, 0, 0, 0}));
}

TEST_F(ImageSaveTest, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    const std::string path = folder.write("shot.png", "old contents");
    Image image;
    makeRgba(&image, kStraightRgba, false);
    ASSERT_TRUE(image.saveToFile(path, false));
    EXPECT_TRUE(isPngFile(readFile(path)));
    // Comparing the whole listing catches a leftover file under whatever name.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"shot.png"});
}

TEST_F(ImageSaveTest, FailuresAreReported)
{
    Image gray;
    const Bytes grayPng = encodePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {1, 2});
    // Loading gray must succeed, so that the false below comes from saving.
    ASSERT_TRUE(gray.initWithImageData(grayPng.data(), static_cast<ssize_t>(grayPng.size())));
    Image empty;
    Image rgba;
    makeRgba(&rgba, kStraightRgba, false);

    EXPECT_FALSE(gray.saveToFile(folder.path() + "gray.png", false));
    EXPECT_FALSE(empty.saveToFile(folder.path() + "empty.png", false));
    // Nothing creates the missing folder, so opening the target fails; the two extensions cover
    // both writers.
    EXPECT_FALSE(rgba.saveToFile(folder.path() + "missing/shot.png", false));
    EXPECT_FALSE(rgba.saveToFile(folder.path() + "missing/shot.jpg", false));
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

} // namespace
} // namespace qf::test
