/*
 * Checks how Image recognises a file by its bytes, unwraps gzip and engine containers, copies raw
 * pixels, limits the decoded size and loads from a path. Most inputs are built in memory by the
 * ImageFixtures encoders and go through initWithImageData, after which the tests read back type,
 * render format and pixels. ImageFileTest writes real files to a temporary folder instead. The
 * decoded-size limit and its default are static in Image, so they outlast a test: a test that
 * lowers the limit sets it back to 0, which stands for the default.
 */
#include "ImageFixtures.h"

#include "core/files/FileUtils.h"
#include "renderer/Image.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace qf::test {
namespace {

using Format = Image::Format;
using PixelFormat = Texture2D::PixelFormat;

// A small opaque RGB PNG: two pixels of known colour.
Bytes smallRgbPng()
{
    return encodePngPixels(2, 1, 3, {10, 20, 30, 200, 100, 50});
}

// Takes its argument by value, so the caller's bytes keep their length. Added bytes are zero,
// which lets a signature reach a minimum length without adding meaning.
Bytes withSize(Bytes bytes, size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

struct DetectionCase {
    const char* name;
    Bytes bytes;
    Format expected;
};

// Several cases come in pairs around a minimum length: PNG passes with 9 bytes and fails with 8,
// JPEG 5 and 4, WebP 13 and 12, PVR version 3 52 and 51. For the first three the signature alone
// is therefore not enough; at least one byte must follow it.
TEST(ImageFormatTest, DetectFormatAppliesTheSignatureTestsInOrder)
{
    const Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Satisfies two tests at once: it starts like a JPEG and carries the PVR tag at offset 44 of
    // 52 bytes. The expected JPG fixes the JPEG test ahead of the PVR one.
    Bytes jpegHoldingPvrTag = withSize({0xFF, 0xD8}, 52);
    std::memcpy(jpegHoldingPvrTag.data() + 44, "PVR!", 4);
    Bytes pvrV2 = withSize({}, 52);
    std::memcpy(pvrV2.data() + 44, "PVR!", 4);
    // A header without blocks is enough for detection. The encoded width may exceed the real one
    // by less than 4, so the case with 12 for 8 is not taken as PKM.
    const Bytes pkm = pkmFile(8, 8, 8, 8, {});

    const DetectionCase cases[] = {
        {"png needs 9 bytes", withSize(pngSignature, 9), Format::PNG},
        {"bare png signature", pngSignature, Format::UNKNOWN},
        {"jpeg", withSize({0xFF, 0xD8}, 5), Format::JPG},
        {"short jpeg", withSize({0xFF, 0xD8}, 4), Format::UNKNOWN},
        {"jpeg before pvr", jpegHoldingPvrTag, Format::JPG},
        {"tiff little-endian", withSize({'I', 'I', 0x2A, 0x00}, 5), Format::TIFF},
        {"tiff big-endian", withSize({'M', 'M', 0x00, 0x2A}, 5), Format::TIFF},
        {"tiff mixed byte order", withSize({'I', 'I', 0x00, 0x2A}, 5), Format::UNKNOWN},
        {"webp", withSize({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13), Format::WEBP},
        {"short webp", withSize({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 12), Format::UNKNOWN},
        {"pvr v2", pvrV2, Format::PVR},
        {"pvr v3", withSize({0x50, 0x56, 0x52, 0x03}, 52), Format::PVR},
        {"short pvr v3", withSize({0x50, 0x56, 0x52, 0x03}, 51), Format::UNKNOWN},
        {"pkm", pkm, Format::ETC},
        {"pkm encoded width 4 larger", pkmFile(12, 8, 8, 8, {}), Format::UNKNOWN},
        {"pkm with another format", pkmFile(8, 8, 8, 8, {}, 1), Format::UNKNOWN},
        {"four bytes", {1, 2, 3, 4}, Format::UNKNOWN},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Image::detectFormat(test.bytes.data(), static_cast<ssize_t>(test.bytes.size())), test.expected)
            << test.name;
    }
}

TEST(ImageFormatTest, FreshImageHasTheDefaults)
{
    Image image;
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getDataLen(), 0);
    EXPECT_EQ(image.getFileType(), Format::UNKNOWN);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::NONE);
    EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    // True before anything is loaded, so loading straight pixels has to clear it, as the raw-data
    // test checks.
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getBitPerPixel(), 0);
    EXPECT_FALSE(image.hasAlpha());
    EXPECT_FALSE(image.isCompressed());
}

// The same Image takes three failures in a row: a null pointer with a length, a valid pointer with
// length 0, and 4 bytes that match no signature. None of them may leave a type or a buffer behind.
TEST(ImageFormatTest, UnusableBuffersFail)
{
    const unsigned char fourBytes[] = {1, 2, 3, 4};
    Image image;
    EXPECT_FALSE(image.initWithImageData(nullptr, 10));
    EXPECT_FALSE(image.initWithImageData(fourBytes, 0));
    EXPECT_FALSE(image.initWithImageData(fourBytes, sizeof(fourBytes)));
    EXPECT_EQ(image.getFileType(), Format::UNKNOWN);
    EXPECT_EQ(image.getData(), nullptr);
}

TEST(ImageFormatTest, WrappedPngDecodesLikeTheBareFile)
{
    const Bytes png = smallRgbPng();
    Image bare;
    ASSERT_TRUE(bare.initWithImageData(png.data(), static_cast<ssize_t>(png.size())));
    const Bytes bareBytes(bare.getData(), bare.getData() + bare.getDataLen());

    for (const Bytes& wrapped : {gzipWrap(png), qfzWrap(png)}) {
        Image image;
        ASSERT_TRUE(image.initWithImageData(wrapped.data(), static_cast<ssize_t>(wrapped.size())));
        // The reported type is that of the file inside, not of the wrapper around it.
        EXPECT_EQ(image.getFileType(), Format::PNG);
        EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
        EXPECT_EQ(image.getWidth(), 2);
        EXPECT_EQ(Bytes(image.getData(), image.getData() + image.getDataLen()), bareBytes);
    }
}

TEST(ImageFormatTest, DamagedWrappersFailWithoutTouchingTheCallersBytes)
{
    Bytes gzip = gzipWrap(smallRgbPng());
    // Half the stream lacks the end of the compressed data and the gzip trailer, so unpacking
    // cannot complete.
    gzip.resize(gzip.size() / 2);
    Bytes keyedContainer = qfzWrap(smallRgbPng());
    keyedContainer[3] = 'p'; // keyed containers are unscrambled in place: it must happen in a copy
    keyedContainer[7] = 0;   // keyed version 0
    const Bytes keyedBefore = keyedContainer;

    Image image;
    EXPECT_FALSE(image.initWithImageData(gzip.data(), static_cast<ssize_t>(gzip.size())));
    EXPECT_FALSE(image.initWithImageData(keyedContainer.data(), static_cast<ssize_t>(keyedContainer.size())));
    EXPECT_EQ(keyedContainer, keyedBefore);
}

TEST(ImageFormatTest, RawDataIsCopiedAsRgba8888)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Image image;
    // The second argument says 3, yet 8 bytes are copied: the size comes from the sides, 2 x 1 x
    // 4. The source must hold that many bytes whatever length is passed.
    ASSERT_TRUE(image.initWithRawData(pixels.data(), 3, 2, 1, 8, true));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getDataLen(), 8);
    // The image owns a copy, so the caller may free or change its buffer afterwards.
    EXPECT_NE(image.getData(), pixels.data());
    EXPECT_EQ(Bytes(image.getData(), image.getData() + 8), pixels);
    EXPECT_EQ(image.getBitPerPixel(), 32);
    EXPECT_TRUE(image.hasAlpha());

    Image straight;
    ASSERT_TRUE(straight.initWithRawData(pixels.data(), 8, 1, 2, 8, false));
    EXPECT_FALSE(straight.hasPremultipliedAlpha());
}

TEST(ImageFormatTest, RawDataRejectsEmptyAndOversizedImages)
{
    const Bytes pixels(16, 0);
    struct Case {
        int width;
        int height;
    };
    // 65536 x 65536 is 2^32, which becomes 0 in 32-bit arithmetic. It has to be refused before
    // anything is copied, since the source holds 16 bytes.
    for (const Case& size : {Case{0, 4}, Case{4, 0}, Case{-1, 4}, Case{65536, 65536}}) {
        Image image;
        EXPECT_FALSE(image.initWithRawData(pixels.data(), 16, size.width, size.height, 8, false))
            << size.width << " x " << size.height;
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// The first load leaves 3 x 3 x 4 = 36 bytes, the second 2 x 1 x 3 = 6. Byte 3 is then the red of
// the second PNG pixel, 200, instead of the old 7.
TEST(ImageFormatTest, ReinitialisingReplacesThePixels)
{
    const Bytes png = smallRgbPng();
    const Bytes pixels(4 * 9, 7);
    Image image;
    ASSERT_TRUE(image.initWithRawData(pixels.data(), 0, 3, 3, 8, false));
    ASSERT_TRUE(image.initWithImageData(png.data(), static_cast<ssize_t>(png.size())));
    EXPECT_EQ(image.getDataLen(), 6);
    EXPECT_EQ(image.getData()[3], 200);
}

TEST(ImageFormatTest, DecodedSizeLimitStopsEveryDecoder)
{
    const Bytes rgba(16 * 16 * 4, 200);
    const Bytes rgb(16 * 16 * 3, 100);
    const Bytes files[] = {
        encodePngPixels(16, 16, 4, rgba),
        encodeJpeg(16, 16, 3, rgb),
        encodeTiff(16, 16, 3, rgb),
        encodeWebp(16, 16, 4, rgba),
        tgaFile(2, 16, 16, 32, 0, rgba),
        pkmFile(16, 16, 16, 16, Bytes(128, 0)),
        pvrV2File(16, 16, 0x12, 16 * 16 * 4, rgba),
        pvrV3File(16, 16, 6, 1, 0, {}, Bytes(128, 0)),
    };
    for (const Bytes& file : files) {
        // 767 bytes, one less than the smallest result here, 16 x 16 RGB888 with 768. The ETC1
        // files carry just 128 bytes of blocks, so the limit has to be compared with the decoded
        // size and not with the file's.
        Image::setMaxDecodedSize(16 * 16 * 3 - 1);
        Image limited;
        EXPECT_FALSE(limited.initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
        EXPECT_EQ(limited.getData(), nullptr);
        // 0 brings back the default, which shows that the limit alone refused the file.
        Image::setMaxDecodedSize(0);
        Image unlimited;
        EXPECT_TRUE(unlimited.initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
    }
}

// The default is side x side x 4 bytes, 16 MiB for 2048 and 64 MiB for 4096, and stays at the
// constant from 8192 on. The last case leaves it at that constant, which the final check relies
// on.
TEST(ImageFormatTest, DefaultDecodedSizeIsWhatATextureHolds)
{
    struct Case {
        int maxTextureSize;
        size_t expected;
    };
    const Case cases[] = {
        {0, Image::kDefaultMaxDecodedSize}, // GPU not known yet
        {2048, 2048u * 2048 * 4},
        {4096, 4096u * 4096 * 4},
        {8192, Image::kDefaultMaxDecodedSize},
        {16384, Image::kDefaultMaxDecodedSize},
    };
    for (const Case& test : cases) {
        Image::setDefaultMaxDecodedSizeFromTextureSize(test.maxTextureSize);
        EXPECT_EQ(Image::getMaxDecodedSize(), test.expected) << test.maxTextureSize;
    }
    Image::setMaxDecodedSize(1000);
    EXPECT_EQ(Image::getMaxDecodedSize(), 1000u) << "a chosen size replaces the default";
    // 2^40 is cut to INT_MAX. The shift needs a 64-bit size_t.
    Image::setMaxDecodedSize(size_t{1} << 40);
    EXPECT_EQ(Image::getMaxDecodedSize(), static_cast<size_t>(INT_MAX));
    Image::setMaxDecodedSize(0);
    EXPECT_EQ(Image::getMaxDecodedSize(), Image::kDefaultMaxDecodedSize);
}

// 19 bytes that claim 23,000 x 23,000 RGBA pixels (2.1 GB) in one run-length packet.
TEST(ImageFormatTest, ForgedRunLengthTgaIsRefusedByTheDefaultSize)
{
    // Puts back the built-in default, whatever texture size an earlier test set. 23000 x 23000 x 4
    // is 2,116,000,000, still below INT_MAX, so a check for integer overflow alone would let the
    // file through.
    Image::setDefaultMaxDecodedSizeFromTextureSize(0);
    const Bytes file = tgaFile(10, 23000, 23000, 32, 0, {0xFF});
    ASSERT_EQ(file.size(), 19u);
    // Capturing has to start before the decode, because the message is printed during it.
    testing::internal::CaptureStdout();
    Image image;
    EXPECT_FALSE(image.initWithImageData(file.data(), static_cast<ssize_t>(file.size())));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_NE(logged.find("TGA of 23000 x 23000 pixels is larger than decoded images may be"), std::string::npos)
        << logged;
}

class ImageFileTest : public ::testing::Test {
protected:
    // FileUtils is a process-wide instance; dropping it after each test gives the next one a new
    // instance.
    void TearDown() override { FileUtils::destroyInstance(); }

    TempDir folder;
};

TEST_F(ImageFileTest, LoadsAFileByFullPath)
{
    const Bytes png = smallRgbPng();
    // Built from iterators, because PNG data contains zero bytes that would end a C string early.
    const std::string path = folder.write("picture.png", std::string(png.begin(), png.end()));

    Image image;
    ASSERT_TRUE(image.initWithImageFile(path));
    EXPECT_EQ(image.getFilePath(), path);
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getFileType(), Format::PNG);
}

TEST_F(ImageFileTest, MissingAndEmptyFilesFail)
{
    const std::string empty = folder.write("empty.png", "");
    Image image;
    EXPECT_FALSE(image.initWithImageFile(folder.path() + "missing.png"));
    EXPECT_FALSE(image.initWithImageFile(empty));
}

} // namespace
} // namespace qf::test
