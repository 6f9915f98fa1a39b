/*
 * Writes sprite sheets as property lists in formats 0 to 3, loads them through SpriteFrameCache
 * and checks the frames that come out, through getters and in places through drawn pixels. An
 * ExpectedFrame serves both ends: a format function turns it into sheet text, and the test
 * compares the cached frame with the same record. SpriteSheetTest puts the picture into a
 * temporary folder on the search path, so sheets and textures go by short names. Further cases
 * cover aliases, meshes, nine-patch markers, malformed sheets and the integer list parser.
 */
#include "SceneFixture.h"
#include "SheetWriter.h"

#include "core/files/FileUtils.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteFrame.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// The sheet's picture, 8 × 4 texels from the top row down: a red 2 × 2 block (the trimmed frame
// "red.png"), a green 2 × 2 block ("green.png"), and in column 5 white above green: the 2 × 1 picture
// of "turned.png", white then green, stored turned by 90 degrees.
const std::vector<uint8_t> kSheetTexels = texels({
    kRed, kRed, kGreen, kGreen, kClear, kWhite, kClear, kClear, //
    kRed, kRed, kGreen, kGreen, kClear, kGreen, kClear, kClear, //
    kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear,  //
    kClear, kClear, kClear, kClear, kClear, kClear, kClear, kClear,  //
});

// What a frame should be after loading, in pixels. The rectangle starts at the top left of the
// sheet and has the upright picture's size even when the frame is stored turned. The offset runs
// from the untrimmed picture's centre to the trimmed one's, with y upwards.
struct ExpectedFrame {
    std::string name;
    Rect rect;
    bool rotated;
    Vec2 offset;
    Size originalSize;
};

// "red.png" sits in a 4 × 4 picture, one texel right of and below its centre.
const ExpectedFrame kRedFrame{"red.png", Rect(0, 0, 2, 2), false, Vec2(1, -1), Size(4, 4)};
// Untrimmed: the original size equals the rectangle's and the offset is zero.
const ExpectedFrame kGreenFrame{"green.png", Rect(2, 0, 2, 2), false, Vec2(0, 0), Size(2, 2)};
// Upright the picture is 2 × 1, but in the sheet it takes up column 5 in rows 0 and 1.
const ExpectedFrame kTurnedFrame{"turned.png", Rect(5, 0, 2, 1), true, Vec2(0, 0), Size(2, 1)};

// Gives the nested form "{{x,y},{width,height}}", so kGreenFrame's rectangle becomes
// "{{2,0},{2,2}}". Fractions are cut off by the casts, here and in the two functions below, so
// they suit whole numbers only.
std::string rectText(const Rect& rect)
{
    return "{{" + std::to_string(int(rect.origin.x)) + "," + std::to_string(int(rect.origin.y)) + "},{" +
           std::to_string(int(rect.size.width)) + "," + std::to_string(int(rect.size.height)) + "}}";
}

std::string pointText(const Vec2& point)
{
    return "{" + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)) + "}";
}

std::string sizeText(const Size& size)
{
    return "{" + std::to_string(int(size.width)) + "," + std::to_string(int(size.height)) + "}";
}

using namespace plist;

std::string format0Frame(const ExpectedFrame& frame)
{
    // Format 0 has one key per number. They are written as a mix of reals, integers and a string,
    // so the loader has to convert each type. There is no key for rotation, so frame.rotated is
    // ignored. For kRedFrame the original width is written as -4 and has to be read as 4.
    return dict(frame.name, real("x", frame.rect.origin.x) + integer("y", int(frame.rect.origin.y)) +
                                string("width", std::to_string(int(frame.rect.size.width))) +
                                real("height", frame.rect.size.height) + real("offsetX", frame.offset.x) +
                                real("offsetY", frame.offset.y) +
                                // The sign of the original size is dropped.
                                integer("originalWidth", -int(frame.originalSize.width)) +
                                integer("originalHeight", int(frame.originalSize.height)));
}

std::string format1Frame(const ExpectedFrame& frame)
{
    // Format 1 packs the numbers into brace texts and still has no rotation, so it suits upright
    // frames only.
    return dict(frame.name, string("frame", rectText(frame.rect)) + string("offset", pointText(frame.offset)) +
                                string("sourceSize", sizeText(frame.originalSize)));
}

std::string format2Frame(const ExpectedFrame& frame)
{
    // Format 2 has the keys of format 1 and adds the rotation.
    return dict(frame.name, string("frame", rectText(frame.rect)) + boolean("rotated", frame.rotated) +
                                string("offset", pointText(frame.offset)) +
                                string("sourceSize", sizeText(frame.originalSize)));
}

std::string format3Frame(const ExpectedFrame& frame)
{
    // Format 3 takes the size from spriteSize and only the origin from textureRect. The 99 × 99
    // written there is a decoy: a loader that used it would fail the rectangle check.
    return dict(frame.name, string("spriteSize", sizeText(frame.rect.size)) +
                                string("spriteOffset", pointText(frame.offset)) +
                                string("spriteSourceSize", sizeText(frame.originalSize)) +
                                string("textureRect", rectText(Rect(frame.rect.origin, Size(99, 99)))) +
                                boolean("textureRotated", frame.rotated) + strings("aliases", {}));
}

// One sheet format with the function that writes its entries and the frames to put in. Formats 0
// and 1 can't express rotation, so their lists hold kGreenFrame where the others have
// kTurnedFrame. Each list needs kRedFrame, which the test draws at its end.
struct FormatCase {
    const char* name;
    int format;
    std::function<std::string(const ExpectedFrame&)> frameEntry;
    std::vector<ExpectedFrame> frames;
};

// Named in test listings by the case's name.
void PrintTo(const FormatCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class SpriteSheetTest : public SceneDrawTest {
protected:
    void SetUp() override
    {
        // The order matters: the search path and the picture have to be in place before addImage
        // can find "sheet.png". The texture is cached here so that its sampling can be set to
        // nearest; sheets that name it later get the same texture, and enlarged texels keep hard
        // edges and plain colours.
        SceneDrawTest::SetUp();
        FileUtils::getInstance()->addSearchPath(folder.path());
        ASSERT_TRUE(writePng(folder, "sheet.png", 8, 4, kSheetTexels));
        director->getTextureCache()->addImage("sheet.png")->setAliasTexParameters();
    }

    void TearDown() override
    {
        // The base is torn down while FileUtils still exists. Destroying FileUtils then drops the
        // search path, so the next test doesn't look in this folder. The folder is a member and
        // goes after both.
        SceneDrawTest::TearDown();
        FileUtils::destroyInstance();
    }

    SpriteFrameCache* cache() const { return SpriteFrameCache::getInstance(); }

    // Loads the sheet text saved under name, with "sheet.png" as its texture.
    void load(const std::string& name, const std::string& text)
    {
        // The file has to exist before the cache reads it. The texture is named explicitly because
        // a sheet saved as "turned2.plist" would otherwise lead to a picture of that name, which
        // isn't there.
        folder.write(name, text);
        cache()->addSpriteFramesWithFile(name, "sheet.png");
    }

    // The sprite of the frame at the window's centre, scaled, drawn in a frame of its own.
    void show(const std::string& frameName, float scale)
    {
        Sprite* sprite = Sprite::createWithSpriteFrame(cache()->getSpriteFrameByName(frameName));
        // A failed assertion leaves only this function; the test that called show goes on to its
        // own checks.
        ASSERT_NE(sprite, nullptr) << frameName;
        Scene* scene = Scene::create();
        sprite->setPosition(32, 32);
        sprite->setScale(scale);
        scene->addChild(sprite);
        drawFrame(scene);
    }

    TempDir folder;
};

class SpriteSheetFormatTest : public SpriteSheetTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SpriteSheetFormatTest, FramesAreCutAsTheSheetDescribes)
{
    // The entries are joined into one text, which sheet() wraps together with the format number,
    // so both frames come from a single load.
    std::string frames;
    for (const ExpectedFrame& frame : GetParam().frames) {
        frames += GetParam().frameEntry(frame);
    }
    load("sheet.plist", sheet(GetParam().format, frames));

    for (const ExpectedFrame& expected : GetParam().frames) {
        SCOPED_TRACE(expected.name);
        SpriteFrame* frame = cache()->getSpriteFrameByName(expected.name);
        ASSERT_NE(frame, nullptr);
        // Sheets give their numbers in pixels, so the pixel getters are compared and the content
        // scale factor plays no part.
        EXPECT_TRUE(rectIs(frame->getRectInPixels(), expected.rect));
        EXPECT_EQ(frame->isRotated(), expected.rotated);
        EXPECT_EQ(frame->getOffsetInPixels(), expected.offset);
        EXPECT_EQ(frame->getOriginalSizeInPixels(), expected.originalSize);
    }

    // Trimmed: the red block is drawn in the bottom-right quarter of its untrimmed picture.
    show("red.png", 8);
    // At scale 8 the 4 × 4 picture covers the middle 32 × 32 pixels. The offset (1, -1) moves the
    // block's centre from (32, 32) to (40, 24), and the rest of the picture stays empty.
    EXPECT_TRUE(pixelNear(pixel(40, 24), kRed));
    EXPECT_TRUE(pixelNear(pixel(24, 40), kBlack));
    EXPECT_TRUE(pixelNear(pixel(24, 24), kBlack));
}

INSTANTIATE_TEST_SUITE_P(Formats, SpriteSheetFormatTest,
                         ::testing::Values(FormatCase{"Format0", 0, format0Frame, {kRedFrame, kGreenFrame}},
                                           FormatCase{"Format1", 1, format1Frame, {kRedFrame, kGreenFrame}},
                                           FormatCase{"Format2", 2, format2Frame, {kRedFrame, kTurnedFrame}},
                                           FormatCase{"Format3", 3, format3Frame, {kRedFrame, kTurnedFrame}}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(SpriteSheetTest, RotatedFramesAreDrawnUpright)
{
    for (const int format : {2, 3}) {
        SCOPED_TRACE(format);
        // Both rounds use the name "turned.png", and a sheet doesn't replace a frame that is
        // present. Without this the second round would draw the frame of format 2 again.
        cache()->removeSpriteFrames();
        const std::string entry = format == 2 ? format2Frame(kTurnedFrame) : format3Frame(kTurnedFrame);
        load("turned" + std::to_string(format) + ".plist", sheet(format, entry));
        show("turned.png", 16);
        // The picture is 32 × 16 pixels, with x from 16 to 48 and y from 24 to 40. White is its
        // left half and green its right half; drawn without turning back, the colours would lie
        // one above the other.
        EXPECT_TRUE(pixelNear(pixel(24, 32), kWhite));
        EXPECT_TRUE(pixelNear(pixel(40, 32), kGreen));
        EXPECT_TRUE(pixelNear(pixel(32, 44), kBlack)) << "16 pixels high only";
    }
}

TEST_F(SpriteSheetTest, AliasesFindTheirFrame)
{
    const std::string frame =
        dict("hero.png", string("spriteSize", "{2,2}") + string("spriteOffset", "{0,0}") +
                             string("spriteSourceSize", "{2,2}") + string("textureRect", "{{2,0},{2,2}}") +
                             boolean("textureRotated", false) + strings("aliases", {"a1", "a2"}) +
                             string("anchor", "{0.25,0.75}"));
    load("aliases.plist", sheet(3, frame));
    SpriteFrame* hero = cache()->getSpriteFrameByName("hero.png");
    ASSERT_NE(hero, nullptr);
    // An alias leads to the same object and not to a copy, so a change made through one name shows
    // under the others.
    EXPECT_EQ(cache()->getSpriteFrameByName("a1"), hero);
    EXPECT_EQ(cache()->getSpriteFrameByName("a2"), hero);
    // The anchor comes from the optional "anchor" entry.
    EXPECT_EQ(hero->getAnchorPoint(), Vec2(0.25f, 0.75f));

    show("a2", 16);
    // The frame is the green block of the sheet, which at scale 16 fills the 32 × 32 pixels around
    // the centre.
    EXPECT_TRUE(pixelNear(pixel(32, 32), kGreen));
}

std::string meshFrame(const std::string& vertices, const std::string& uv, const std::string& triangles)
{
    // The three mesh strings are flat lists with single spaces: x and y pairs, texture x and y
    // pairs, and vertex indices. The frame is 10 × 10 and so larger than the 8 × 4 picture, which
    // is no problem as long as it is inspected and not drawn.
    return dict("mesh.png", string("spriteSize", "{10,10}") + string("spriteOffset", "{0,0}") +
                                string("spriteSourceSize", "{10,10}") + string("textureRect", "{{0,0},{10,10}}") +
                                boolean("textureRotated", false) + strings("aliases", {}) +
                                string("vertices", vertices) + string("verticesUV", uv) +
                                string("triangles", triangles));
}

TEST_F(SpriteSheetTest, MeshesBecomeThePolygonOfTheFrame)
{
    // The last argument adds a texture size of 1024 × 512 to the metadata, which the texture
    // coordinates are measured against.
    load("mesh.plist",
         sheet(3, meshFrame("0 0 10 0 10 10", "100 200 110 200 110 210", "0 1 2"), string("size", "{1024,512}")));
    SpriteFrame* frame = cache()->getSpriteFrameByName("mesh.png");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->hasPolygonInfo());
    const PolygonInfo& mesh = frame->getPolygonInfo();
    ASSERT_EQ(mesh.triangles.vertexCount, 3);
    ASSERT_EQ(mesh.triangles.indexCount, 3);
    // Sheet vertices count y from the top and the mesh counts it from the bottom, so y becomes 10
    // - y: (0, 0) turns into (0, 10) and (10, 10) into (10, 0).
    const Vec3 positions[3] = {Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(10, 0, 0)};
    // Texture positions are divided by the size in the metadata and not by that of the real
    // picture: 100 / 1024 = 0.09765625 and 200 / 512 = 0.390625. They keep their direction, unlike
    // the vertices.
    const Tex2F coordinates[3] = {Tex2F(0.09765625f, 0.390625f), Tex2F(0.107421875f, 0.390625f),
                                  Tex2F(0.107421875f, 0.41015625f)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.triangles.vertices[i].position, positions[i]) << i;
        EXPECT_FLOAT_EQ(mesh.triangles.vertices[i].texCoords.u, coordinates[i].u) << i;
        EXPECT_FLOAT_EQ(mesh.triangles.vertices[i].texCoords.v, coordinates[i].v) << i;
        EXPECT_EQ(mesh.triangles.indices[i], i);
    }
    EXPECT_TRUE(rectIs(mesh.rect, Rect(0, 0, 10, 10)));
}

TEST_F(SpriteSheetTest, MeshesThatDoNotHoldTogetherAreDropped)
{
    // One mesh that can't be used, with the reason shown when a check fails. The three strings go
    // to meshFrame unchanged.
    struct BadMesh {
        const char* why;
        const char* vertices;
        const char* uv;
        const char* triangles;
    };
    // Valid indices for three vertices are 0 to 2. An index of 3 or -1 would read outside the
    // vertex array when drawn, so the loader has to refuse the whole mesh.
    const BadMesh meshes[] = {
        {"fewer texture positions than vertices", "0 0 10 0 10 10", "1 1 2 2", "0 1 2"},
        {"an index past the vertices", "0 0 10 0 10 10", "1 1 2 2 3 3", "0 1 3"},
        {"a negative index", "0 0 10 0 10 10", "1 1 2 2 3 3", "0 1 -1"},
        {"indices not in threes", "0 0 10 0 10 10", "1 1 2 2 3 3", "0 1"},
        {"no vertices", "", "", "0 0 0"},
    };
    for (const BadMesh& mesh : meshes) {
        SCOPED_TRACE(mesh.why);
        // Every round names its frame "mesh.png", and one left over would be kept, so the new
        // sheet would go untested.
        cache()->removeSpriteFrames();
        // Loading from content needs no sheet file, but the texture has to be handed over, since
        // there is no file name to derive it from.
        cache()->addSpriteFramesWithFileContent(sheet(3, meshFrame(mesh.vertices, mesh.uv, mesh.triangles)),
                                                director->getTextureCache()->addImage("sheet.png"));
        SpriteFrame* frame = cache()->getSpriteFrameByName("mesh.png");
        ASSERT_NE(frame, nullptr) << "the frame stays, without its mesh";
        EXPECT_FALSE(frame->hasPolygonInfo());
    }
}

TEST_F(SpriteSheetTest, NinePatchFramesRecordTheirCapInsets)
{
    // 6 × 6 texels: markers in the top row (x 2 to 3) and the left column (y 1 to 3).
    std::vector<Pixel> pixels(36, kClear);
    // Texel (x, y) is at index y · 6 + x, so 2 and 3 lie in the top row, and 6, 12 and 18 are the
    // left column in rows 1 to 3.
    pixels[2] = pixels[3] = kBlack;
    pixels[6] = pixels[12] = pixels[18] = kBlack;
    std::vector<uint8_t> bytes;
    for (const Pixel& pixel : pixels) {
        // writePng takes a flat run of bytes, so the four channels of each pixel are appended in
        // turn.
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    ASSERT_TRUE(writePng(folder, "button.png", 6, 6, bytes));
    // Both frames cover the same rectangle of one texture, so the cap insets are looked up by
    // frame and not just by texture.
    folder.write("button.plist", sheet(1, format1Frame({"button.9.png", Rect(0, 0, 6, 6), false, Vec2(), Size(6, 6)}) +
                                              format1Frame({"plain.png", Rect(0, 0, 6, 6), false, Vec2(), Size(6, 6)})));
    cache()->addSpriteFramesWithFile("button.plist");

    SpriteFrame* button = cache()->getSpriteFrameByName("button.9.png");
    ASSERT_NE(button, nullptr);
    Texture2D* texture = button->getTexture();
    ASSERT_TRUE(texture->hasNinePatchInfo());
    // The top markers give x 2 and width 2, the left ones y 1 and height 3.
    EXPECT_TRUE(rectIs(texture->getCapInsetsForFrame(button), Rect(2, 1, 2, 3)));

    // Forgotten with the frame.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    // The pool was emptied first because a reference waiting there would count as use and keep the
    // frames. The button pointer may dangle after this call, so the check goes by name.
    cache()->removeUnusedSpriteFrames();
    EXPECT_EQ(cache()->getSpriteFrameByName("button.9.png"), nullptr);
}

TEST_F(SpriteSheetTest, SheetsThatDescribeNoFramesAddNothing)
{
    Texture2D* texture = director->getTextureCache()->addImage("sheet.png");
    const std::string frame = format1Frame(kGreenFrame);
    // Wrong types, a missing frame list, unsupported format numbers, cut-off text and no text at
    // all, each given to the cache in turn. The fifth is the exception: it does yield a frame,
    // which the checks after the loop look at.
    const std::string sheets[] = {
        document(string("frames", "not a dictionary")),
        document(dict("metadata", integer("format", 1))),
        sheet(7, frame),
        sheet(-1, frame),
        document(dict("frames", frame) + string("metadata", "not a dictionary")) + "",
        "<plist><dict><key>frames</key>",
        "",
    };
    for (const std::string& text : sheets) {
        cache()->addSpriteFramesWithFileContent(text, texture);
    }
    // A metadata entry that is no dictionary counts as none: format 0, whose keys the frame lacks.
    SpriteFrame* green = cache()->getSpriteFrameByName("green.png");
    ASSERT_NE(green, nullptr);
    // This also covers formats 7 and -1. They come earlier in the list, so had either been read as
    // format 1, "green.png" would already have its 2 × 2 rectangle and would have been kept.
    EXPECT_TRUE(rectIs(green->getRectInPixels(), Rect::ZERO));
    // Without this the "green.png" from the loop would still be there, and the last check would
    // pass even if the next sheet added nothing.
    cache()->removeSpriteFrames();

    // A frame entry of the wrong type is skipped, the others are read.
    cache()->addSpriteFramesWithFileContent(sheet(1, integer("odd.png", 3) + frame), texture);
    EXPECT_EQ(cache()->getSpriteFrameByName("odd.png"), nullptr);
    EXPECT_NE(cache()->getSpriteFrameByName("green.png"), nullptr);
}

TEST_F(SpriteSheetTest, IntegerListsHaveOneEntryPerSpacePlusOne)
{
    EXPECT_EQ(SpriteFrameCache::parseIntegerList("1 22 -3"), (std::vector<int>{1, 22, -3}));
    // No space means one entry, so the result is never an empty list, and a caller can't use
    // emptiness to tell that there was no text.
    EXPECT_EQ(SpriteFrameCache::parseIntegerList(""), (std::vector<int>{0}));
    // Two spaces make three entries, and the empty one between them reads as 0.
    EXPECT_EQ(SpriteFrameCache::parseIntegerList("4  5"), (std::vector<int>{4, 0, 5}));
    // A number that doesn't fit an int becomes 0 without ending the list, so the entries after it
    // keep their places.
    EXPECT_EQ(SpriteFrameCache::parseIntegerList("99999999999 7"), (std::vector<int>{0, 7}));
}

} // namespace
} // namespace qf::test
