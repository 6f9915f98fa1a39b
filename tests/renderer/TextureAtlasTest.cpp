/*
 * Checks a quad array that mirrors itself into GL buffers, first as a plain container and then by
 * drawing it. The container tests mark each quad with a letter and read the array back as a
 * string, so a shift or move shows as a change of text. The drawing tests derive from the same
 * fixture, run once per upload path, and compare pixels and the renderer's batch and vertex
 * counts. Indices and counts are in quads throughout, while the renderer counts six vertices for
 * each.
 */
#include "RendererFixture.h"

#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Quads told apart by a tag stored in the top-left corner's x.
V3F_C4B_T2F_Quad tagged(char tag)
{
    V3F_C4B_T2F_Quad quad;
    // Letters are never 0, so a marked quad cannot be mistaken for an empty one.
    quad.tl.position.x = static_cast<float>(tag);
    return quad;
}

// Owns at most one atlas per test, created by the test or by makeAtlas.
class TextureAtlasTest : public RendererFixture {
protected:
    void TearDown() override
    {
        // Releases the atlas before the base fixture is torn down, as its buffers belong to the
        // fixture's GL context. It is null if a test stopped before creating one.
        if (atlas) {
            atlas->release();
        }
        RendererFixture::TearDown();
    }

    // Places one quad per letter from index 0, so the capacity must be at least the number of
    // letters. The atlas has no texture, which it accepts.
    void makeAtlas(int capacity, const std::string& tags = "")
    {
        atlas = new TextureAtlas();
        ASSERT_TRUE(atlas->initWithTexture(nullptr, capacity));
        for (size_t i = 0; i < tags.size(); ++i) {
            const V3F_C4B_T2F_Quad quad = tagged(tags[i]);
            // Each index equals the current total, so each update also raises the total by one.
            atlas->updateQuad(&quad, static_cast<int>(i));
        }
    }

    // The tags of quads 0 to count - 1; '0' for an empty quad.
    std::string tags(int count) const
    {
        std::string result;
        for (int i = 0; i < count; ++i) {
            // Reads storage and not the total, so count may go past the total but not past the
            // capacity. Calling getQuads also marks the atlas as changed, which matters to tests
            // that draw.
            const float tag = atlas->getQuads()[i].tl.position.x;
            result += tag == 0.0f ? '0' : static_cast<char>(tag);
        }
        return result;
    }

    TextureAtlas* atlas = nullptr;
};

TEST_F(TextureAtlasTest, NewAtlasIsEmptyAndRetainsItsTexture)
{
    auto* texture = new Texture2D();
    atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(texture, 3));
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    EXPECT_EQ(atlas->getCapacity(), 3);
    EXPECT_EQ(atlas->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    EXPECT_EQ(tags(3), "000");
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 0>");

    // Replacing the texture drops the atlas's reference, leaving the one from new.
    atlas->setTexture(nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

TEST_F(TextureAtlasTest, NegativeCapacityIsRefused)
{
    atlas = new TextureAtlas();
    EXPECT_FALSE(atlas->initWithTexture(nullptr, -1));
    EXPECT_EQ(atlas->getCapacity(), 0);
    // A refused initialisation leaves the object usable for a second try, and a refused resize
    // keeps the old capacity.
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 2));
    EXPECT_FALSE(atlas->resizeCapacity(-5));
    EXPECT_EQ(atlas->getCapacity(), 2);
}

TEST_F(TextureAtlasTest, UpdatingPastTheTotalRaisesIt)
{
    makeAtlas(6, "AB");
    const V3F_C4B_T2F_Quad e = tagged('E');
    // Index 4 with a total of 2 gives a total of 5. Slots 2 and 3 count from then on, though they
    // are still empty.
    atlas->updateQuad(&e, 4);
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(tags(5), "AB00E");
    atlas->updateQuad(&e, 0);
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 5>");
}

TEST_F(TextureAtlasTest, InsertAndRemoveShiftTheQuadsAbove)
{
    makeAtlas(8, "ABCD");
    const V3F_C4B_T2F_Quad x = tagged('X');
    // B, C and D move up one slot to make room. The later insert at 5 equals the total, so it
    // appends and moves nothing.
    atlas->insertQuad(&x, 1);
    EXPECT_EQ(tags(5), "AXBCD");
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    atlas->insertQuad(&x, 5);
    EXPECT_EQ(tags(6), "AXBCDX");

    atlas->removeQuadAtIndex(1);
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(tags(5), "ABCDX");
    // Takes out B and C; D and X close up from slots 3 and 4 to 1 and 2.
    atlas->removeQuadsAtIndex(1, 2);
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    EXPECT_EQ(tags(3), "ADX");
    atlas->removeQuadAtIndex(2);
    EXPECT_EQ(tags(2), "AD");

    atlas->removeAllQuads();
    EXPECT_EQ(atlas->getTotalQuads(), 0);
}

struct MoveCase {
    const char* name;
    int oldIndex;
    int amount;
    // Where the first quad of the run stands after the move, not the slot it is inserted before.
    // Moving BC from 1 to 4 slides D, E and F down by two and gives ADEFBCG.
    int newIndex;
    const char* expected;
};

class TextureAtlasMoveTest : public TextureAtlasTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TextureAtlasMoveTest, MovedRunClosesTheGapBehindIt)
{
    makeAtlas(7, "ABCDEFG");
    atlas->moveQuadsFromIndex(GetParam().oldIndex, GetParam().amount, GetParam().newIndex);
    EXPECT_EQ(tags(7), GetParam().expected);
    EXPECT_EQ(atlas->getTotalQuads(), 7);
}

INSTANTIATE_TEST_SUITE_P(Runs, TextureAtlasMoveTest,
                         ::testing::Values(MoveCase{"Down", 5, 2, 1, "AFGBCDE"}, MoveCase{"Up", 1, 2, 4, "ADEFBCG"},
                                           MoveCase{"Nowhere", 3, 2, 3, "ABCDEFG"},
                                           MoveCase{"OneToFront", 6, 1, 0, "GABCDEF"},
                                           MoveCase{"OneToBack", 0, 1, 6, "BCDEFGA"}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(TextureAtlasTest, OpeningAGapKeepsTheTotalUntilFilled)
{
    makeAtlas(6, "ABCD");
    // Copies the quads from 1 up to the total, B, C and D, to slot 3 onwards. Slots 1 and 2 keep
    // their old contents, and the total stays at 4 until the caller raises it.
    atlas->moveQuadsFromIndex(1, 3);
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    EXPECT_EQ(tags(6), "ABCBCD");
    atlas->fillWithEmptyQuadsFromIndex(1, 2);
    EXPECT_EQ(tags(6), "A00BCD");
    atlas->increaseTotalQuadsWith(2);
    EXPECT_EQ(atlas->getTotalQuads(), 6);
}

TEST_F(TextureAtlasTest, ResizingKeepsTheLeadingQuadsAndZeroesNewOnes)
{
    makeAtlas(10, "ABCDEFGH");
    // Eight quads do not fit in five slots, so the total is cut to 5. Growing again does not bring
    // it back; the new slots are zero.
    ASSERT_TRUE(atlas->resizeCapacity(5));
    EXPECT_EQ(atlas->getCapacity(), 5);
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(tags(5), "ABCDE");

    ASSERT_TRUE(atlas->resizeCapacity(10));
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(tags(10), "ABCDE00000");

    ASSERT_TRUE(atlas->resizeCapacity(0));
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    ASSERT_TRUE(atlas->resizeCapacity(2));
    EXPECT_EQ(tags(2), "00");
}

// Runs each drawing test once per upload path, on a surface cleared to opaque black.
class TextureAtlasDrawTest : public TextureAtlasTest, public ::testing::WithParamInterface<UploadPath> {
protected:
    // Overridden so that the base fixture can ask for the path of the current parameter.
    UploadPath uploadPath() const override { return GetParam(); }

    void SetUp() override
    {
        TextureAtlasTest::SetUp();
        clearTo(Color4B(0, 0, 0, 255));
    }

    // As a batch command would, with blending off.
    void draw(int numberOfQuads, int start)
    {
        GLProgram* program = positionColorProgram();
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        // Source times one plus destination times zero: quads overwrite what is there, whatever
        // their alpha.
        GL::blendFunc(GL_ONE, GL_ZERO);
        atlas->drawNumberOfQuads(numberOfQuads, start);
    }

    void put(int index, const V3F_C4B_T2F_Quad& quad) { atlas->updateQuad(&quad, index); }

    static constexpr Color4B kRed = Color4B(255, 0, 0, 255);
    static constexpr Color4B kGreen = Color4B(0, 255, 0, 255);
    static constexpr Color4B kBlack = Color4B(0, 0, 0, 255);
};

TEST_P(TextureAtlasDrawTest, DrawsTheRequestedRunOfQuads)
{
    makeAtlas(3);
    // Corners are in clip space, from -1 to 1 over a 64 × 64 surface, so this quad fills the lower
    // left quarter and (16, 16) is its middle.
    put(0, quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed));
    put(1, quad(0.0f, -1.0f, 1.0f, 0.0f, kGreen));
    put(2, quad(-1.0f, 0.0f, 0.0f, 1.0f, kRed));

    // One quad, starting at index 1: just the green one may appear.
    draw(1, 1);
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kBlack)));
    EXPECT_TRUE(pixelNear(pixel(48, 16), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kBlack)));
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    EXPECT_EQ(renderer->getDrawnVertices(), 6u);

    atlas->drawQuads();
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kRed)));
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
    // 6 vertices from the first draw and 3 × 6 from the second make 24.
    EXPECT_EQ(renderer->getDrawnVertices(), 24u);
}

TEST_P(TextureAtlasDrawTest, DrawingNothingTouchesNothing)
{
    makeAtlas(3);
    put(0, quad(-1.0f, -1.0f, 1.0f, 1.0f, kRed));
    draw(0, 0);
    // The start lies beyond the total of 1, so there is nothing to draw and no batch is counted.
    draw(2, 3);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kBlack)));
    EXPECT_EQ(renderer->getDrawnBatches(), 0u);
    EXPECT_EQ(renderer->getDrawnVertices(), 0u);
}

TEST_P(TextureAtlasDrawTest, QuadsReachTheBufferOnceTheyStopChanging)
{
    makeAtlas(1);
    put(0, quad(-1.0f, -1.0f, 1.0f, 1.0f, kRed));
    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    draw(1, 0);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kRed)));

    // Written through a pointer taken earlier: the atlas cannot know. A changed atlas is drawn from
    // memory, and the first draw without a change sends what memory holds then to the buffer.
    quads[0] = quad(-1.0f, -1.0f, 1.0f, 1.0f, kGreen);
    draw(1, 0);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kGreen)));

    // Later draws take the buffer.
    quads[0] = quad(-1.0f, -1.0f, 1.0f, 1.0f, kRed);
    draw(1, 0);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kGreen)));

    // Called for its side effect: handing out the pointer marks the atlas as changed, so the red
    // written above is drawn at last.
    atlas->getQuads();
    draw(1, 0);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kRed)));
    draw(1, 0);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kRed)));
    EXPECT_EQ(renderer->getDrawnBatches(), 5u);
}

TEST_P(TextureAtlasDrawTest, ResizedAtlasDrawsFromItsNewBuffers)
{
    makeAtlas(1);
    put(0, quad(-1.0f, -1.0f, 0.0f, 1.0f, kRed));
    ASSERT_TRUE(atlas->resizeCapacity(40));
    // Raises the total to 40. Quads 1 to 38 are zeroed, their corners coincide, and they cover no
    // pixels.
    put(39, quad(0.0f, -1.0f, 1.0f, 1.0f, kGreen));
    draw(atlas->getTotalQuads(), 0);
    EXPECT_TRUE(pixelNear(pixel(16, 32), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(48, 32), rgba(kGreen)));
}

TEST_P(TextureAtlasDrawTest, QuadsPastSixteenBitIndicesLandInPlace)
{
    // 16-bit indices reach the first 16384 quads only; the ones after must not draw over them.
    constexpr int kBlock = 16384;
    makeAtlas(kBlock + 3);
    // The new quads are zeroed and invisible, so the pixels come from the three placed below.
    atlas->increaseTotalQuadsWith(kBlock + 3);
    put(1, quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed));
    put(kBlock, quad(0.0f, 0.0f, 1.0f, 1.0f, kGreen));
    // Its index within the second block is 1. If indices wrapped at 16384 quads, drawing it would
    // show the red quad 1 instead.
    put(kBlock + 1, quad(-1.0f, 0.0f, 0.0f, 1.0f, kGreen));

    // Crosses the block border: the empty quad 16383, then the green 16384. Quad 16385 is outside
    // the run, so the upper left stays black.
    draw(2, kBlock - 1);
    EXPECT_TRUE(pixelNear(pixel(48, 48), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kBlack)));
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kBlack)));

    draw(atlas->getTotalQuads(), 0);
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(48, 16), rgba(kBlack)));

    // The vertex-array object, when there is one, points at the first block again.
    clearTo(kBlack);
    // Starts again in the first block. If the second block's offset were still in force, green
    // would be drawn and the lower left would stay black.
    draw(2, 0);
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kRed)));
}

INSTANTIATE_TEST_SUITE_P(UploadPaths, TextureAtlasDrawTest,
                         ::testing::Values(UploadPath::MAPPED_VAO, UploadPath::PLAIN), uploadPathName);

} // namespace
} // namespace qf::test
