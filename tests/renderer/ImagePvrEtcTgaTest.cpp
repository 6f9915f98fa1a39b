/*
 * Tests PVR, PKM and TGA files through Image, and the PVRTC, ETC1 and TGA decoders directly. The
 * fixtures build each file from header fields, so a single field can be wrong while the rest stays
 * valid. decode runs a file through Image, levelLengths and levelBytes read its mipmap table, and
 * load returns the raw TGA record, whose row order differs from that of an Image. The
 * premultiplied setting for PVR and the FileUtils instance are shared by the process and are reset
 * after use.
 */
#include "ImageFixtures.h"

#include "core/files/FileUtils.h"
#include "renderer/Etc1Decoder.h"
#include "renderer/Image.h"
#include "renderer/ImageTga.h"
#include "renderer/PvrtcDecoder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;

// The test program gathers no GPU information, so the device reports no NPOT, PVRTC, ETC or
// BGRA8888 support: the software decoders run.

bool decode(Image* image, const Bytes& file)
{
    return image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
}

// Returns count copies of unit end to end, for pictures of one colour and for runs of equal
// blocks. A count of 0 gives an empty result.
Bytes repeated(const Bytes& unit, size_t count)
{
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Copies one level out of the image. The table is indexed unchecked, so level must be below
// getNumberOfMipmaps; callers compare levelLengths first.
Bytes levelBytes(const Image& image, int level)
{
    const auto& info = image.getMipmaps()[level];
    return Bytes(info.address, info.address + info.len);
}

// Byte lengths in table order, largest level first. An image without mipmaps gives an empty list,
// which is how a failed or single-level load shows up here.
std::vector<int> levelLengths(const Image& image)
{
    std::vector<int> lengths;
    for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
        lengths.push_back(image.getMipmaps()[i].len);
    }
    return lengths;
}

class ImagePvrTest : public ::testing::Test {
protected:
    // The setting is static, and the first version 2 test expects straight alpha, so it must not
    // stay on after a test that enables it.
    void TearDown() override { Image::setPVRImagesHavePremultipliedAlpha(false); }
};

TEST_F(ImagePvrTest, Version2LevelsFollowTheDataLength)
{
    // The sum of all levels from 256 x 256 x 4 = 262144 down to 1 x 1 x 4 = 4. The helper takes no
    // level count, so the nine levels follow from taking data until this length is used up.
    const uint32_t total = 349524;
    Image image;
    ASSERT_TRUE(decode(&image, pvrV2File(256, 256, 0x12, total, Bytes(total, 5))));
    EXPECT_EQ(image.getFileType(), Image::Format::PVR);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image.getWidth(), 256);
    EXPECT_EQ(image.getHeight(), 256);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    EXPECT_EQ(levelLengths(image), (std::vector<int>{262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4}));
    // Walks the table to show that the levels lie back to back in one buffer, starting at getData.
    ptrdiff_t offset = 0;
    for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
        EXPECT_EQ(image.getMipmaps()[i].address, image.getData() + offset) << "level " << i;
        offset += image.getMipmaps()[i].len;
    }
}

// Uncompressed levels are exactly their pixels: 8 x 2 RGBA8888 levels take 64, 16, 8 and 4
// bytes, each starting where the one before ends (no two-block minimum as for compressed data).
TEST_F(ImagePvrTest, UncompressedLevelsOfNonSquareImagesFollowEachOther)
{
    Bytes levels;
    // The sides halve separately and stop at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1, each times 4 bytes.
    const int lengths[] = {64, 16, 8, 4};
    for (int level = 0; level < 4; ++level) {
        // Each level is filled with its own number, so a level read from a wrong offset shows
        // wrong bytes even where its length is right.
        levels.insert(levels.end(), static_cast<size_t>(lengths[level]), static_cast<unsigned char>(level + 1));
    }
    const uint64_t rgba = pvrV3ChannelFormat("rgba", 8, 8, 8, 8);
    const Bytes files[] = {
        pvrV2File(8, 2, 0x12, static_cast<uint32_t>(levels.size()), levels),
        pvrV3File(8, 2, rgba, 4, 0, {}, levels),
    };
    for (const Bytes& file : files) {
        Image image;
        ASSERT_TRUE(decode(&image, file));
        ASSERT_EQ(levelLengths(image), (std::vector<int>{64, 16, 8, 4}));
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(levelBytes(image, level), Bytes(static_cast<size_t>(lengths[level]), level + 1)) << level;
        }
    }
}

TEST_F(ImagePvrTest, Version2PremultipliedAlphaFollowsTheSetting)
{
    Image::setPVRImagesHavePremultipliedAlpha(true);
    Image image;
    // 2 x 2 pixels of 2 bytes make the 8 bytes. The premultiplied flag comes from the static
    // setting here, while version 3 files carry it in their header flags.
    ASSERT_TRUE(decode(&image, pvrV2File(2, 2, 0x13, 8, Bytes(8, 1))));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB565);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
}

// A 1 x 1 level cannot shrink further, so each takes 4 bytes and the 320 bytes would feed 80
// levels. The count has to stop at kMaxMipmaps, or the table would overflow.
TEST_F(ImagePvrTest, Version2StopsAtSixteenLevels)
{
    Image image;
    ASSERT_TRUE(decode(&image, pvrV2File(1, 1, 0x12, 20 * 16, Bytes(20 * 16, 0))));
    EXPECT_EQ(image.getNumberOfMipmaps(), Image::kMaxMipmaps);
}

// A file that must not load, with the name printed on failure. The PVR and the PKM tests both use
// it.
struct RejectedFile {
    const char* name;
    Bytes file;
};

// Each file must leave neither pixels nor table entries, including those where a first level could
// be read before a later one proves too short.
TEST_F(ImagePvrTest, UntrustworthyHeadersAreRejected)
{
    // Exactly the 2 x 2 x 4 bytes a valid file needs, so where it is used with matching sides the
    // header field under test is what causes the refusal.
    const Bytes rgba2x2(16, 0);
    Bytes metadataBeyondTheFile = pvrV3File(2, 2, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 1, 0, {}, rgba2x2);
    metadataBeyondTheFile[48] = 17; // 17 bytes of metadata, 16 present
    // Sizes follow from the sides: 4 x 4 RGBA needs 64 bytes and gets 40, and 8 x 8 ETC1 needs
    // four blocks of 8 bytes and gets 24. Three levels from 2 x 2 need 24 bytes and find 16. Sides
    // of 2^31 multiply to 2^62, which is 0 when cut to 32 bits, so the size has to be computed in
    // a wider type or checked beforehand.
    const RejectedFile cases[] = {
        {"v2 data length beyond the file", pvrV2File(2, 2, 0x12, 1000, rgba2x2)},
        {"v2 sides not powers of two", pvrV2File(3, 4, 0x12, 48, Bytes(48, 0))},
        {"v2 zero width", pvrV2File(0, 4, 0x12, 16, rgba2x2)},
        {"v2 unknown pixel type", pvrV2File(2, 2, 0x14, 16, rgba2x2)},
        {"v2 BGRA without device support", pvrV2File(2, 2, 0x1A, 16, rgba2x2)},
        {"v2 level shorter than its pixels", pvrV2File(4, 4, 0x12, 40, Bytes(40, 0))},
        {"v2 no level at all", pvrV2File(2, 2, 0x12, 0, Bytes(8, 0))},
        {"v2 PVRTC data shorter than a level", pvrV2File(8, 8, 0x19, 16, Bytes(16, 0))},
        {"v3 metadata beyond the file", metadataBeyondTheFile},
        {"v3 unknown format", pvrV3File(2, 2, 7, 1, 0, {}, rgba2x2)},
        {"v3 BGRA without device support",
         pvrV3File(2, 2, pvrV3ChannelFormat("bgra", 8, 8, 8, 8), 1, 0, {}, rgba2x2)},
        {"v3 level shorter than its pixels",
         pvrV3File(4, 4, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 1, 0, {}, Bytes(10, 0))},
        {"v3 more levels than data",
         pvrV3File(2, 2, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 3, 0, {}, rgba2x2)},
        {"v3 no level, too little data",
         pvrV3File(4, 4, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 0, 0, {}, Bytes(10, 0))},
        {"v3 PVRTC sides not powers of two", pvrV3File(12, 8, 2, 1, 0, {}, Bytes(256, 0))},
        {"v3 huge sides", pvrV3File(0x80000000u, 0x80000000u, pvrV3ChannelFormat("a", 8), 1, 0, {}, rgba2x2)},
        {"v3 ETC1 data shorter than a level", pvrV3File(8, 8, 6, 1, 0, {}, Bytes(24, 0))},
    };
    for (const auto& test : cases) {
        Image image;
        EXPECT_FALSE(decode(&image, test.file)) << test.name;
        EXPECT_EQ(image.getData(), nullptr) << test.name;
        EXPECT_EQ(image.getNumberOfMipmaps(), 0) << test.name;
    }
}

TEST_F(ImagePvrTest, Version3SkipsMetadataAndReadsTheFlags)
{
    // Level 0 takes 16 bytes and level 1, a single pixel of nines, takes 4. The nines would appear
    // elsewhere if the start of the data were off.
    Bytes pixels = repeated({1, 2, 3, 4}, 4);
    pixels.insert(pixels.end(), {9, 9, 9, 9});
    // 2 is the header flag for premultiplied alpha; 0 leaves the pixels straight.
    for (uint32_t flags : {0u, 2u}) {
        Image image;
        // The 12 metadata bytes hold 0xEE, which occurs nowhere in the pixels. If they were not
        // skipped, both levels would be shifted by 12 bytes.
        ASSERT_TRUE(decode(&image, pvrV3File(2, 2, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 2, flags, Bytes(12, 0xEE),
                                             pixels)));
        EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
        EXPECT_EQ(image.hasPremultipliedAlpha(), flags == 2);
        // For uncompressed data the length covers all levels, 16 + 4.
        EXPECT_EQ(image.getDataLen(), 20);
        EXPECT_EQ(levelLengths(image), (std::vector<int>{16, 4}));
        EXPECT_EQ(levelBytes(image, 1), (Bytes{9, 9, 9, 9}));
    }
}

// A format is described by channel names and bit counts, and the two together choose the render
// format: "rgb" gives RGB565 with 5, 6, 5 and RGB888 with 8, 8, 8. The level length of 16 pixels
// times the bytes per pixel confirms the choice.
TEST_F(ImagePvrTest, Version3UncompressedFormatsMapByChannels)
{
    struct Case {
        uint64_t format;
        PixelFormat expected;
        int bytesPerPixel;
    };
    const Case cases[] = {
        {pvrV3ChannelFormat("rgba", 4, 4, 4, 4), PixelFormat::RGBA4444, 2},
        {pvrV3ChannelFormat("rgba", 5, 5, 5, 1), PixelFormat::RGB5A1, 2},
        {pvrV3ChannelFormat("rgb", 5, 6, 5), PixelFormat::RGB565, 2},
        {pvrV3ChannelFormat("rgb", 8, 8, 8), PixelFormat::RGB888, 3},
        {pvrV3ChannelFormat("a", 8), PixelFormat::A8, 1},
        {pvrV3ChannelFormat("l", 8), PixelFormat::I8, 1},
        {pvrV3ChannelFormat("la", 8, 8), PixelFormat::AI88, 2},
    };
    for (const auto& test : cases) {
        Image image;
        ASSERT_TRUE(decode(&image, pvrV3File(4, 4, test.format, 1, 0, {}, Bytes(16 * test.bytesPerPixel, 3))))
            << static_cast<int>(test.expected);
        EXPECT_EQ(image.getRenderFormat(), test.expected);
        EXPECT_EQ(levelLengths(image), (std::vector<int>{16 * test.bytesPerPixel}));
    }
}

// The header announces 20 levels of 4 bytes and the 256 bytes would cover them, so the table's
// size is what ends the list, not a lack of data.
TEST_F(ImagePvrTest, Version3CountAboveSixteenStopsAtSixteen)
{
    Image image;
    ASSERT_TRUE(decode(&image, pvrV3File(1, 1, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 20, 0, {}, Bytes(256, 0))));
    EXPECT_EQ(image.getNumberOfMipmaps(), Image::kMaxMipmaps);
}

// A level count of 0 is accepted for uncompressed data: the pixels are kept and reachable through
// getData, while the mipmap table stays empty.
TEST_F(ImagePvrTest, Version3WithoutLevelsKeepsDataAsOneLevel)
{
    Image image;
    ASSERT_TRUE(decode(&image, pvrV3File(2, 2, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 0, 0, {}, Bytes(16, 0))));
    EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    EXPECT_EQ(image.getDataLen(), 16);
}

// Four identical 4-bit-per-pixel blocks: opaque black colour A, opaque white colour B.
constexpr uint32_t kBlackToWhite = 0xFFFF8000u;

// A block is 8 bytes, the modulation word first and the colour word second, both little-endian.
// Repeating one block makes all neighbours equal, so blending between blocks leaves its colour
// unchanged.
Bytes pvrtcBlocks(uint32_t modulation, uint32_t colors, size_t count)
{
    Bytes block;
    appendLittleEndian32(&block, modulation);
    appendLittleEndian32(&block, colors);
    return repeated(block, count);
}

// An 8 x 8 level takes 2 x 2 blocks of 8 bytes, 32 in all. Smaller levels still take two blocks
// each way, so the four levels use 4 x 32 = 128 bytes, the 16 blocks given.
TEST_F(ImagePvrTest, Pvrtc4WithoutDeviceSupportUnpacksEveryLevel)
{
    // Each half is 1 for opaque, then 11111 for red and zeros for green and blue.
    const uint32_t red = 0xFC00FC00u; // both colours opaque pure red, modulation mode 0
    Image image;
    ASSERT_TRUE(decode(&image, pvrV2File(8, 8, 0x19, 128, pvrtcBlocks(0, red, 16))));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(levelLengths(image), (std::vector<int>{256, 64, 16, 4}));
    EXPECT_EQ(image.getData(), image.getMipmaps()[0].address);
    // After unpacking, the length covers level 0 alone, 8 x 8 x 4; the smaller levels are reached
    // through the table. Uncompressed files report the sum of their levels instead.
    EXPECT_EQ(image.getDataLen(), 256);
    EXPECT_EQ(levelBytes(image, 0), repeated({255, 0, 0, 255}, 64));
    EXPECT_EQ(levelBytes(image, 3), (Bytes{255, 0, 0, 255}));
}

TEST_F(ImagePvrTest, Pvrtc2InVersion3UnpacksToRgba8888)
{
    // Opaque green in both halves: the top bit and the middle five bits are set. Bit 0 is clear,
    // which selects modulation mode 0.
    const uint32_t green = 0x83E083E0u;
    Image image;
    // At 2 bits per pixel a block spans 8 x 4 pixels, so 16 x 8 needs four blocks, as 8 x 8 does
    // at 4 bits.
    ASSERT_TRUE(decode(&image, pvrV3File(16, 8, 1, 1, 0, {}, pvrtcBlocks(0, green, 4))));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(levelBytes(image, 0), repeated({0, 255, 0, 255}, 128));
}

// One modulation word applied to black and white blocks. The gray that comes out shows the weight
// given to white.
struct ModulationCase {
    bool twoBitsPerPixel;
    bool mode1;
    uint32_t modulation;
    unsigned char gray;
    unsigned char alpha;
};

// In mode 0 the 2-bit values 0 to 3 weigh white by 0, 3/8, 5/8 and 1: 255 x 3 / 8 gives 95 and 255
// x 5 / 8 gives 159. In mode 1 of 4-bit data, values 1 and 2 both weigh it by half, 127, and 2
// also makes the pixel transparent. 2-bit data has one bit per pixel in mode 0; its mode 1
// averages neighbouring values, which changes nothing where they are all equal.
TEST(PvrtcDecoderTest, ModulationSelectsTheWeightBetweenTheColours)
{
    const ModulationCase cases[] = {
        {false, false, 0x00000000u, 0, 255},   {false, false, 0x55555555u, 95, 255},
        {false, false, 0xAAAAAAAAu, 159, 255}, {false, false, 0xFFFFFFFFu, 255, 255},
        {false, true, 0x55555555u, 127, 255},  {false, true, 0xAAAAAAAAu, 127, 0},
        {false, true, 0xFFFFFFFFu, 255, 255},  {true, false, 0x00000000u, 0, 255},
        {true, false, 0xFFFFFFFFu, 255, 255},  {true, true, 0x55555555u, 95, 255},
        {true, true, 0xAAAAAAAAu, 159, 255},
    };
    for (const auto& test : cases) {
        // Gives two blocks each way in both layouts, since a block is 8 pixels wide at 2 bits per
        // pixel and 4 at 4 bits.
        const uint32_t width = test.twoBitsPerPixel ? 16 : 8;
        // Bit 0 of the colour word selects the modulation mode. It is clear in kBlackToWhite, so
        // it can be added without changing a colour.
        const Bytes blocks = pvrtcBlocks(test.modulation, kBlackToWhite | (test.mode1 ? 1u : 0u), 4);
        // pvrtcDecompress gets no source length, so the input must have the computed size before
        // it is called.
        ASSERT_EQ(pvrtcCompressedDataSize(width, 8, test.twoBitsPerPixel), blocks.size());
        // 0x11 is none of the expected values, so a pixel left unwritten would be noticed.
        Bytes out(width * 8 * 4, 0x11);
        pvrtcDecompress(blocks.data(), width, 8, out.data(), test.twoBitsPerPixel);
        EXPECT_EQ(out, repeated({test.gray, test.gray, test.gray, test.alpha}, width * 8))
            << test.twoBitsPerPixel << " " << test.mode1 << " " << std::hex << test.modulation;
    }
}

// Two blocks across: the left one red, the right one blue (blocks sit in Morton order). Each
// pixel blends the colours of the blocks around it, so the columns between the blocks' centres
// mix the two.
TEST(PvrtcDecoderTest, NeighbouringBlocksBlendAcrossTheBorder)
{
    const Bytes red = pvrtcBlocks(0, 0xFC00FC00u, 2);  // blocks (0, 0) and (0, 1)
    // The low half ends in E rather than F because its last bit is the mode flag. The first colour
    // has 4 bits of blue, all set here, and modulation 0 uses this colour alone.
    const Bytes blue = pvrtcBlocks(0, 0x801F801Eu, 2); // blocks (1, 0) and (1, 1)
    Bytes blocks = red;
    blocks.insert(blocks.end(), blue.begin(), blue.end());
    Bytes out(8 * 8 * 4);
    pvrtcDecompress(blocks.data(), 8, 8, out.data(), false);
    // Both helpers read the top row. Blocks above and below have the same colour, so only the
    // horizontal blend shows in it.
    auto redAt = [&](int x) { return out[static_cast<size_t>(x) * 4]; };
    auto blueAt = [&](int x) { return out[static_cast<size_t>(x) * 4 + 2]; };
    EXPECT_EQ(redAt(2), 255); // centre of the red block
    EXPECT_EQ(blueAt(2), 0);
    EXPECT_EQ(redAt(6), 0); // centre of the blue block
    EXPECT_EQ(blueAt(6), 255);
    // Column 4 lies midway between the centres at 2 and 6, so each colour has half its weight: 255
    // / 2 rounds down to 127.
    EXPECT_EQ(redAt(4), 127); // halfway
    EXPECT_EQ(blueAt(4), 127);
}

// A 4-bit colour is repeated to 8 bits, 8 giving 0x88, 4 giving 0x44 and 2 giving 0x22. Index 0 of
// table 0 then adds 2 to each channel, which makes 0x8A, 0x46 and 0x24.
TEST(ImageEtcTest, PkmDecodesToRgb888)
{
    Image image;
    ASSERT_TRUE(decode(&image, pkmFile(4, 4, 4, 4, etc1IndividualBlock(8, 4, 2, 0, 0))));
    EXPECT_EQ(image.getFileType(), Image::Format::ETC);
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getNumberOfMipmaps(), 0);
    EXPECT_EQ(Bytes(image.getData(), image.getData() + image.getDataLen()), repeated({0x8A, 0x46, 0x24}, 16));
}

// The blocks cover 8 x 8 pixels but the picture is 6 x 5, so the right and bottom blocks are used
// in part. Blocks run row by row, and each has its own red so that the four sampled pixels tell
// which block they came from.
TEST(ImageEtcTest, PartialBlocksAreCutToTheImage)
{
    Bytes blocks;
    for (uint8_t red4 : {1, 2, 3, 4}) {
        const Bytes block = etc1IndividualBlock(red4, 0, 0, 0, 1); // +8
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    Image image;
    ASSERT_TRUE(decode(&image, pkmFile(8, 8, 6, 5, blocks)));
    // Rows are packed to the real width, 18 bytes each, not to the 24 bytes of the encoded width.
    ASSERT_EQ(image.getDataLen(), 6 * 5 * 3);
    auto redAt = [&](int x, int y) { return image.getData()[(y * 6 + x) * 3]; };
    EXPECT_EQ(redAt(0, 0), 0x11 + 8);
    EXPECT_EQ(redAt(5, 0), 0x22 + 8);
    EXPECT_EQ(redAt(0, 4), 0x33 + 8);
    EXPECT_EQ(redAt(5, 4), 0x44 + 8);
}

TEST(ImageEtcTest, DamagedPkmFilesFail)
{
    const Bytes block = etc1IndividualBlock(1, 1, 1, 0, 0);
    // 8 x 8 pixels need four blocks and get three. An encoded width of 8 for a width of 4 differs
    // by a whole block, so the file is not recognised as PKM.
    const RejectedFile cases[] = {
        {"encoded width 4 larger", pkmFile(8, 4, 4, 4, block)},
        {"zero width", pkmFile(0, 4, 0, 4, block)},
        {"fewer blocks than the size needs", pkmFile(8, 8, 8, 8, repeated(block, 3))},
        {"header only", pkmFile(4, 4, 4, 4, {})},
    };
    for (const auto& test : cases) {
        Image image;
        EXPECT_FALSE(decode(&image, test.file)) << test.name;
        EXPECT_EQ(image.getData(), nullptr) << test.name;
    }
}

TEST(ImageEtcTest, PvrVersion3Etc1UnpacksEachLevel)
{
    // Level 0 (8 x 8) takes four blocks; level 1 (4 x 4) is sized as two blocks each way too.
    Bytes data = repeated(etc1IndividualBlock(8, 8, 8, 0, 0), 4);
    // Another colour than level 0, so that the second level shows whether it was read from its own
    // blocks: 2 widens to 0x22 and plus 2 gives 0x24.
    const Bytes level1 = repeated(etc1IndividualBlock(2, 2, 2, 0, 0), 4);
    data.insert(data.end(), level1.begin(), level1.end());
    Image image;
    ASSERT_TRUE(decode(&image, pvrV3File(8, 8, 6, 2, 0, {}, data)));
    EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB888);
    // Decoded sizes at 3 bytes per pixel: 8 x 8 x 3 and 4 x 4 x 3.
    EXPECT_EQ(levelLengths(image), (std::vector<int>{192, 48}));
    EXPECT_EQ(image.getData(), image.getMipmaps()[0].address);
    EXPECT_EQ(levelBytes(image, 0), repeated({0x8A, 0x8A, 0x8A}, 64));
    EXPECT_EQ(levelBytes(image, 1), repeated({0x24, 0x24, 0x24}, 16));
}

// Unlike an uncompressed file, an ETC1 file with a level count of 0 ends up with one table entry,
// 4 x 4 x 3 = 48 bytes of decoded pixels.
TEST(ImageEtcTest, PvrVersion3Etc1WithoutLevelCountStillDecodes)
{
    Image image;
    ASSERT_TRUE(decode(&image, pvrV3File(4, 4, 6, 0, 0, {}, repeated(etc1IndividualBlock(8, 8, 8, 0, 0), 4))));
    EXPECT_EQ(levelLengths(image), (std::vector<int>{48}));
    EXPECT_EQ(image.getDataLen(), 48);
}

// Differential mode: base red 31 with delta +3 wraps to 2 in the right half; flip off.
TEST(Etc1DecoderTest, DifferentialColourWrapsModulo32AndClamps)
{
    // The first byte holds the 5-bit base red and a 3-bit signed delta. In byte 3, bit 1 selects
    // differential mode, and the clear bits choose table 0 for both halves and no flip. Zero index
    // bits make each pixel use +2.
    const Bytes block = {(31 << 3) | 3, 0, 0, 0x02, 0, 0, 0, 0};
    unsigned char out[4 * 4 * 3] = {};
    // The last two arguments are bytes per pixel and bytes per row; 0 means success.
    ASSERT_EQ(etc1DecodeImage(block.data(), out, 4, 4, 3, 12), 0);
    EXPECT_EQ(out[0], 255);           // 255 + 2, clamped
    // 31 + 3 = 34, and 34 modulo 32 is 2. Pixel 3 of the first row lies in the right half, which
    // uses this second colour.
    EXPECT_EQ(out[3 * 3], 16 + 2);    // (2 << 3) | (2 >> 2), plus 2
    EXPECT_EQ(out[3 * 12 + 0], 255);  // bottom-left, left half
}

TEST(Etc1DecoderTest, FlipSplitsTheBlockIntoTopAndBottom)
{
    Bytes block = etc1IndividualBlock(0, 0, 0, 0, 0);
    // In individual mode the high four bits belong to the first half and the low four to the
    // second.
    block[0] = 0x1F; // red 1 in the top half, 15 in the bottom half
    block[3] |= 1;   // flip
    unsigned char out[4 * 4 * 3] = {};
    ASSERT_EQ(etc1DecodeImage(block.data(), out, 4, 4, 3, 12), 0);
    // Without the flip, column 3 would be in the second half and give 255. With it, rows 0 and 1
    // share the first colour whatever the column.
    EXPECT_EQ(out[3 * 3], 0x11 + 2);        // (3, 0)
    EXPECT_EQ(out[2 * 12 + 0], 255);        // (0, 2), clamped
}

TEST(Etc1DecoderTest, WritesRgb565OrRefusesOtherPixelSizes)
{
    const Bytes block = etc1IndividualBlock(15, 0, 15, 0, 0); // (255, 2, 255)
    unsigned char out[4 * 4 * 2] = {};
    ASSERT_EQ(etc1DecodeImage(block.data(), out, 4, 4, 2, 8), 0);
    EXPECT_EQ(out[0], 0x1F); // low byte of 0xF81F
    EXPECT_EQ(out[1], 0xF8);
    // With 4 bytes per pixel the decoder returns -1.
    EXPECT_EQ(etc1DecodeImage(block.data(), out, 4, 4, 4, 16), -1);
    // A height of 0 counts as success, as there is nothing to write.
    EXPECT_EQ(etc1DecodeImage(block.data(), out, 4, 0, 3, 12), 0);
}

using TgaRecord = std::unique_ptr<TgaImage, void (*)(TgaImage*)>;

// Frees the record with tgaDestroy when it goes out of scope. Callers pass temporary files and
// read the pixels afterwards, so the record has to own its pixels rather than point into the file.
TgaRecord load(const Bytes& file)
{
    return TgaRecord(tgaLoadBuffer(file.data(), static_cast<long>(file.size())), tgaDestroy);
}

// Two rows of two BGRA pixels.
const Bytes kBgraRows = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};

TEST(ImageTgaTest, UncompressedPixelsTurnRgbAndTheRecordKeepsRowsBottomUp)
{
    // Blue and red change places in each pixel, so 1, 2, 3, 4 becomes 3, 2, 1, 4; alpha stays
    // last.
    const Bytes fileOrder = {3, 2, 1, 4, 7, 6, 5, 8, 13, 12, 11, 14, 17, 16, 15, 18};
    const Bytes reversed = {13, 12, 11, 14, 17, 16, 15, 18, 3, 2, 1, 4, 7, 6, 5, 8};
    for (uint8_t descriptor : {0x00, 0x20}) {
        TgaRecord record = load(tgaFile(2, 2, 2, 32, descriptor, kBgraRows));
        ASSERT_EQ(record->status, kTgaOk);
        // With descriptor 0x00 the file already starts with the bottom row and keeps its order.
        // With 0x20 it starts with the top row, so the record swaps the two rows.
        EXPECT_EQ(Bytes(record->pixels, record->pixels + 16), descriptor ? reversed : fileOrder);
        Image image;
        ASSERT_TRUE(decode(&image, tgaFile(2, 2, 2, 32, descriptor, kBgraRows)));
        EXPECT_EQ(image.getFileType(), Image::Format::TGA);
        EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGBA8888);
        EXPECT_FALSE(image.hasPremultipliedAlpha());
    }
}

// A TGA file stores its bottom row first unless the descriptor's bit 5 says top-down. Whatever
// the type and depth, an image holds the picture's top row first, as every other decoder does,
// while the raw record the tile-map atlas reads keeps the bottom row first.
TEST(ImageTgaTest, ImagesHoldTheTopRowFirstForEveryTypeAndOrigin)
{
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t depth;
        uint8_t descriptor;
    };
    const Case cases[] = {
        {"grey, bottom-up", 3, 8, 0x00},          {"grey, top-down", 3, 8, 0x20},
        {"24-bit, bottom-up", 2, 24, 0x00},       {"24-bit, top-down", 2, 24, 0x20},
        {"32-bit, bottom-up", 2, 32, 0x08},       {"32-bit, top-down", 2, 32, 0x28},
        {"16-bit, bottom-up", 2, 16, 0x00},       {"16-bit, top-down", 2, 16, 0x20},
        {"run-length, bottom-up", 10, 24, 0x00},  {"run-length, top-down", 10, 24, 0x20},
        {"run-length 32, top-down", 10, 32, 0x28},
    };
    // One pixel per row, three rows, each row's bytes all one value. What a row decodes to comes
    // from a one-row file of it, so colour conversion does not enter the comparison.
    const Bytes rowValues = {0x11, 0x55, 0x99};
    for (const Case& test : cases) {
        const int bytes = test.depth / 8;
        Bytes body;
        if (test.type == 10) {
            // A count byte with the top bit clear starts a raw packet of value + 1 pixels, here 3.
            body.push_back(0x02); // one raw packet of three pixels
        }
        for (unsigned char value : rowValues) {
            body.insert(body.end(), static_cast<size_t>(bytes), value);
        }
        const Bytes file = tgaFile(test.type, 1, 3, test.depth, test.descriptor, body);
        // What each file row turns into on its own (a one-row image has no order to get wrong).
        std::vector<Bytes> decodedRows;
        for (unsigned char value : rowValues) {
            // Run-length files need a packet of their own here too: 0x00 announces one raw pixel.
            Bytes rowBody = test.type == 10 ? Bytes{0x00} : Bytes{};
            rowBody.insert(rowBody.end(), static_cast<size_t>(bytes), value);
            Image row;
            // Uses the same type, depth and descriptor as the full file, so that alpha and channel
            // handling match and the comparison is about row order alone.
            ASSERT_TRUE(decode(&row, tgaFile(test.type, 1, 1, test.depth, test.descriptor, rowBody))) << test.name;
            decodedRows.emplace_back(row.getData(), row.getData() + row.getDataLen());
        }
        const bool topDown = (test.descriptor & 0x20) != 0;
        Bytes topFirst;
        Bytes bottomFirst;
        for (int i = 0; i < 3; ++i) {
            // A top-down file has its top row at index 0, a bottom-up one at index 2. Output row i
            // therefore comes from file row i or 2 - i, and the bottom-first list takes the
            // opposite choice.
            const Bytes& top = decodedRows[static_cast<size_t>(topDown ? i : 2 - i)];
            const Bytes& bottom = decodedRows[static_cast<size_t>(topDown ? 2 - i : i)];
            topFirst.insert(topFirst.end(), top.begin(), top.end());
            bottomFirst.insert(bottomFirst.end(), bottom.begin(), bottom.end());
        }

        Image image;
        ASSERT_TRUE(decode(&image, file)) << test.name;
        EXPECT_EQ(Bytes(image.getData(), image.getData() + image.getDataLen()), topFirst) << test.name;
        TgaRecord record = load(file);
        ASSERT_EQ(record->status, kTgaOk) << test.name;
        // The record is compared with rows taken from decoded images, so this also shows that its
        // colours are already converted. Both have as many bytes per pixel as the file.
        EXPECT_EQ(Bytes(record->pixels, record->pixels + 3 * bytes), bottomFirst) << test.name;
    }
}

TEST(ImageTgaTest, DepthsMapToRenderFormats)
{
    struct Case {
        uint8_t type;
        uint8_t depth;
        PixelFormat expected;
    };
    for (const Case& test : {Case{2, 24, PixelFormat::RGB888}, Case{2, 16, PixelFormat::RGB5A1},
                             Case{3, 8, PixelFormat::I8}, Case{10, 32, PixelFormat::RGBA8888}}) {
        const int bytes = test.depth / 8;
        // 0x83 has the top bit set and repeats the next pixel 3 + 1 = 4 times, which fills the 2 x
        // 2 image. The other types store four pixels outright.
        const Bytes body = test.type == 10 ? Bytes{0x83, 1, 2, 3, 4} : Bytes(static_cast<size_t>(4 * bytes), 9);
        Image image;
        ASSERT_TRUE(decode(&image, tgaFile(test.type, 2, 2, test.depth, 0, body))) << int{test.depth};
        EXPECT_EQ(image.getRenderFormat(), test.expected);
        EXPECT_EQ(image.getDataLen(), 4 * bytes);
    }
}

// One RGB5A1 pixel (a little-endian R5G5B5A1 word) widened to 8-bit RGBA.
Bytes rgb5a1Pixel(const Image& image, int index)
{
    // Joins the bytes low first, so the result does not depend on the machine's byte order.
    const unsigned word = image.getData()[index * 2] | (image.getData()[index * 2 + 1] << 8);
    // Copies the top three bits into the freed low ones, so 31 becomes 248 + 7 = 255 and 0 stays
    // 0.
    const auto widen = [](unsigned five) { return static_cast<unsigned char>((five << 3) | (five >> 2)); };
    // Red takes bits 11 to 15, green 6 to 10 and blue 1 to 5, with alpha in bit 0. In the file's
    // own words alpha is at the top, so decoding has to move it.
    return {widen((word >> 11) & 31), widen((word >> 6) & 31), widen((word >> 1) & 31),
            static_cast<unsigned char>((word & 1) ? 255 : 0)};
}

// The file holds little-endian A1R5G5B5 words: red with its top bit set, then pure blue. The top
// bit is alpha only when the descriptor counts one attribute bit; otherwise pixels are opaque.
TEST(ImageTgaTest, SixteenBitPixelsComeOutInTheirColours)
{
    // 0xFC00 and 0x001F, low byte first. Blue has its top bit clear, so its alpha tells whether
    // that bit was used.
    const Bytes redThenBlue = {0x00, 0xFC, 0x1F, 0x00};
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t descriptor;
        Bytes body;
        Bytes blueAlpha;
    };
    // With no attribute bits in the descriptor, blue is opaque despite its clear top bit; with one
    // it turns transparent. The run-length body gives each pixel its own repeat packet of length
    // one, so packets go through the same conversion.
    const Case cases[] = {
        {"no alpha bit", 2, 0x00, redThenBlue, {255}},
        {"alpha bit", 2, 0x01, redThenBlue, {0}},
        {"run-length, alpha bit", 10, 0x01, {0x80, 0x00, 0xFC, 0x80, 0x1F, 0x00}, {0}},
    };
    for (const auto& test : cases) {
        Image image;
        ASSERT_TRUE(decode(&image, tgaFile(test.type, 2, 1, 16, test.descriptor, test.body))) << test.name;
        EXPECT_EQ(image.getRenderFormat(), PixelFormat::RGB5A1) << test.name;
        EXPECT_EQ(rgb5a1Pixel(image, 0), (Bytes{255, 0, 0, 255})) << test.name;
        EXPECT_EQ(rgb5a1Pixel(image, 1), (Bytes{0, 0, 255, test.blueAlpha[0]})) << test.name;
    }
}

// A header followed by an image ID of 5 bytes and a colour map of two 24-bit entries, which
// true-colour files may carry and the pixels follow.
Bytes withIdAndColourMap(Bytes file)
{
    const Bytes extras = {'h', 'e', 'l', 'l', 'o', 9, 9, 9, 8, 8, 8};
    // The extras belong between the 18-byte header and the pixels: 5 bytes of ID, then 2 x 3 bytes
    // of colour map, 11 in all.
    file.insert(file.begin() + 18, extras.begin(), extras.end());
    file[0] = 5;  // image ID length
    file[1] = 1;  // colour map present
    file[5] = 2;  // two entries
    file[7] = 24; // of 24 bits
    return file;
}

TEST(ImageTgaTest, ImageIdAndColourMapAreSkipped)
{
    const Bytes rgb = {30, 20, 10, 3, 2, 1};
    for (uint8_t type : {2, 10}) {
        // The run-length body differs by its first byte, which announces a raw packet of two
        // pixels. If the extras were not skipped, their first byte would be taken for a packet
        // header.
        const Bytes body = type == 2 ? Bytes{10, 20, 30, 1, 2, 3} : Bytes{0x01, 10, 20, 30, 1, 2, 3};
        Image image;
        ASSERT_TRUE(decode(&image, withIdAndColourMap(tgaFile(type, 2, 1, 24, 0, body)))) << int{type};
        EXPECT_EQ(Bytes(image.getData(), image.getData() + image.getDataLen()), rgb) << int{type};
    }
    // The pixels are counted after the extras: one byte short is a reading error.
    Bytes cut = withIdAndColourMap(tgaFile(2, 2, 1, 24, 0, {10, 20, 30, 1, 2, 3}));
    cut.pop_back();
    EXPECT_EQ(load(cut)->status, kTgaReadingError);
}

TEST(ImageTgaTest, RunLengthPacketsRepeatAndCopyPixels)
{
    // A repeat packet of 3 pixels, then a raw packet of 2.
    const Bytes body = {0x82, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6};
    TgaRecord record = load(tgaFile(10, 5, 1, 24, 0, body));
    ASSERT_EQ(record->status, kTgaOk);
    EXPECT_EQ(Bytes(record->pixels, record->pixels + 15),
              (Bytes{30, 20, 10, 30, 20, 10, 30, 20, 10, 3, 2, 1, 6, 5, 4}));
}

TEST(ImageTgaTest, TruncatedRunLengthDataStillLoads)
{
    // The first packet gives two pixels. The second promises six but has 2 bytes, less than one
    // pixel.
    const Bytes body = {0x81, 10, 20, 30, 0x05, 1, 2};
    TgaRecord record = load(tgaFile(10, 4, 2, 24, 0, body));
    ASSERT_EQ(record->status, kTgaOk);
    // Pixels without data stay zero and the status is still OK, whereas an uncompressed file that
    // is cut short gives a reading error.
    EXPECT_EQ(Bytes(record->pixels, record->pixels + 9), (Bytes{30, 20, 10, 30, 20, 10, 0, 0, 0}));
    Image image;
    EXPECT_TRUE(decode(&image, tgaFile(10, 4, 2, 24, 0, body)));
}

// A refused file still yields a record, whose status tells the reason and which has to be
// destroyed like a good one. Image must refuse the same files.
TEST(ImageTgaTest, BadFilesGiveTheirStatus)
{
    struct Case {
        const char* name;
        Bytes file;
        int32_t status;
    };
    Bytes seventeenBytes = tgaFile(2, 1, 1, 32, 0, {});
    seventeenBytes.pop_back();
    // The two huge files end differently. 32767 x 32767 x 2 is 2,147,352,578, just below INT_MAX,
    // and the 64 bytes present are found too few. At 4 bytes per pixel the size passes INT_MAX,
    // and a run-length body gives no such hint of how many pixels it holds, so the size itself is
    // refused.
    const Case cases[] = {
        {"colour-mapped", tgaFile(1, 2, 2, 8, 0, Bytes(4, 0)), kTgaIndexedColor},
        {"unknown type", tgaFile(9, 2, 2, 8, 0, Bytes(4, 0)), kTgaUnsupportedType},
        {"seventeen bytes", seventeenBytes, kTgaMemoryOrHeaderError},
        {"negative width", tgaFile(2, -2, 2, 32, 0, Bytes(16, 0)), kTgaMemoryOrHeaderError},
        {"zero height", tgaFile(2, 2, 0, 32, 0, {}), kTgaMemoryOrHeaderError},
        {"depth below 8 bits", tgaFile(2, 2, 2, 4, 0, Bytes(4, 0)), kTgaMemoryOrHeaderError},
        {"truncated pixels", tgaFile(2, 2, 2, 32, 0, Bytes(15, 0)), kTgaReadingError},
        {"huge uncompressed", tgaFile(2, 32767, 32767, 16, 0, Bytes(64, 0)), kTgaReadingError},
        {"huge run-length", tgaFile(10, 32767, 32767, 32, 0, {0x81, 1, 2, 3, 4}), kTgaMemoryOrHeaderError},
    };
    for (const auto& test : cases) {
        TgaRecord record = load(test.file);
        ASSERT_NE(record, nullptr) << test.name;
        EXPECT_EQ(record->status, test.status) << test.name;
        Image image;
        EXPECT_FALSE(decode(&image, test.file)) << test.name;
    }
    // With no buffer there is no record at all, and tgaDestroy accepts the null that a caller may
    // then hold.
    EXPECT_EQ(tgaLoadBuffer(nullptr, 10), nullptr);
    tgaDestroy(nullptr);
}

// Types 1, 9 and 11 are named in the log as unsupported TGA variants, while type 77 and a 4-byte
// buffer count as an unknown format. This keeps a valid but unsupported file apart from data that
// is no TGA.
TEST(ImageTgaTest, RefusedFilesSayWhatIsUnsupported)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"colour-mapped", withIdAndColourMap(tgaFile(1, 2, 1, 8, 0, {0, 1})),
         "Image: colour-mapped TGA files (image type 1) are not supported"},
        {"run-length colour-mapped", tgaFile(9, 2, 1, 8, 0, {0x81, 0}),
         "Image: run-length colour-mapped TGA files (image type 9) are not supported"},
        {"run-length greyscale", tgaFile(11, 2, 1, 8, 0, {0x81, 0}),
         "Image: run-length greyscale TGA files (image type 11) are not supported"},
        {"unsupported depth", tgaFile(2, 2, 2, 8, 0, Bytes(4, 0)),
         "Image: TGA files of type 2 with 8 bits per pixel are not supported"},
        {"cut short", tgaFile(2, 2, 2, 32, 0, Bytes(15, 0)), "Image: TGA file of 2 x 2 pixels is cut short"},
        {"unknown type", tgaFile(77, 2, 2, 32, 0, Bytes(16, 0)), "Image: unknown image format"},
        {"four bytes", Bytes{1, 2, 3, 4}, "Image: unknown image format"},
    };
    for (const Case& test : cases) {
        testing::internal::CaptureStdout();
        Image image;
        EXPECT_FALSE(decode(&image, test.file)) << test.name;
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find(test.message), std::string::npos) << test.name << ": " << logged;
        // Whatever the reason for the refusal, the log must not also claim that the file is no
        // TGA.
        EXPECT_EQ(logged.find("not a TGA file"), std::string::npos) << test.name << ": " << logged;
    }
}

// The two layers differ here. The loader has the 4 bytes it needs and reports OK, but true colour
// at 8 bits has no render format, so Image refuses the file and keeps no pixels.
TEST(ImageTgaTest, UnsupportedDepthLoadsButMakesNoImage)
{
    const Bytes file = tgaFile(2, 2, 2, 8, 0, Bytes(4, 0));
    EXPECT_EQ(load(file)->status, kTgaOk);
    Image image;
    EXPECT_FALSE(decode(&image, file));
    EXPECT_EQ(image.getData(), nullptr);
}

TEST(ImageTgaTest, LoadsFilesThroughTheFileService)
{
    TempDir folder;
    const Bytes file = tgaFile(3, 2, 1, 8, 0, {7, 9});
    const std::string path = folder.write("tiles.tga", std::string(file.begin(), file.end()));
    // A raw pointer, so this test has to destroy the record itself.
    TgaImage* record = tgaLoad(path.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->status, kTgaOk);
    EXPECT_EQ(record->pixels[1], 9);
    tgaDestroy(record);
    // A file that cannot be read gives null, not a record with an error status, so callers have to
    // check the pointer before the status.
    EXPECT_EQ(tgaLoad((folder.path() + "missing.tga").c_str()), nullptr);
    // There is no fixture here to drop the shared instance, so the test does it after its last
    // load.
    FileUtils::destroyInstance();
}

} // namespace
} // namespace qf::test
