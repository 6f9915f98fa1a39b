/*
 * Checks a sprite that draws its frame simply, sliced, tiled or partly filled, both as pixels and
 * as the quads it generates. The fixture makes small textures with flat colours, so that a sampled
 * pixel tells which part of the frame it came from, and places the sprite with its corner at the
 * origin so that points and pixels agree. Setters mark the geometry dirty; it is brought up to
 * date by rebuildQuads in the geometry tests and by drawing in the pixel tests. getQuads then
 * returns the result, whose records are triangles instead of rectangles when quadsAreTriangles
 * says so.
 */
#include "scene/SceneFixture.h"

#include "editor/Scale9SpriteV2.h"
#include "scene/sprites/SpriteFrame.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using editor::Scale9SpriteV2;

class Scale9SpriteV2Test : public SceneDrawTest {
protected:
    // A sprite of the whole texture, its box's bottom-left corner at the origin.
    Scale9SpriteV2* spriteOf(Texture2D* texture)
    {
        // Handed to the autorelease pool at once, so callers must not release the sprite and can
        // hold it only as long as the pool or a parent does.
        auto* sprite = new Scale9SpriteV2();
        sprite->autorelease();
        sprite->setAnchorPoint(Vec2(0, 0));
        // On a sprite without a size this also sets the content size to the texture's, so a test
        // that wants another size sets it afterwards.
        sprite->setTexture(texture);
        return sprite;
    }

    Texture2D* white() { return makeTexture("white", 4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)); }
    // The first row of texels is the top of the picture: red and green lie above blue and white.
    Texture2D* quadrants() { return makeTexture("quadrants", 2, 2, texels({kRed, kGreen, kBlue, kWhite})); }
    // 6 × 6 texels: 2-texel red corners, green edges, a blue centre.
    Texture2D* ninePatch()
    {
        std::vector<Pixel> pixels;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool borderX = x < 2 || x >= 4;
                const bool borderY = y < 2 || y >= 4;
                // In both borders means a corner, in exactly one an edge, in neither the centre.
                // For example, texel (1, 3) is in the x border alone and comes out green.
                pixels.push_back(borderX && borderY ? kRed : (borderX || borderY ? kGreen : kBlue));
            }
        }
        std::vector<uint8_t> bytes;
        for (const Pixel& pixel : pixels) {
            bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        }
        return makeTexture("nine", 6, 6, bytes);
    }
    // 4 × 4 texels: the left half red, the right half green.
    Texture2D* halves()
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 16; ++i) {
            // i % 4 is the column, so the colour changes in the middle of each row.
            const Pixel& pixel = i % 4 < 2 ? kRed : kGreen;
            bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        }
        return makeTexture("halves", 4, 4, bytes);
    }

    // A white sprite of the filled type, its fill centred.
    Scale9SpriteV2* filled(int fillType, float start, float range, const Size& size)
    {
        Scale9SpriteV2* sprite = spriteOf(white());
        sprite->setRenderingType(Scale9SpriteV2::FILLED);
        sprite->setFillType(fillType);
        // Matters to the radial type alone; bar fills ignore it.
        sprite->setFillCenter(0.5f, 0.5f);
        sprite->setFillStart(start);
        sprite->setFillRange(range);
        // Comes after the texture has given the sprite its 4 × 4 size, and replaces it.
        sprite->setContentSize(size);
        return sprite;
    }

    // Dark therefore means anything that is not close to white, whatever the background colour is.
    bool lit(int x, int y) const { return pixelNear(pixel(x, y), kWhite, 8); }
};

TEST_F(Scale9SpriteV2Test, SimpleStretchesTheFrameOverTheBox)
{
    Scale9SpriteV2* sprite = spriteOf(quadrants());
    // Each texel covers 16 × 16 points. The samples at 8 and 24 lie near the texel centres, where
    // filtering mixes in little of the neighbours.
    sprite->setContentSize(Size(32, 32));
    show(sprite);
    EXPECT_TRUE(pixelNear(pixel(8, 24), kRed));
    EXPECT_TRUE(pixelNear(pixel(24, 24), kGreen));
    EXPECT_TRUE(pixelNear(pixel(8, 8), kBlue));
    EXPECT_TRUE(pixelNear(pixel(24, 8), kWhite));
    // Outside the 32 point box, so the last column must not be smeared beyond it.
    EXPECT_FALSE(pixelNear(pixel(40, 8), kWhite));
}

TEST_F(Scale9SpriteV2Test, SlicedKeepsBordersAndStretchesTheCentre)
{
    Scale9SpriteV2* sprite = spriteOf(ninePatch());
    sprite->setRenderingType(Scale9SpriteV2::SLICED);
    // Pointers to the four setters apply the same inset on every side without repeating the call.
    for (auto setInset : {&Scale9SpriteV2::setInsetLeft, &Scale9SpriteV2::setInsetRight,
                          &Scale9SpriteV2::setInsetTop, &Scale9SpriteV2::setInsetBottom}) {
        (sprite->*setInset)(2);
    }
    // The 2 point borders keep their size, so both axes split at 0, 2, 38 and 40 and the centre
    // stretches from 2 to 36 points. Pixel 38 is thus the first of the far border and pixel 36
    // still belongs to the centre.
    sprite->setContentSize(Size(40, 40));
    show(sprite);
    EXPECT_TRUE(pixelNear(pixel(1, 1), kRed));
    EXPECT_TRUE(pixelNear(pixel(38, 38), kRed));
    EXPECT_TRUE(pixelNear(pixel(3, 1), kGreen)) << "the corner stays 2 points wide";
    EXPECT_TRUE(pixelNear(pixel(20, 1), kGreen));
    EXPECT_TRUE(pixelNear(pixel(1, 20), kGreen));
    EXPECT_TRUE(pixelNear(pixel(38, 20), kGreen));
    EXPECT_TRUE(pixelNear(pixel(20, 20), kBlue));
    EXPECT_TRUE(pixelNear(pixel(36, 36), kBlue));
}

TEST_F(Scale9SpriteV2Test, TiledRepeatsTheFrameAndCutsTheLastTile)
{
    Scale9SpriteV2* sprite = spriteOf(halves());
    sprite->setRenderingType(Scale9SpriteV2::TILED);
    // A tile is 4 × 4, so this holds one row of two and a half tiles.
    sprite->setContentSize(Size(10, 4));
    sprite->setScale(4);
    show(sprite);
    const Pixel expected[5] = {kRed, kGreen, kRed, kGreen, kRed};
    for (int column = 0; column < 5; ++column) {
        // A tile half is 2 points wide, 8 pixels after scaling by 4; adding 4 samples its middle.
        // The fifth column is the red half of the cut tile.
        EXPECT_TRUE(pixelNear(pixel(column * 8 + 4, 8), expected[column])) << "column " << column;
    }
    EXPECT_FALSE(pixelNear(pixel(44, 8), kRed)) << "the half tile ends at 10 points";
    // The cut tile still counts as a quad of its own: two whole ones and a half.
    EXPECT_EQ(sprite->getQuads().size(), 3u);
}

// Start and range are fractions: of the box's side for bars, of a full turn for radial fills,
// counted counter-clockwise from the right. The points are pixels in a 40 × 40 box, those in lit
// expected white and those in dark not.
struct FillCase {
    const char* name;
    int fillType;
    float start;
    float range;
    std::vector<std::array<int, 2>> lit;
    std::vector<std::array<int, 2>> dark;
};

// Makes googletest name the failing case instead of dumping the struct's bytes.
void PrintTo(const FillCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Scale9SpriteV2FillTest : public Scale9SpriteV2Test, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Scale9SpriteV2FillTest, DrawsThePartOfTheBox)
{
    Scale9SpriteV2* sprite = filled(GetParam().fillType, GetParam().start, GetParam().range, Size(40, 40));
    show(sprite);
    for (const auto& point : GetParam().lit) {
        EXPECT_TRUE(lit(point[0], point[1])) << "(" << point[0] << ", " << point[1] << ") lit";
    }
    for (const auto& point : GetParam().dark) {
        EXPECT_FALSE(lit(point[0], point[1])) << "(" << point[0] << ", " << point[1] << ") dark";
    }
}

// The middle half covers 0.25 · 40 = 10 to 30, so 11 and 28 are lit while 8 and 32 are not. A
// negative range grows backwards: from 30 down to 10, the same bar. A radial quarter from 0 covers
// the top right quadrant and one from 0.25 the top left. A start of 1.25 wraps to 0.25, and a
// range of 1.5 counts as one full turn, which leaves no dark point.
INSTANTIATE_TEST_SUITE_P(
    Fills, Scale9SpriteV2FillTest,
    ::testing::Values(
        FillCase{"HorizontalMiddleHalf", Scale9SpriteV2::HORIZONTAL, 0.25f, 0.5f, {{11, 20}, {28, 20}}, {{8, 20}, {32, 20}}},
        FillCase{"HorizontalNegativeRange", Scale9SpriteV2::HORIZONTAL, 0.75f, -0.5f, {{11, 20}, {28, 20}}, {{8, 20}, {32, 20}}},
        FillCase{"VerticalMiddleHalf", Scale9SpriteV2::VERTICAL, 0.25f, 0.5f, {{20, 11}, {20, 28}}, {{20, 8}, {20, 32}}},
        FillCase{"RadialQuarter", Scale9SpriteV2::RADIAL, 0, 0.25f, {{30, 30}, {22, 38}}, {{10, 30}, {30, 10}, {10, 10}}},
        FillCase{"RadialThreeQuarters", Scale9SpriteV2::RADIAL, 0, 0.75f, {{30, 30}, {10, 30}, {10, 10}}, {{30, 10}}},
        FillCase{"RadialFromTheTop", Scale9SpriteV2::RADIAL, 0.25f, 0.25f, {{10, 30}}, {{30, 30}, {10, 10}, {30, 10}}},
        FillCase{"RadialWrappedStart", Scale9SpriteV2::RADIAL, 1.25f, 0.25f, {{10, 30}}, {{30, 30}, {10, 10}, {30, 10}}},
        FillCase{"RadialFullTurn", Scale9SpriteV2::RADIAL, 0.1f, 1.5f, {{30, 30}, {10, 30}, {10, 10}, {30, 10}}, {}}));

// Geometry

TEST_F(Scale9SpriteV2Test, AFrameGivesAnEmptyNodeItsSizeOnly)
{
    Scale9SpriteV2* sprite = spriteOf(quadrants());
    EXPECT_TRUE(sprite->getContentSize().equals(Size(2, 2)));
    sprite->setContentSize(Size(10, 5));
    // The new texture is 4 × 4, but the sprite already has a size, so 10 × 5 must survive.
    EXPECT_TRUE(sprite->setTexture(white()));
    EXPECT_TRUE(sprite->getContentSize().equals(Size(10, 5)));
    // The cast names the overload under test, because setSpriteFrame also accepts a frame's name.
    // Missing input is reported by the return value.
    EXPECT_FALSE(sprite->setSpriteFrame(static_cast<SpriteFrame*>(nullptr)));
    EXPECT_FALSE(sprite->setTexture(static_cast<Texture2D*>(nullptr)));
    EXPECT_FALSE(sprite->setSpriteFrame(std::string("no such frame")));
}

TEST_F(Scale9SpriteV2Test, SlicedBordersShrinkInProportionWhenTheyDoNotFit)
{
    // The texture is wide enough for two insets of 8, so it is the 10 point box alone that forces
    // the borders to shrink.
    Scale9SpriteV2* sprite = spriteOf(makeTexture("big", 32, 32, std::vector<uint8_t>(32 * 32 * 4, 255)));
    sprite->setRenderingType(Scale9SpriteV2::SLICED);
    sprite->setContentSize(Size(10, 10));
    for (auto setInset : {&Scale9SpriteV2::setInsetLeft, &Scale9SpriteV2::setInsetRight,
                          &Scale9SpriteV2::setInsetTop, &Scale9SpriteV2::setInsetBottom}) {
        (sprite->*setInset)(8);
    }
    // Nothing is drawn in this test, so the quads have to be brought up to date by hand before
    // they are read.
    sprite->rebuildQuads();
    const auto& quads = sprite->getQuads();
    // The borders want 8 + 8 = 16 points and get 10, so each shrinks to 8 · 10/16 = 5. The centre
    // is left with no width, yet its quads are kept, which is what makes the indexing below valid.
    ASSERT_EQ(quads.size(), 9u);
    // Column c, row r is quad 3c + r: the grid 0, 5, 5, 10 both ways.
    const float grid[4] = {0, 5, 5, 10};
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const V3F_C4B_T2F_Quad& quad = quads[3 * column + row];
            EXPECT_FLOAT_EQ(quad.bl.position.x, grid[column]);
            EXPECT_FLOAT_EQ(quad.tr.position.x, grid[column + 1]);
            EXPECT_FLOAT_EQ(quad.bl.position.y, grid[row]);
            EXPECT_FLOAT_EQ(quad.tr.position.y, grid[row + 1]);
        }
    }
}

TEST_F(Scale9SpriteV2Test, TiledStopsAt16384Tiles)
{
    Scale9SpriteV2* sprite = spriteOf(white());
    sprite->setRenderingType(Scale9SpriteV2::TILED);
    // 800 / 4 = 200 tiles each way would be 40000, so the limit cuts in long before the box is
    // full.
    sprite->setContentSize(Size(800, 800));
    sprite->rebuildQuads();
    const auto& quads = sprite->getQuads();
    ASSERT_EQ(quads.size(), 16384u);
    // Column by column from the bottom: 81 full columns of 200, then 184 tiles of the 82nd.
    EXPECT_FLOAT_EQ(quads[200].bl.position.x, 4);
    // 16384 = 81 · 200 + 184. Counting from 0, the last tile is in column 81 and row 183.
    EXPECT_FLOAT_EQ(quads.back().bl.position.x, 81 * 4);
    EXPECT_FLOAT_EQ(quads.back().bl.position.y, 183 * 4);
}

TEST_F(Scale9SpriteV2Test, RotatedSimpleFrameMapsTheBottomLeftCornerToTheTextureTop)
{
    // A side of 8 texels keeps the expected coordinates exact in binary.
    Texture2D* texture = makeTexture("atlas", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 255));
    auto* sprite = new Scale9SpriteV2();
    sprite->autorelease();
    // The rectangle gives the size before rotation, 4 × 2. In the texture the frame is stored
    // turned, 2 wide and 4 high, which is why u advances by 2/8 and v by 4/8.
    ASSERT_TRUE(sprite->setSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(2, 0, 4, 2), true, Vec2(), Size(4, 2))));
    sprite->rebuildQuads();
    const V3F_C4B_T2F_Quad& quad = sprite->getQuads().at(0);
    // uLeft = 2/8, uRight = (2 + 2)/8, vTop = 0, vBottom = 4/8.
    EXPECT_FLOAT_EQ(quad.bl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(quad.bl.texCoords.v, 0.0f);
    EXPECT_FLOAT_EQ(quad.tr.texCoords.u, 0.5f);
    // v grows from the bottom-left to the top-right corner here, the reverse of a frame that is
    // not rotated.
    EXPECT_FLOAT_EQ(quad.tr.texCoords.v, 0.5f);
}

TEST_F(Scale9SpriteV2Test, SettersMarkTheGeometryDirtyAsDocumented)
{
    Scale9SpriteV2* sprite = spriteOf(white());
    // Rebuilding first clears the flag, so the value returned reflects this one change. The sprite
    // is shared, however, so its settings carry over from one call to the next and the order of
    // the checks matters.
    const auto rebuiltAfter = [sprite](const std::function<void()>& change) {
        sprite->rebuildQuads();
        change();
        return sprite->isQuadsDirty();
    };
    // Inset setters mark the quads even when the value stays the same, unlike the rendering type
    // below.
    EXPECT_TRUE(rebuiltAfter([sprite] { sprite->setInsetLeft(sprite->getInsetLeft()); }));
    EXPECT_FALSE(rebuiltAfter([sprite] { sprite->setRenderingType(sprite->getRenderingType()); }));
    // The sprite is still of the simple type, whose geometry does not depend on the fill.
    EXPECT_FALSE(rebuiltAfter([sprite] { sprite->setFillStart(0.5f); })) << "not filled";
    sprite->setRenderingType(Scale9SpriteV2::FILLED);
    EXPECT_FALSE(rebuiltAfter([sprite] { sprite->setFillCenter(0.2f, 0.2f); })) << "a bar";
    // Also prepares the next check: with a radial fill the centre does shape the triangles, so
    // moving it must force a rebuild.
    EXPECT_TRUE(rebuiltAfter([sprite] { sprite->setFillType(Scale9SpriteV2::RADIAL); }));
    EXPECT_TRUE(rebuiltAfter([sprite] { sprite->setFillCenter(0.3f, 0.3f); }));
}

TEST_F(Scale9SpriteV2Test, AColourChangeRewritesOnlyColours)
{
    Scale9SpriteV2* sprite = spriteOf(white());
    sprite->setRenderingType(Scale9SpriteV2::SLICED);
    sprite->setInsetLeft(1);
    sprite->setContentSize(Size(20, 20));
    sprite->rebuildQuads();
    // A copy and not a reference, since the comparison needs the quads as they were before the
    // colour changed.
    const std::vector<V3F_C4B_T2F_Quad> before = sprite->getQuads();
    sprite->setColor(Color3B(10, 20, 30));
    sprite->setOpacity(40);
    // Two flags are kept apart: this one asks for new geometry, the next for rewritten vertex
    // data, and a colour needs no more than the second.
    EXPECT_FALSE(sprite->isQuadsDirty());
    EXPECT_TRUE(sprite->isVerticesDirty());
    // Read without calling rebuildQuads, so the new colour must reach the quads without one.
    const auto& after = sprite->getQuads();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_FLOAT_EQ(after[i].tr.position.x, before[i].tr.position.x);
        EXPECT_FLOAT_EQ(after[i].tr.texCoords.u, before[i].tr.texCoords.u);
        // Red is stored as given. Multiplied by the opacity it would be 10 · 40/255, below 2.
        EXPECT_EQ(after[i].bl.color.r, 10);
        EXPECT_EQ(after[i].bl.color.a, 40);
    }
}

TEST_F(Scale9SpriteV2Test, AnUnknownRenderingTypeLogsAndDrawsNothing)
{
    Scale9SpriteV2* sprite = spriteOf(white());
    sprite->setContentSize(Size(40, 40));
    // None of the named types has this value, and the setter accepts it; the complaint comes when
    // the quads are built during show, hence the capture around that call.
    sprite->setRenderingType(4);
    testing::internal::CaptureStdout();
    show(sprite);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Can not generate quad"), std::string::npos);
    EXPECT_TRUE(sprite->getQuads().empty());
    EXPECT_FALSE(lit(20, 20));
}

TEST_F(Scale9SpriteV2Test, RadialQuarterIsTwoTriangles)
{
    // The centre is (10, 10). The fill starts on the ray that meets the right edge at (20, 10) and
    // ends on the one that meets the top edge at (10, 20), with the corner (20, 20) in between,
    // which splits the area in two.
    Scale9SpriteV2* sprite = filled(Scale9SpriteV2::RADIAL, 0, 0.25f, Size(20, 20));
    sprite->rebuildQuads();
    ASSERT_TRUE(sprite->quadsAreTriangles());
    const auto& triangles = sprite->getQuads();
    // In a triangle record bl and tr are the two points on the box's outline, in counter-clockwise
    // order.
    ASSERT_EQ(triangles.size(), 2u);
    // From the right edge's start hit to corner 2, then from corner 2 to the top edge's end hit.
    EXPECT_FLOAT_EQ(triangles[0].bl.position.x, 20);
    EXPECT_FLOAT_EQ(triangles[0].bl.position.y, 10);
    EXPECT_FLOAT_EQ(triangles[0].tr.position.y, 20);
    EXPECT_FLOAT_EQ(triangles[1].bl.position.x, 20);
    // The end ray's hit comes from trigonometry and may miss 10 by rounding, so this one is
    // compared with a tolerance.
    EXPECT_NEAR(triangles[1].tr.position.x, 10, 1e-4);
    EXPECT_FLOAT_EQ(triangles[1].tr.position.y, 20);
}

// Out-of-range input: clamped, finite, never a negative size or a hang.

::testing::AssertionResult allFinite(const std::vector<V3F_C4B_T2F_Quad>& quads)
{
    for (const V3F_C4B_T2F_Quad& quad : quads) {
        // br is included even for triangle records, so it must hold finite values there too.
        for (const V3F_C4B_T2F* vertex : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            if (!std::isfinite(vertex->position.x) || !std::isfinite(vertex->position.y) ||
                !std::isfinite(vertex->texCoords.u) || !std::isfinite(vertex->texCoords.v)) {
                return ::testing::AssertionFailure() << "a vertex is not finite";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Scale9SpriteV2Test, InsetsWiderThanTheFrameStayInsideIt)
{
    Scale9SpriteV2* sprite = spriteOf(ninePatch());
    sprite->setRenderingType(Scale9SpriteV2::SLICED);
    // The frame is 6 wide, so 5 + 5 overlaps by 4. Vertically one inset is negative and the other
    // larger than the whole frame. Used unclamped, these would give flipped or outside texture
    // coordinates.
    sprite->setInsetLeft(5);
    sprite->setInsetRight(5);
    sprite->setInsetTop(-3);
    sprite->setInsetBottom(9);
    sprite->setContentSize(Size(30, 30));
    sprite->rebuildQuads();
    const auto& quads = sprite->getQuads();
    ASSERT_EQ(quads.size(), 9u);
    // Texture coordinates run monotonically across the frame (u rightwards, v downwards as rows go up).
    for (int column = 0; column < 3; ++column) {
        // The bottom row's quad of each column, by the numbering 3c + r.
        const V3F_C4B_T2F_Quad& quad = quads[3 * column];
        EXPECT_LE(quad.bl.texCoords.u, quad.br.texCoords.u) << "column " << column;
        EXPECT_GE(quad.bl.texCoords.u, 0.0f);
        EXPECT_LE(quad.br.texCoords.u, 1.0f);
    }
    for (int row = 0; row < 3; ++row) {
        // The first column's quads from bottom to top. Moving up the sprite lowers v, so the
        // bottom corner has the larger value.
        const V3F_C4B_T2F_Quad& quad = quads[row];
        EXPECT_GE(quad.bl.texCoords.v, quad.tl.texCoords.v) << "row " << row;
        EXPECT_GE(quad.tl.texCoords.v, 0.0f);
        EXPECT_LE(quad.bl.texCoords.v, 1.0f);
        EXPECT_LE(quad.bl.position.y, quad.tl.position.y) << "row " << row;
    }
}

// A size that must not turn into negative or non-finite geometry, paired with the rendering type
// that has to cope with it.
struct SizeCase {
    const char* name;
    int renderingType;
    Size size;
};

void PrintTo(const SizeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Scale9SpriteV2SizeTest : public Scale9SpriteV2Test, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Scale9SpriteV2SizeTest, NegativeOrInvalidSizesGiveNoNegativeGeometry)
{
    Scale9SpriteV2* sprite = spriteOf(white());
    sprite->setRenderingType(GetParam().renderingType);
    // The insets and the fill range are set whatever the type is, so that sliced and filled
    // sprites have something to compute; the other types do not use them.
    sprite->setInsetLeft(1);
    sprite->setInsetBottom(1);
    sprite->setFillRange(0.5f);
    sprite->setContentSize(GetParam().size);
    sprite->rebuildQuads();
    const auto& quads = sprite->getQuads();
    EXPECT_TRUE(allFinite(quads));
    // A type that answers a bad size with no quads at all passes as well.
    for (const V3F_C4B_T2F_Quad& quad : quads) {
        EXPECT_GE(quad.bl.position.x, 0.0f);
        EXPECT_GE(quad.bl.position.y, 0.0f);
        // Corner order is checked for rectangles alone: in a triangle, tr may lie left of bl, as
        // it does in the second triangle of a quarter fill.
        if (!sprite->quadsAreTriangles()) {
            EXPECT_GE(quad.tr.position.x, quad.bl.position.x);
            EXPECT_GE(quad.tr.position.y, quad.bl.position.y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Scale9SpriteV2SizeTest,
    ::testing::Values(SizeCase{"SimpleNegative", Scale9SpriteV2::SIMPLE, Size(-10, -5)},
                      SizeCase{"SlicedNegative", Scale9SpriteV2::SLICED, Size(-10, -5)},
                      SizeCase{"TiledNegative", Scale9SpriteV2::TILED, Size(-10, -5)},
                      SizeCase{"TiledNotANumber", Scale9SpriteV2::TILED, Size(NAN, 8)},
                      SizeCase{"FilledNegative", Scale9SpriteV2::FILLED, Size(-10, -5)}));

TEST_F(Scale9SpriteV2Test, TiledFrameWithoutAreaMakesNoTiles)
{
    Texture2D* texture = white();
    auto* sprite = new Scale9SpriteV2();
    sprite->autorelease();
    // Set before the frame, so the box has an area and only the frame lacks one.
    sprite->setContentSize(Size(20, 20));
    // A frame of width 0. Dividing the box's width by the tile's would ask for infinitely many
    // columns, so the sprite has to give up before counting them.
    ASSERT_TRUE(sprite->setSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 0, 4))));
    sprite->setRenderingType(Scale9SpriteV2::TILED);
    sprite->rebuildQuads();
    EXPECT_TRUE(sprite->getQuads().empty());
}

// records is the size expected of getQuads: rectangles for a bar, triangles for a radial fill.
struct FillRangeCase {
    const char* name;
    int fillType;
    float start;
    float range;
    size_t records;
};

void PrintTo(const FillRangeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Scale9SpriteV2FillRangeTest : public Scale9SpriteV2Test, public ::testing::WithParamInterface<FillRangeCase> {};

TEST_P(Scale9SpriteV2FillRangeTest, OutOfRangeFillsStayInsideTheBox)
{
    // Width and height differ, so swapping the axes would push a vertex past the limit of 10.
    Scale9SpriteV2* sprite = filled(GetParam().fillType, GetParam().start, GetParam().range, Size(20, 10));
    sprite->rebuildQuads();
    const auto& quads = sprite->getQuads();
    EXPECT_TRUE(allFinite(quads));
    EXPECT_EQ(quads.size(), GetParam().records);
    for (const V3F_C4B_T2F_Quad& quad : quads) {
        // br is left out because the outline of a triangle record does not depend on it; for bars
        // it is checked below.
        for (const V3F_C4B_T2F* vertex : {&quad.tl, &quad.bl, &quad.tr}) {
            EXPECT_GE(vertex->position.x, 0.0f);
            EXPECT_LE(vertex->position.x, 20.0f);
            EXPECT_GE(vertex->position.y, 0.0f);
            EXPECT_LE(vertex->position.y, 10.0f);
        }
        if (!sprite->quadsAreTriangles()) {
            EXPECT_GE(quad.br.position.x, quad.bl.position.x);
        }
    }
}

// A bar remains one quad even if clamping may leave it without width, as with a start of 1.2.
// Floats as large as 1e30 are whole numbers, so that start wraps to 0 and the quarter has its
// usual two triangles; a start that is not a number must give two as well. An infinite range
// counts as a full turn, which takes four.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Scale9SpriteV2FillRangeTest,
    ::testing::Values(FillRangeCase{"BarStartAboveOne", Scale9SpriteV2::HORIZONTAL, 1.2f, 0.2f, 1},
                      FillRangeCase{"BarStartBelowZero", Scale9SpriteV2::HORIZONTAL, -0.5f, 0.2f, 1},
                      FillRangeCase{"BarRangeNotANumber", Scale9SpriteV2::VERTICAL, 0.5f, NAN, 1},
                      FillRangeCase{"BarHugeRange", Scale9SpriteV2::HORIZONTAL, 0.5f, 1e30f, 1},
                      // A start far beyond one turn wraps at once (subtracting one turn at a time
                      // would never end).
                      FillRangeCase{"RadialHugeStart", Scale9SpriteV2::RADIAL, 1e30f, 0.25f, 2},
                      FillRangeCase{"RadialHugeNegativeStart", Scale9SpriteV2::RADIAL, -1e30f, 0.25f, 2},
                      FillRangeCase{"RadialStartNotANumber", Scale9SpriteV2::RADIAL, NAN, 0.25f, 2},
                      FillRangeCase{"RadialInfiniteRange", Scale9SpriteV2::RADIAL, 0, INFINITY, 4}));

} // namespace
} // namespace qf::test
