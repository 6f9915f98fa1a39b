/*
 * Uploads small known pixel arrays, mipmap levels, images and text into textures on a real GL
 * context, then checks the result by drawing and reading pixels back or by asking GL for the state
 * left behind. A typical test takes a texture from the fixture, picks nearest filtering, uploads,
 * clears the surface, draws and samples the surface through the context. Surface rows count from
 * the bottom while pixel arrays start with the top row, so expected positions are flipped
 * vertically. Default alpha format, content scale and unpack alignment live outside the texture,
 * so tests that depend on them set them before the step they check.
 */
#include "TextureFixture.h"

#include "core/base/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "scene/label/FontDefinition.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qf::test {
namespace {

using PixelFormat = Texture2D::PixelFormat;
using Rgba = std::array<uint8_t, 4>;

Bytes shorts(std::initializer_list<uint16_t> values)
{
    // Two bytes per value, in the machine's own byte order, because GL reads packed 16-bit pixels
    // as whole shorts, not as separate bytes.
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// 2 × 2 pixels, rows top first, and what GL hands back for each when drawn without blending.
struct FormatCase {
    // Shown by SCOPED_TRACE, so a failed check inside the shared loop tells which format it
    // belongs to.
    const char* name;
    PixelFormat format;
    // Tightly packed, so the length is 4 pixels times the pixel size: 16 bytes for RGBA8888, 12
    // for RGB888, 8 for the 16-bit formats, 4 for A8 and I8.
    Bytes pixels;
    std::array<Rgba, 4> drawn; // top left, top right, bottom left, bottom right
};

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
// White with zero alpha shows two things at once: the alpha bits are unpacked, and the colour is
// not multiplied by them on the way.
const Rgba kClearWhite{255, 255, 255, 0};
const Rgba kWhite{255, 255, 255, 255};

// Gives the same four colours in each colour format, as far as it can hold them. In RGBA4444,
// 0xF00F is red 15, green 0, blue 0, alpha 15, and 15 of 15 reads back as 255. In RGB5A1 the
// lowest bit is alpha, so 0xFFFE is white with alpha 0. A8 yields black with the stored alpha, I8
// an opaque grey, and AI88 stores intensity before alpha, so the bytes 128, 255 become opaque mid
// grey.
std::vector<FormatCase> formatCases()
{
    return {
        {"RGBA8888", PixelFormat::RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0},
         {kRed, kGreen, kBlue, kClearWhite}},
        {"RGB888", PixelFormat::RGB888, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {kRed, kGreen, kBlue, kWhite}},
        {"RGB565", PixelFormat::RGB565, shorts({0xF800, 0x07E0, 0x001F, 0xFFFF}), {kRed, kGreen, kBlue, kWhite}},
        {"RGBA4444", PixelFormat::RGBA4444, shorts({0xF00F, 0x0F0F, 0x00FF, 0xFFF0}),
         {kRed, kGreen, kBlue, kClearWhite}},
        {"RGB5A1", PixelFormat::RGB5A1, shorts({0xF801, 0x07C1, 0x003F, 0xFFFE}), {kRed, kGreen, kBlue, kClearWhite}},
        {"A8", PixelFormat::A8, {255, 128, 0, 64}, {{{0, 0, 0, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}, {0, 0, 0, 64}}}},
        {"I8", PixelFormat::I8, {255, 128, 0, 64},
         {{{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}, {64, 64, 64, 255}}}},
        {"AI88", PixelFormat::AI88, {255, 0, 128, 255, 0, 128, 64, 32},
         {{{255, 255, 255, 0}, {128, 128, 128, 255}, {0, 0, 0, 128}, {64, 64, 64, 32}}}},
    };
}

// Samples the middle of each 32 × 32 quarter of a 64 × 64 drawing. The order is that of
// FormatCase::drawn, so the top quarters come first and have the larger y, 48.
std::array<Rgba, 4> quadrantCentres(const GlesContext& context)
{
    return {context.pixelAt(16, 48), context.pixelAt(48, 48), context.pixelAt(16, 16), context.pixelAt(48, 16)};
}

TEST_F(TextureTest, EveryUncompressedFormatUploadsAndDrawsItsPixels)
{
    for (const FormatCase& test : formatCases()) {
        SCOPED_TRACE(test.name);
        Texture2D* texture = makeTexture();
        // Nearest filtering makes a whole quadrant carry one texel's colour. With linear filtering
        // the 2 × 2 texture stretched over 64 × 64 would blend neighbours.
        texture->setAliasTexParameters();
        ASSERT_TRUE(texture->initWithData(test.pixels.data(), static_cast<ssize_t>(test.pixels.size()), test.format,
                                          2, 2, Size::ZERO));
        EXPECT_EQ(texture->getPixelFormat(), test.format);
        EXPECT_EQ(texture->getPixelsWide(), 2);
        EXPECT_EQ(texture->getPixelsHigh(), 2);
        EXPECT_EQ(texture->getContentSizeInPixels(), Size(2, 2));
        // The image fills the whole GL texture, with no padding up to a larger size, so both
        // coordinates end at 1.
        EXPECT_EQ(texture->getMaxS(), 1.0f);
        EXPECT_EQ(texture->getMaxT(), 1.0f);
        EXPECT_FALSE(texture->hasPremultipliedAlpha());
        EXPECT_FALSE(texture->hasMipmaps());
        // A plain upload picks the position-texture program by itself, and drawInRect below relies
        // on it.
        EXPECT_EQ(texture->getGLProgram(),
                  GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));

        // Each format starts from an empty surface, so a draw that does nothing cannot pass on the
        // pixels of the format before.
        clearSurface();
        texture->drawInRect(Rect(0, 0, 64, 64));
        const auto drawn = quadrantCentres(_context);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(pixelNear(drawn[i], test.drawn[i])) << "quadrant " << i;
        }
    }
}

TEST_F(TextureTest, BGRA8888UploadsWhereTheDriverTakesIt)
{
    // The format is an extension in GLES, so its absence is a skip and not a failure.
    if (!std::strstr(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_EXT_texture_format_BGRA8888")) {
        GTEST_SKIP() << "the driver has no BGRA8888 textures";
    }
    // Blue comes first in memory: 0, 0, 255, 255 is opaque red, and the third pixel, 255, 0, 0,
    // 255, is opaque blue. If the bytes were taken as RGBA, the two would swap.
    const Bytes pixels = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 0};
    Texture2D* texture = makeTexture();
    texture->setAliasTexParameters();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PixelFormat::BGRA8888, 2, 2, Size::ZERO));
    texture->drawInRect(Rect(0, 0, 64, 64));
    const auto drawn = quadrantCentres(_context);
    EXPECT_TRUE(pixelNear(drawn[0], kRed));
    EXPECT_TRUE(pixelNear(drawn[2], kBlue));
}

TEST_F(TextureTest, DrawAtPointCoversThePixelSizeWithTheFirstRowOnTop)
{
    const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2D* texture = makeTexture();
    texture->setAliasTexParameters();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PixelFormat::RGBA8888, 2, 2, Size::ZERO));
    clearSurface();
    // Drawn at (10, 20), the 2 × 2 image covers x 10 to 11 and y 20 to 21. The first row lands at
    // y 21 because y grows upwards; the three probes at x 9, x 12 and y 22 check that nothing
    // spills over the edge.
    texture->drawAtPoint(Vec2(10, 20));
    EXPECT_TRUE(pixelNear(_context.pixelAt(10, 21), kRed));
    EXPECT_TRUE(pixelNear(_context.pixelAt(11, 21), kGreen));
    EXPECT_TRUE(pixelNear(_context.pixelAt(10, 20), kBlue));
    EXPECT_TRUE(pixelNear(_context.pixelAt(11, 20), kWhite));
    EXPECT_TRUE(pixelNear(_context.pixelAt(9, 20), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(_context.pixelAt(12, 21), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(_context.pixelAt(10, 22), {0, 0, 0, 0}));

    // maxS and maxT crop the drawn part and the sampled part alike.
    texture->setMaxS(0.5f);
    // Half of 2 × 2 leaves one pixel, at (10, 20). It shows the first texel of the first row, so
    // red now stands where the full image had blue.
    texture->setMaxT(0.5f);
    clearSurface();
    texture->drawAtPoint(Vec2(10, 20));
    EXPECT_TRUE(pixelNear(_context.pixelAt(10, 20), kRed));
    EXPECT_TRUE(pixelNear(_context.pixelAt(11, 20), {0, 0, 0, 0}));
}

// The expected alignment is the largest of 8, 4, 2 and 1 that divides the row's bytes. Three
// RGB888 pixels make 9 bytes, hence 1; three RGB565 pixels make 6, hence 2; sixteen I8 pixels make
// 16, hence 8. A larger alignment would make GL skip padding bytes that the rows do not have.
TEST_F(TextureTest, UnpackAlignmentFollowsTheRowLength)
{
    const struct {
        PixelFormat format;
        int width;
        GLint alignment;
    } cases[] = {
        {PixelFormat::RGB888, 3, 1},   {PixelFormat::RGBA8888, 2, 8}, {PixelFormat::RGB565, 3, 2},
        {PixelFormat::RGBA8888, 1, 4}, {PixelFormat::A8, 6, 2},       {PixelFormat::I8, 16, 8},
    };
    // 64 bytes are more than the longest row here needs; a surplus does not make the upload fail.
    const Bytes pixels(64, 0x7F);
    for (const auto& test : cases) {
        Texture2D* texture = makeTexture();
        // Starts from an alignment other than the expected one, so the value read afterwards must
        // have been set by the upload.
        glPixelStorei(GL_UNPACK_ALIGNMENT, test.alignment == 1 ? 8 : 1);
        ASSERT_TRUE(texture->initWithData(pixels.data(), 64, test.format, test.width, 1, Size::ZERO));
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), test.alignment) << test.width;
    }
}

TEST_F(TextureTest, UploadFailuresAreReportedAsFailure)
{
    const Bytes pixels(64, 0);
    const MipmapInfo level{const_cast<unsigned char*>(pixels.data()), 64};
    Texture2D* texture = makeTexture();

    EXPECT_FALSE(texture->initWithMipmaps(&level, 0, PixelFormat::RGBA8888, 2, 2)) << "no level";
    // Formats for which no uncompressed row length can be worked out are refused, though the level
    // itself has data.
    for (PixelFormat rowless : {PixelFormat::NONE, PixelFormat::AUTO, PixelFormat::ETC}) {
        EXPECT_FALSE(texture->initWithMipmaps(&level, 1, rowless, 2, 2)) << static_cast<int>(rowless);
    }
    // The next check needs a driver without PVRTC. The 32 bytes are the right length for 8 × 8
    // pixels at 4 bits, so the refusal comes from the format and not from the size.
    ASSERT_FALSE(Configuration::getInstance()->supportsPVRTC());
    EXPECT_FALSE(texture->initWithData(pixels.data(), 32, PixelFormat::PVRTC4, 8, 8, Size::ZERO));
    // GL rejects a negative width with an error, which the upload has to turn into false.
    EXPECT_FALSE(texture->initWithData(pixels.data(), 64, PixelFormat::RGBA8888, -1, 2, Size::ZERO)) << "GL error";
    // None of the failed attempts leaves its format behind, and the GL error they raised has been
    // consumed, so later checks of glGetError start from a clean state.
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::AUTO);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, LevelsShorterThanTheirSizeAreRefusedBeforeGLReadsThem)
{
    // One byte short: 2 × 2 pixels of RGBA8888 need 16. GL takes no length for uncompressed data
    // and would read past the end.
    const Bytes pixels(15, 0);
    Texture2D* texture = makeTexture();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texture->initWithData(pixels.data(), 15, PixelFormat::RGBA8888, 2, 2, Size::ZERO));
    // The log names the length that was given, and the name of 0 below shows that no GL texture is
    // kept for the refused data.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("15 bytes"), std::string::npos);
    EXPECT_EQ(texture->getName(), 0u);

    // No data at all only reserves the storage.
    EXPECT_TRUE(texture->initWithData(nullptr, 0, PixelFormat::RGBA8888, 2, 2, Size::ZERO));
}

TEST_F(TextureTest, AnImageWhoseUploadFailsIsNotReportedAsUploaded)
{
    // One pixel announcing 16 mipmap levels: GL has no level 15 to put the last one in.
    Image* image = decodedImage(pvrV3File(1, 1, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 16, 0, {}, Bytes(16 * 16, 9)));
    // The decoder has to accept all 16 levels first; otherwise the false below would not come from
    // the upload.
    ASSERT_EQ(image->getNumberOfMipmaps(), 16);
    Texture2D* texture = makeTexture();
    EXPECT_FALSE(texture->initWithImage(image));
    image->release();
}

TEST_F(TextureTest, MipmapLevelsUploadWithMipmapFilters)
{
    // A full chain for 4 × 4 RGBA8888: 4 × 4, 2 × 2 and 1 × 1 pixels take 64, 16 and 4 bytes.
    const Bytes level0(4 * 4 * 4, 200), level1(2 * 2 * 4, 100), level2(4, 50);
    const MipmapInfo levels[] = {{const_cast<unsigned char*>(level0.data()), 64},
                                 {const_cast<unsigned char*>(level1.data()), 16},
                                 {const_cast<unsigned char*>(level2.data()), 4}};
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithMipmaps(levels, 3, PixelFormat::RGBA8888, 4, 4));
    EXPECT_TRUE(texture->hasMipmaps());
    // Rows get shorter with each level, and here the mipmap path leaves the alignment at 1,
    // although the 16-byte rows of the first level would allow 8.
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    // Switching filters on a mipmapped texture must keep a mipmap form of the minifying filter.
    // Magnifying has no mipmap forms, so it changes between plain nearest and linear.
    texture->setAliasTexParameters();
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(TextureTest, AntiAliasDefaultComesFromTheView)
{
    // The director is started again with anti-aliasing off before the texture exists, since the
    // default is picked up from the view. No filter is set on the texture itself, so the nearest
    // filters can come from nowhere else.
    endDirector();
    attachDirector(false);
    const Bytes pixels(4, 0);
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 4, PixelFormat::RGBA8888, 1, 1, Size::ZERO));
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

TEST_F(TextureTest, FilterSwitchesWithoutAGLNameOnlyChangeTheFlag)
{
    Texture2D* texture = makeTexture();
    // There is no GL texture to bind yet, so the call must raise no GL error and still be
    // remembered: the upload below applies nearest filtering in place of the view's linear
    // default.
    texture->setAliasTexParameters();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const Bytes pixels(4, 0);
    ASSERT_TRUE(texture->initWithData(pixels.data(), 4, PixelFormat::RGBA8888, 1, 1, Size::ZERO));
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    texture->setAntiAliasTexParameters();
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

TEST_F(TextureTest, TexParametersAndGeneratedMipmaps)
{
    const Bytes pixels(4 * 4 * 4, 0);
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 64, PixelFormat::RGBA8888, 4, 4, Size::ZERO));
    // The values are in the order minifying filter, magnifying filter, wrap S, wrap T. The two
    // wrap modes differ so that a swap would show. GLES 2 allows repeating and mipmap generation
    // for power-of-two sizes such as this 4 × 4.
    texture->setTexParameters({GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT});
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(boundTextureParameter(texture, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);

    // A mipmap filter alone does not count as having mipmaps; the flag changes once the levels are
    // generated.
    EXPECT_FALSE(texture->hasMipmaps());
    texture->generateMipmap();
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, UpdateWithDataReplacesARectangle)
{
    Texture2D* texture = makeTexture();
    // Updating needs storage from an earlier upload, so it fails while the name is 0.
    EXPECT_FALSE(texture->updateWithData(kGreen.data(), 0, 0, 1, 1)) << "no GL name yet";

    const Bytes clear(3 * 3 * 4, 0);
    ASSERT_TRUE(texture->initWithData(clear.data(), 36, PixelFormat::RGBA8888, 3, 3, Size::ZERO));
    texture->setAliasTexParameters();
    const Bytes greenColumn = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // Replaces x 2, y 0, one pixel wide and three high: the right column of the 3 × 3 image. Green
    // at both of its ends and a still empty centre show that neither the offset nor the size is
    // mixed up.
    ASSERT_TRUE(texture->updateWithData(greenColumn.data(), 2, 0, 1, 3));
    clearSurface();
    texture->drawAtPoint(Vec2(0, 0));
    EXPECT_TRUE(pixelNear(_context.pixelAt(2, 0), kGreen));
    EXPECT_TRUE(pixelNear(_context.pixelAt(2, 2), kGreen));
    EXPECT_TRUE(pixelNear(_context.pixelAt(1, 1), {0, 0, 0, 0}));
}

TEST_F(TextureTest, UploadingAgainReplacesTheGLTexture)
{
    const Bytes pixels(4, 0);
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 4, PixelFormat::RGBA8888, 1, 1, Size::ZERO));
    const GLuint first = texture->getName();
    ASSERT_TRUE(texture->initWithData(pixels.data(), 4, PixelFormat::RGBA8888, 1, 1, Size::ZERO));
    // The driver may hand the freed name out again; any other name means the first one is gone.
    EXPECT_TRUE(texture->getName() == first || !glIsTexture(first));

    // Kept in a local because releasing resets the texture's own name to 0, and the old name is
    // needed to ask GL whether it is gone.
    const GLuint second = texture->getName();
    texture->releaseGLTexture();
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_FALSE(glIsTexture(second));
}

// The default format decides how an image without mipmaps is converted before upload. AUTO keeps
// the image's RGB888, and so does BGRA8888, for which there is no conversion from RGB888; the
// other formats in the table are taken as they are.
TEST_F(TextureTest, ImagesUploadInTheDefaultAlphaFormat)
{
    const Bytes rgb = {255, 128, 0, 10, 200, 30};
    Image* image = decodedImage(encodePngPixels(2, 1, 3, rgb));
    ASSERT_EQ(image->getRenderFormat(), PixelFormat::RGB888);

    const struct {
        PixelFormat defaultFormat;
        PixelFormat uploaded;
    } cases[] = {
        {PixelFormat::RGBA8888, PixelFormat::RGBA8888},
        {PixelFormat::AUTO, PixelFormat::RGB888},
        {PixelFormat::RGBA4444, PixelFormat::RGBA4444},
        {PixelFormat::I8, PixelFormat::I8},
        {PixelFormat::BGRA8888, PixelFormat::RGB888},
    };
    for (const auto& test : cases) {
        // The default is static and shared by textures, so each round sets it before its upload.
        Texture2D::setDefaultAlphaPixelFormat(test.defaultFormat);
        Texture2D* texture = makeTexture();
        ASSERT_TRUE(texture->initWithImage(image));
        EXPECT_EQ(texture->getPixelFormat(), test.uploaded) << static_cast<int>(test.defaultFormat);
        EXPECT_EQ(texture->hasPremultipliedAlpha(), image->hasPremultipliedAlpha());
    }

    // Going from RGB888 to RGBA8888 has to add an opaque alpha: 10, 200, 30 reads back as 10, 200,
    // 30, 255.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithImage(image));
    texture->setAliasTexParameters();
    clearSurface();
    texture->drawAtPoint(Vec2(0, 0));
    EXPECT_TRUE(pixelNear(_context.pixelAt(0, 0), {255, 128, 0, 255}));
    EXPECT_TRUE(pixelNear(_context.pixelAt(1, 0), {10, 200, 30, 255}));

    Texture2D* explicitFormat = makeTexture();
    // A format passed with the image wins over the default, which is still RGBA8888 here.
    ASSERT_TRUE(explicitFormat->initWithImage(image, PixelFormat::RGB565));
    EXPECT_EQ(explicitFormat->getPixelFormat(), PixelFormat::RGB565);
    image->release();
}

TEST_F(TextureTest, MipmappedImagesUploadInTheirOwnFormat)
{
    // A default that differs from the image's RGBA8888 shows that images with mipmaps skip the
    // conversion and keep their own format.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    Image* image = decodedImage(pvrV3File(4, 4, pvrV3ChannelFormat("rgba", 8, 8, 8, 8), 3, 0, {}, Bytes(64 + 16 + 16, 9)));
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    Texture2D* texture = makeTexture();
    ASSERT_TRUE(texture->initWithImage(image));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(texture->hasMipmaps());
    image->release();
}

TEST_F(TextureTest, ImagesAboveTheMaximumSizeAreRefusedButLeaveTheirPath)
{
    TempDir folder;
    // One pixel wider than the driver allows but a single row high, which keeps the file small
    // while it still breaks the limit.
    const int width = maxTextureSize() + 1;
    const std::string path = folder.write("wide.png", asString(encodePngPixels(width, 1, 4, Bytes(width * 4, 1))));
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(path));
    Texture2D* texture = makeTexture();
    EXPECT_FALSE(texture->initWithImage(image));
    // The path is recorded before the size is refused, so a caller can still tell which file the
    // empty texture stands for.
    EXPECT_EQ(texture->getPath(), path);
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_FALSE(texture->initWithImage(nullptr));
    image->release();
}

TEST_F(TextureTest, ContentSizeIsInPoints)
{
    const Bytes pixels(4 * 4 * 2, 0);
    Texture2D* texture = makeTexture();
    // The content size passed in, 100 × 100, has no effect; the pixel size 4 × 2 counts. With a
    // scale factor of 2 that makes 2 × 1 points.
    ASSERT_TRUE(texture->initWithData(pixels.data(), 32, PixelFormat::RGBA8888, 4, 2, Size(100, 100)));
    EXPECT_EQ(texture->getContentSizeInPixels(), Size(4, 2));
    director->setContentScaleFactor(2.0f);
    EXPECT_EQ(texture->getContentSize(), Size(2, 1));
}

TEST_F(TextureTest, DescriptionAndBitsPerPixel)
{
    Texture2D* texture = makeTexture();
    // Before an upload the format is AUTO, which has no pixel size and gives 0.
    EXPECT_EQ(texture->getBitsPerPixelOfFormat(), 0u);
    const Bytes pixels(3 * 2 * 2, 0);
    ASSERT_TRUE(texture->initWithData(pixels.data(), 12, PixelFormat::RGB565, 3, 2, Size::ZERO));
    EXPECT_EQ(texture->getBitsPerPixelOfFormat(), 16u);
    EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                             " | Dimensions = 3 x 2 | Coordinates = (1.00, 1.00)>");
}

TEST_F(TextureTest, ProgramAndAlphaTextureAreRetained)
{
    Texture2D* texture = makeTexture();
    Texture2D* alpha = makeTexture();
    // A null alpha texture changes nothing: the premultiplied flag stays off and the name reads as
    // 0.
    texture->setAlphaTexture(nullptr);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->getAlphaTextureName(), 0u);

    const Bytes pixels(4, 0);
    ASSERT_TRUE(alpha->initWithData(pixels.data(), 4, PixelFormat::A8, 2, 2, Size::ZERO));
    texture->setAlphaTexture(alpha);
    // Attaching an alpha texture also marks the colour texture as premultiplied.
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->getAlphaTextureName(), alpha->getName());
    // One reference from its creation and one taken by the texture that uses it.
    EXPECT_EQ(alpha->getReferenceCount(), 2u);

    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    // The cache and others may hold the program too, so the counts are compared with this starting
    // value and not with fixed numbers.
    const unsigned int programReferences = program->getReferenceCount();
    texture->setGLProgram(program);
    EXPECT_EQ(program->getReferenceCount(), programReferences + 1);
    texture->setGLProgram(nullptr);
    EXPECT_EQ(program->getReferenceCount(), programReferences);
}

TEST_F(TextureTest, CapInsetsPerFrame)
{
    // Two ints supply two distinct addresses in place of real frames. This works as long as the
    // texture uses a frame pointer purely as a key and never looks behind it.
    int frameStorage[2];
    auto* frame = reinterpret_cast<SpriteFrame*>(&frameStorage[0]);
    auto* otherFrame = reinterpret_cast<SpriteFrame*>(&frameStorage[1]);
    Texture2D* texture = makeTexture();
    EXPECT_FALSE(texture->hasNinePatchInfo());

    texture->setCapInsetsForFrame(frame, Rect(1, 2, 3, 4));
    EXPECT_TRUE(texture->hasNinePatchInfo());
    // A null frame stands for the texture's own insets, which stay zero when a frame's are set.
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(nullptr), Rect::ZERO));
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(frame), Rect(1, 2, 3, 4)));

    texture->setCapInsetsForFrame(nullptr, Rect(5, 6, 7, 8));
    // A frame without an entry falls back to the texture's own insets.
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(otherFrame), Rect(5, 6, 7, 8))) << "never added";
    texture->setCapInsetsForFrame(frame, Rect(9, 9, 9, 9));
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(frame), Rect(9, 9, 9, 9)));

    // Removing an entry returns the frame to the fallback, removing one that was never added does
    // no harm, and the nine-patch information stays.
    texture->removeCapInsetsForFrame(frame);
    texture->removeCapInsetsForFrame(otherFrame);
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(frame), Rect(5, 6, 7, 8)));
    EXPECT_TRUE(texture->hasNinePatchInfo());
}

TEST_F(TextureTest, TextTexturesAreDrawnByTheDevice)
{
    Texture2D* texture = makeTexture();
    FontDefinition definition;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texture->initWithString("", definition));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the device is not asked for empty text";

    // Casts a value outside the declared alignments. The empty log shows that the call returns
    // before it reaches the device.
    definition.verticalAlignment = static_cast<TextVAlignment>(3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texture->initWithString("text", definition));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an unknown vertical alignment stops first";

    // The overload without a FontDefinition. Glyph sizes depend on the device's font, so the size
    // is checked for being positive and not for exact numbers.
    ASSERT_TRUE(texture->initWithString("text", "sans-serif", 24.0f, Size::ZERO, TextHAlignment::LEFT,
                                        TextVAlignment::TOP, true, 0));
    EXPECT_NE(texture->getName(), 0u);
    EXPECT_GT(texture->getPixelsWide(), 0);
    EXPECT_GT(texture->getPixelsHigh(), 0);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
}

} // namespace
} // namespace qf::test
