/*
 * Builds PNG files of various colour types, depths and layouts, decodes them through Image and
 * compares the pixels exactly, as PNG is lossless. Whether RGBA pixels are multiplied by their
 * alpha depends on a static setting of Image, which is on unless a test turns it off. The fixture
 * turns it back on after each test, so the order of the tests does not matter.
 */
#include "ImageFixtures.h"

#include "renderer/Image.h"

#include <gtest/gtest.h>

#include <png.h>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;

Bytes pixelsOf(const Image& image)
{
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

// Restores the process-wide PNG setting whatever the test does.
class ImagePngTest : public ::testing::Test {
protected:
    void TearDown() override { Image::setPNGPremultipliedAlphaEnabled(true); }

    static bool decode(Image* image, const Bytes& file)
    {
        return image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
    }
};

// Two pixels that index two entries: (200, 100, 50) with alpha 127, and opaque white. Two tests
// share it to show the same file with the setting on and off.
Bytes paletteWithTransparency()
{
    PngPalette palette;
    palette.rgb = {200, 100, 50, 255, 255, 255};
    palette.alpha = {127, 255};
    return encodePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, palette);
}

TEST_F(ImagePngTest, PaletteWithTransparencyIsPremultipliedWhenEnabled)
{
    Image image;
    ASSERT_TRUE(decode(&image, paletteWithTransparency()));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    // Each colour becomes c x (alpha + 1) / 256: 200 x 128 / 256 = 100, 100 gives 50 and 50 gives
    // 25. Alpha itself stays 127.
    EXPECT_EQ(pixelsOf(image), (Bytes{100, 50, 25, 127, 255, 255, 255, 255}));
}

TEST_F(ImagePngTest, PaletteWithTransparencyStaysStraightWhenDisabled)
{
    Image::setPNGPremultipliedAlphaEnabled(false);
    Image image;
    ASSERT_TRUE(decode(&image, paletteWithTransparency()));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(image), (Bytes{200, 100, 50, 127, 255, 255, 255, 255}));
}

// Adding one lets alpha 255 keep colours exactly (128 x 256 / 256 = 128), while alpha 0 still
// gives 0, since 255 x 1 / 256 rounds down. With alpha 127, 255 becomes 127 and 2 becomes 1.
TEST_F(ImagePngTest, PremultiplicationScalesByAlphaPlusOne)
{
    const Bytes rgba = {255, 128, 1, 255, 255, 255, 255, 0, 255, 200, 2, 127};
    Image image;
    ASSERT_TRUE(decode(&image, encodePngPixels(3, 1, 4, rgba)));
    EXPECT_EQ(pixelsOf(image), (Bytes{255, 128, 1, 255, 0, 0, 0, 0, 127, 100, 1, 127}));
}

// One file of a single row, described as encodePng takes it, and what the image must hold
// afterwards.
struct ColorTypeCase {
    const char* name;
    int colorType;
    int bitDepth;
    int width;
    Bytes row;
    PngPalette palette;
    PixelFormat expectedFormat;
    Bytes expectedPixels;
};

TEST_F(ImagePngTest, ColorTypesAndDepthsMapToRenderFormats)
{
    // Packed samples are read from the high bits down: 0xA0 is 10100000, so pixels 0 and 2 are
    // white. A 4-bit sample is repeated to fill the byte, 0x1 giving 0x11. The 2-bit palette row
    // 0x40 holds index 1, then index 0.
    const ColorTypeCase cases[] = {
        {"16-bit gray keeps the high bytes", PNG_COLOR_TYPE_GRAY, 16, 2, {0x12, 0x34, 0xAB, 0xCD}, {},
         PixelFormat::I8, {0x12, 0xAB}},
        {"1-bit gray expands to bytes", PNG_COLOR_TYPE_GRAY, 1, 8, {0xA0}, {}, PixelFormat::I8,
         {255, 0, 255, 0, 0, 0, 0, 0}},
        {"4-bit gray", PNG_COLOR_TYPE_GRAY, 4, 2, {0xF1}, {}, PixelFormat::I8, {0xFF, 0x11}},
        {"gray with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, {10, 20, 30, 40}, {}, PixelFormat::AI88,
         {10, 20, 30, 40}},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 1, {1, 2, 3}, {}, PixelFormat::RGB888, {1, 2, 3}},
        {"16-bit rgb", PNG_COLOR_TYPE_RGB, 16, 1, {1, 0, 2, 0, 3, 0}, {}, PixelFormat::RGB888, {1, 2, 3}},
        {"palette without transparency", PNG_COLOR_TYPE_PALETTE, 2, 2, {0x40}, {{9, 8, 7, 6, 5, 4}, {}},
         PixelFormat::RGB888, {6, 5, 4, 9, 8, 7}},
    };
    for (const auto& test : cases) {
        Image image;
        ASSERT_TRUE(decode(&image, encodePng(test.width, 1, test.colorType, test.bitDepth, test.row, test.palette)))
            << test.name;
        EXPECT_EQ(image.getRenderFormat(), test.expectedFormat) << test.name;
        // Holds for gray with alpha too, although the setting is on: its samples come back
        // unmultiplied.
        EXPECT_FALSE(image.hasPremultipliedAlpha()) << test.name;
        EXPECT_EQ(image.getWidth(), test.width) << test.name;
        EXPECT_EQ(image.getHeight(), 1) << test.name;
        EXPECT_EQ(image.getFileType(), Image::Format::PNG) << test.name;
        EXPECT_EQ(image.getNumberOfMipmaps(), 0) << test.name;
        EXPECT_EQ(pixelsOf(image), test.expectedPixels) << test.name;
    }
}

TEST_F(ImagePngTest, InterlacedFileDecodesLikeAPlainOne)
{
    // 9 x 7 is no multiple of the 8 x 8 interlace pattern, so the passes have incomplete edges.
    // The values wrap modulo 256.
    Bytes rgb;
    for (int i = 0; i < 9 * 7 * 3; ++i) {
        rgb.push_back(static_cast<unsigned char>(i * 7));
    }
    Image plain;
    Image interlaced;
    ASSERT_TRUE(decode(&plain, encodePng(9, 7, PNG_COLOR_TYPE_RGB, 8, rgb)));
    ASSERT_TRUE(decode(&interlaced, encodePng(9, 7, PNG_COLOR_TYPE_RGB, 8, rgb, {}, true)));
    EXPECT_EQ(pixelsOf(interlaced), rgb);
    EXPECT_EQ(pixelsOf(plain), rgb);
}

TEST_F(ImagePngTest, DamagedFilesFail)
{
    const Bytes good = encodePngPixels(4, 4, 4, Bytes(64, 90));
    Bytes truncated = good;
    // The last 12 bytes are the end chunk; the other 8 take the checksum and 4 bytes of the chunk
    // before it.
    truncated.resize(good.size() - 20); // ends inside the image data
    Bytes badChecksum = good;
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so its checksum ends at
    // offset 32.
    badChecksum[33 - 1] ^= 0xFF; // the IHDR chunk's CRC
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes hugeHeader = good;
    hugeHeader[16] = 0x00; // width 0x00FF0004, past the library's limits
    hugeHeader[17] = 0xFF;

    for (const Bytes& file : {truncated, badChecksum, hugeHeader}) {
        Image image;
        EXPECT_FALSE(decode(&image, file));
        EXPECT_EQ(image.getData(), nullptr);
    }
    // Kept apart from the others because with a broken signature the file is no longer recognised
    // as PNG at all.
    Image image;
    EXPECT_FALSE(decode(&image, badSignature));
}

} // namespace
} // namespace qf::test
