/*
 * Encodes small JPEG files, decodes them through Image and compares format, size and pixels. JPEG
 * is lossy even at quality 100, so pixels are compared within a tolerance by expectNear. Files
 * that end before a frame must fail, while a file cut inside its scan must still give a full-size
 * image.
 */
#include "ImageFixtures.h"

#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;

bool decode(Image* image, const Bytes& file)
{
    return image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
}

// Quality 100 keeps flat colours within a step or two.
void expectNear(const Image& image, const Bytes& expected, int tolerance)
{
    // Checked first because the loop indexes the image by the expected length. On a mismatch this
    // leaves the helper, not the calling test.
    ASSERT_EQ(static_cast<size_t>(image.getDataLen()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LE(std::abs(image.getData()[i] - expected[i]), tolerance) << "byte " << i;
    }
}

TEST(ImageJpegTest, GrayFileGivesOneBytePerPixel)
{
    const Bytes gray(16 * 8, 77);
    Image image;
    ASSERT_TRUE(decode(&image, encodeJpeg(16, 8, 1, gray)));
    EXPECT_EQ(image.getFileType(), Image::Format::JPG);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::I8);
    EXPECT_EQ(image.getWidth(), 16);
    EXPECT_EQ(image.getHeight(), 8);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    expectNear(image, gray, 1);
}

TEST(ImageJpegTest, ColourFileGivesRgb888)
{
    Bytes rgb;
    for (int i = 0; i < 8 * 8; ++i) {
        rgb.insert(rgb.end(), {200, 40, 90});
    }
    Image image;
    ASSERT_TRUE(decode(&image, encodeJpeg(8, 8, 3, rgb)));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    expectNear(image, rgb, 3);
}

TEST(ImageJpegTest, DamagedFilesFail)
{
    const Bytes good = encodeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 128));
    // 20 bytes hold the start marker (2) and the JFIF segment (18), so no frame header follows.
    const Bytes headerOnly(good.begin(), good.begin() + 20);
    // A start marker directly followed by an end marker. The two zero bytes make it longer than
    // the 5 bytes detection asks for, so the JPEG decoder gets to see it.
    Bytes noFrame = {0xFF, 0xD8, 0xFF, 0xD9, 0, 0};

    for (const Bytes& file : {headerOnly, noFrame}) {
        Image image;
        EXPECT_FALSE(decode(&image, file));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

TEST(ImageJpegTest, TruncatedScanDataStillDecodes)
{
    // The library fills what is missing and warns; the image keeps its size.
    Bytes rgb;
    for (int i = 0; i < 32 * 32; ++i) {
        // Both channels wrap modulo 256. Varying colours produce enough scan data for the cut at
        // three quarters to land inside it.
        rgb.insert(rgb.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i * 3), 9});
    }
    Bytes file = encodeJpeg(32, 32, 3, rgb);
    file.resize(file.size() * 3 / 4);
    Image image;
    ASSERT_TRUE(decode(&image, file));
    EXPECT_EQ(image.getDataLen(), 32 * 32 * 3);
}

} // namespace
} // namespace qf::test
