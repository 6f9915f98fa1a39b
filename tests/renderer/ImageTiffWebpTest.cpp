/*
 * Decodes TIFF and WebP files built in memory, checking pixel format, alpha handling and the
 * refusal of bad input, and calls the TIFF memory stream functions directly. Good files come from
 * the fixture encoders; bad ones are made by cutting or overwriting those bytes, or by assembling
 * RIFF chunks by hand for the animated WebP. Images with alpha are compared with a premultiplied
 * form computed from the straight source. The decoding failure tests also require that the image
 * holds no data afterwards.
 */
#include "ImageFixtures.h"

#include "renderer/Image.h"
#include "renderer/TiffMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;

bool decode(Image* image, const Bytes& file)
{
    return image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
}

Bytes pixelsOf(const Image& image)
{
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

// Premultiplying libraries round slightly differently: one step either way is fine.
void expectPremultipliedNear(const Image& image, const Bytes& straight)
{
    // The lengths must agree before the loop, which indexes both buffers with the same i.
    ASSERT_EQ(static_cast<size_t>(image.getDataLen()), straight.size());
    for (size_t i = 0; i < straight.size(); ++i) {
        // Rounds i down to the start of its pixel and steps to the alpha byte: for i = 9 that is 9
        // - 1 + 3 = 11.
        const int alpha = straight[i - i % 4 + 3];
        // Alpha itself is not scaled. The division truncates, so 128 at alpha 128 gives 64.
        const int expected = i % 4 == 3 ? alpha : straight[i] * alpha / 255;
        EXPECT_LE(std::abs(image.getData()[i] - expected), 1) << "byte " << i;
    }
}

// Rewrites the inline value of a tag in the first directory of a little-endian TIFF.
void patchTiffTag(Bytes* file, uint16_t tag, uint32_t value)
{
    auto read16 = [&](size_t at) { return static_cast<uint16_t>((*file)[at] | ((*file)[at + 1] << 8)); };
    // Bytes 4 to 7 of the header hold the offset of the first directory. The top byte is widened
    // before the shift, as an int could overflow into its sign bit.
    const size_t directory = (*file)[4] | ((*file)[5] << 8) | ((*file)[6] << 16) | (size_t{(*file)[7]} << 24);
    const uint16_t entries = read16(directory);
    // A directory is a 16-bit entry count followed by 12-byte entries: tag, type, value count, and
    // the value at byte 8.
    for (size_t entry = directory + 2; entry < directory + 2 + entries * 12u; entry += 12) {
        if (read16(entry) == tag) {
            for (int i = 0; i < 4; ++i) {
                (*file)[entry + 8 + i] = static_cast<unsigned char>(value >> (8 * i));
            }
            return;
        }
    }
    FAIL() << "tag " << tag << " not found";
}

// The four alphas 255, 0, 128 and 255 cover opaque, fully transparent and partly transparent
// pixels.
const Bytes kStraightRgba = {200, 100, 50, 255, 10, 20, 30, 0, 255, 128, 64, 128, 1, 2, 3, 255};

TEST(ImageTiffTest, RgbaFileGivesPremultipliedRgba8888)
{
    Image image;
    ASSERT_TRUE(decode(&image, encodeTiff(2, 2, 4, kStraightRgba)));
    EXPECT_EQ(image.getFileType(), Image::Format::TIFF);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 2);
    expectPremultipliedNear(image, kStraightRgba);
}

TEST(ImageTiffTest, RgbFileInEitherByteOrderGetsOpaqueAlpha)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes expected = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // The same pixels must come out whichever byte order the file declares.
    for (bool bigEndian : {false, true}) {
        Image image;
        ASSERT_TRUE(decode(&image, encodeTiff(2, 2, 3, rgb, bigEndian))) << bigEndian;
        EXPECT_EQ(pixelsOf(image), expected) << bigEndian;
    }
}

TEST(ImageTiffTest, FailedRasterReadIsAFailure)
{
    const Bytes good = encodeTiff(2, 2, 3, Bytes(12, 40));
    Bytes stripPastTheEnd = good;
    // The offset points far past the end while the directory stays intact, so the failure has to
    // come from fetching the pixels.
    patchTiffTag(&stripPastTheEnd, 273, 0x7FFFFF00); // StripOffsets
    Bytes cutDirectory = good;
    // Dropping the last 30 bytes reaches the directory only as long as the encoder writes it at
    // the end of the file.
    cutDirectory.resize(good.size() - 30);

    for (const Bytes& file : {stripPastTheEnd, cutDirectory}) {
        Image image;
        EXPECT_FALSE(decode(&image, file));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

struct SeekCase {
    uint64_t offset; // two's complement for negative SEEK_CUR/SEEK_END offsets
    int whence;
    int64_t expected; // -1: refused
};

TEST(TiffMemoryStreamTest, SeeksStayInsideTheBuffer)
{
    const unsigned char bytes[100] = {};
    // A negative offset travels as a huge unsigned number: -40 becomes 2^64 - 40, and adding it to
    // position 40 wraps round to 0.
    auto negative = [](int64_t value) { return static_cast<uint64_t>(value); };
    // The relative cases start from position 40 in 100 bytes: +60 lands on 100, the end itself,
    // which is allowed, while +61 and -41 are refused. INT64_MIN has no positive counterpart, so a
    // bounds check that negates it would overflow.
    const SeekCase cases[] = {
        {0, SEEK_SET, 0},
        {100, SEEK_SET, 100},
        {101, SEEK_SET, -1},
        {10, SEEK_CUR, 50},
        {negative(-40), SEEK_CUR, 0},
        {negative(-41), SEEK_CUR, -1},
        {60, SEEK_CUR, 100},
        {61, SEEK_CUR, -1},
        {0, SEEK_END, 100},
        {negative(-1), SEEK_END, 99},
        {negative(-100), SEEK_END, 0},
        {negative(-101), SEEK_END, -1},
        {1, SEEK_END, -1},
        {negative(INT64_MIN), SEEK_END, -1},
    };
    for (const auto& test : cases) {
        // A fresh stream for each case keeps the starting position at 40, whatever the previous
        // seek did.
        TiffMemoryStream stream{bytes, sizeof(bytes), 40};
        const toff_t result = seekTiffMemoryStream(&stream, test.offset, test.whence);
        if (test.expected < 0) {
            EXPECT_EQ(result, static_cast<toff_t>(-1)) << test.offset << " from " << test.whence;
            // A refused seek must leave the position where it was.
            EXPECT_EQ(stream.offset, 40u);
        } else {
            EXPECT_EQ(result, static_cast<toff_t>(test.expected)) << test.offset << " from " << test.whence;
            EXPECT_EQ(stream.offset, static_cast<uint64_t>(test.expected));
        }
    }
}

TEST(TiffMemoryStreamTest, ReadsPastTheEndReadNothing)
{
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TiffMemoryStream stream{bytes, sizeof(bytes), 5};
    unsigned char out[8] = {};
    // Only three bytes remain after offset 5. A request for four is not shortened to three: it
    // returns 0 and does not move the stream.
    EXPECT_EQ(readTiffMemoryStream(&stream, out, 4), 0);
    EXPECT_EQ(stream.offset, 5u);
    // A request that ends exactly at the buffer's end succeeds and copies the values 6, 7 and 8.
    EXPECT_EQ(readTiffMemoryStream(&stream, out, 3), 3);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[2], 8);
    EXPECT_EQ(readTiffMemoryStream(&stream, out, 0), 0);
}

TEST(ImageWebpTest, FileWithAlphaGivesPremultipliedRgba8888)
{
    Image image;
    ASSERT_TRUE(decode(&image, encodeWebp(2, 2, 4, kStraightRgba)));
    EXPECT_EQ(image.getFileType(), Image::Format::WEBP);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    expectPremultipliedNear(image, kStraightRgba);
}

TEST(ImageWebpTest, FileWithoutAlphaGivesRgb888)
{
    const Bytes rgb = {1, 2, 3, 40, 50, 60, 70, 80, 90, 250, 251, 252};
    Image image;
    ASSERT_TRUE(decode(&image, encodeWebp(2, 2, 3, rgb)));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    // Exact equality needs encodeWebp to store the pixels without loss.
    EXPECT_EQ(pixelsOf(image), rgb);
}

TEST(ImageWebpTest, DamagedFilesFail)
{
    Bytes rgb;
    for (int i = 0; i < 16 * 16 * 3; ++i) {
        // The cast keeps the low byte, so the values wrap: i = 20 gives 260, stored as 4.
        rgb.push_back(static_cast<unsigned char>(i * 13));
    }
    const Bytes good = encodeWebp(16, 16, 3, rgb);
    Bytes truncated = good;
    truncated.resize(good.size() / 2);
    // Thirteen bytes are the 12-byte RIFF header and a single byte of the first chunk's tag.
    Bytes headerOnly(good.begin(), good.begin() + 13);

    for (const Bytes& file : {truncated, headerOnly}) {
        Image image;
        EXPECT_FALSE(decode(&image, file));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

void appendLittleEndian24(Bytes* bytes, uint32_t value)
{
    // Writes the low byte first and drops anything above 24 bits: 100 becomes 100, 0, 0.
    for (int shift = 0; shift < 24; shift += 8) {
        bytes->push_back(static_cast<unsigned char>(value >> shift));
    }
}

void appendChunk(Bytes* file, const char* tag, const Bytes& payload)
{
    file->insert(file->end(), tag, tag + 4);
    // The size field counts the payload alone. RIFF chunks start at even offsets, so an odd
    // payload gets a zero byte that the size leaves out.
    appendLittleEndian32(file, static_cast<uint32_t>(payload.size()));
    file->insert(file->end(), payload.begin(), payload.end());
    if (payload.size() % 2) {
        file->push_back(0);
    }
}

// An animated WebP of two 2 x 2 frames, each frame the image chunk of a still file.
Bytes animatedWebp()
{
    const Bytes still = encodeWebp(2, 2, 3, Bytes(12, 200));
    // Skipping 12 bytes drops "RIFF", the size and "WEBP", leaving chunks with their own tag and
    // size that can sit inside a frame.
    const Bytes frameImage(still.begin() + 12, still.end()); // the still file without its RIFF header

    Bytes body = {'W', 'E', 'B', 'P'};
    Bytes extended = {0x02, 0, 0, 0}; // animation flag
    // The canvas width and height are stored minus one, so 1 and 1 mean 2 x 2.
    appendLittleEndian24(&extended, 1);
    appendLittleEndian24(&extended, 1);
    appendChunk(&body, "VP8X", extended);
    // Four bytes of background colour and two of loop count, where zero means looping forever.
    appendChunk(&body, "ANIM", {0, 0, 0, 0, 0, 0});
    for (int frame = 0; frame < 2; ++frame) {
        Bytes header;
        appendLittleEndian24(&header, 0); // x / 2
        appendLittleEndian24(&header, 0); // y / 2
        appendLittleEndian24(&header, 1); // width - 1
        appendLittleEndian24(&header, 1); // height - 1
        appendLittleEndian24(&header, 100); // duration in ms
        // The flags byte completes the 16-byte frame header; the frame's image chunk must follow
        // directly.
        header.push_back(0);
        header.insert(header.end(), frameImage.begin(), frameImage.end());
        appendChunk(&body, "ANMF", header);
    }
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, which is why "WEBP" is already part of body.
    appendLittleEndian32(&file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(ImageWebpTest, RefusalsSayWhatIsWrong)
{
    const Bytes good = encodeWebp(16, 16, 3, Bytes(16 * 16 * 3, 77));
    Bytes damaged = good;
    // Overwriting starts at byte 30, so the RIFF header survives and the file is still taken for a
    // WebP; the error then comes from decoding the image data.
    for (size_t i = 30; i < damaged.size(); ++i) {
        damaged[i] = static_cast<unsigned char>(i * 37);
    }
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"animated", animatedWebp(), "Image: animated WebP files are not supported"},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) / 2),
         "Image: not a readable WebP file"},
        {"damaged", damaged, "Image: WebP decoding failed: damaged data"},
    };
    for (const Case& test : cases) {
        // Only one stdout capture may be open at a time, so it has to be closed in every round.
        // The check in between is an EXPECT, since a failing ASSERT would return with the capture
        // still open.
        testing::internal::CaptureStdout();
        Image image;
        EXPECT_FALSE(decode(&image, test.file)) << test.name;
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(image.getData(), nullptr) << test.name;
        // A substring search lets the logger put other text around the message.
        EXPECT_NE(logged.find(test.message), std::string::npos) << test.name << ": " << logged;
    }
}

} // namespace
} // namespace qf::test
