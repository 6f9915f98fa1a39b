/*
 * Feeds the renderer commands too big for one buffer and checks that nothing is lost or misplaced
 * where they are split. Nearly all of the geometry covers no pixels; a few visible shapes sit at
 * chosen indices, each with its own part of the surface, so a pixel tells which stretch of the
 * command was drawn. The draw counters then confirm the total. A last case checks that a command
 * with an index out of range is dropped whole without harming the next one.
 */
#include "RendererFixture.h"

#include "renderer/QuadCommand.h"
#include "renderer/TrianglesCommand.h"

#include <vector>

namespace qf::test {
namespace {

// Commands larger than the renderer's buffers (65536 vertices, 98304 indices) or than the shared quad
// indices (10922 quads) are drawn in parts, each part at its own place.
using RendererOversizedCommandTest = RendererPathFixture;

constexpr Color4B kRed(255, 0, 0, 255);
constexpr Color4B kGreen(0, 255, 0, 255);
constexpr Color4B kBlue(0, 0, 255, 255);

// 20001 quads of 4 vertices make 80004, more than one buffer of 65536 but less than two, hence two
// draw calls. The visible quads lie at the start, just past the shared indices and at the very
// end, and the small command ahead of them shifts the large one within the first buffer.
TEST_P(RendererOversizedCommandTest, QuadCommandOfAnySizeDrawsEveryQuad)
{
    constexpr int kQuads = 20000;
    std::vector<V3F_C4B_T2F_Quad> quads(kQuads, emptyQuad());
    quads[0] = quad(-1.0f, 0.0f, 0.0f, 1.0f, kBlue);
    quads[10922] = quad(-1.0f, -1.0f, 0.0f, 0.0f, kRed); // the first past the shared indices
    quads[kQuads - 1] = quad(0.0f, 0.0f, 1.0f, 1.0f, kGreen);
    V3F_C4B_T2F_Quad before = quad(0.0f, -1.0f, 1.0f, 0.0f, kRed);

    QuadCommand small;
    QuadCommand huge;
    small.init(0, white, textureColorState(), BlendFunc::DISABLE, &before, 1, Mat4::IDENTITY, 0);
    huge.init(0, white, textureColorState(), BlendFunc::DISABLE, quads.data(), kQuads, Mat4::IDENTITY, 0);
    clearSurface();
    renderer->addCommand(&small);
    renderer->addCommand(&huge);
    renderer->render();

    EXPECT_TRUE(pixelNear(pixel(16, 48), rgba(kBlue)));
    EXPECT_TRUE(pixelNear(pixel(16, 16), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(48, 48), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(48, 16), rgba(kRed)));
    // Counted in indices: 20001 × 6 = 120006, empty quads included.
    EXPECT_EQ(renderer->getDrawnVertices(), (kQuads + 1u) * 6u);
    // One draw call per filled vertex buffer.
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
}

TEST_P(RendererOversizedCommandTest, TrianglesCommandOfAnySizeDrawsEveryTriangle)
{
    // 70000 vertices and 40000 triangles, most of them empty; visible triangles at the start, the end,
    // and one spanning nearly all 16-bit indices.
    std::vector<V3F_C4B_T2F> vertices(70000);
    // Sets position and colour only; the white texture leaves the vertex colour as it is.
    const auto put = [&vertices](int index, float x, float y, Color4B color) {
        vertices[index].position = Vec3(x, y, 0.0f);
        vertices[index].color = color;
    };
    put(0, -1.0f, -1.0f, kRed);
    put(1, 0.0f, -1.0f, kRed);
    put(2, -1.0f, 0.0f, kRed);
    put(3, -1.0f, 1.0f, kBlue);
    put(40000, 0.0f, 1.0f, kBlue);
    // Together with vertices 3 and 40000 this forms one triangle spanning 65530 vertices, which
    // still fits a 65536-vertex buffer. It winds clockwise, unlike the red and green ones, so it
    // also needs culling to be off.
    put(65532, -1.0f, 0.0f, kBlue);
    put(65533, 1.0f, 1.0f, kGreen);
    put(65534, 0.0f, 1.0f, kGreen);
    put(65535, 1.0f, 0.0f, kGreen);
    std::vector<uint16_t> indices;
    indices.insert(indices.end(), {0, 1, 2});
    for (int i = 1; i < 39999; ++i) {
        // Scatters the filler over the index range: the remainder is 0 to 65529, so corner is 4 to
        // 65533 and corner + 1 still fits 16 bits. Using corner twice gives the triangle no area,
        // whatever its vertices hold.
        const auto corner = static_cast<uint16_t>(i * 7 % 65530 + 4);
        indices.insert(indices.end(), {corner, corner, uint16_t(corner + 1)});
        if (i == 20000) {
            indices.insert(indices.end(), {3, 40000, 65532});
        }
    }
    indices.insert(indices.end(), {65533, 65534, 65535});

    TrianglesCommand command;
    command.init(0, white, textureColorState(), BlendFunc::DISABLE,
                 {vertices.data(), indices.data(), static_cast<int>(vertices.size()), static_cast<int>(indices.size())},
                 Mat4::IDENTITY, 0);
    clearSurface();
    renderer->addCommand(&command);
    renderer->render();

    EXPECT_TRUE(pixelNear(pixel(8, 8), rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixel(8, 56), rgba(kBlue)));
    EXPECT_TRUE(pixelNear(pixel(56, 56), rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixel(56, 8), {0, 0, 0, 0}));
    // 120003 indices in total, above the 98304 that one index buffer holds, so this command has to
    // be split by indices as well.
    EXPECT_EQ(renderer->getDrawnVertices(), indices.size());
}

TEST_P(RendererOversizedCommandTest, OversizedCommandIndexingPastItsVerticesIsNotDrawn)
{
    std::vector<V3F_C4B_T2F> vertices(3);
    std::vector<uint16_t> indices(99000, 0);
    // Only vertices 0 to 2 exist. The bad index sits in the middle of 99000, so drawing parts as
    // they are met would already have submitted some before reaching it.
    indices[50000] = 7;
    V3F_C4B_T2F_Quad whole = quad(-1.0f, -1.0f, 1.0f, 1.0f, kRed);

    TrianglesCommand broken;
    QuadCommand after;
    broken.init(0, white, textureColorState(), BlendFunc::DISABLE,
                {vertices.data(), indices.data(), 3, static_cast<int>(indices.size())}, Mat4::IDENTITY, 0);
    after.init(0, white, textureColorState(), BlendFunc::DISABLE, &whole, 1, Mat4::IDENTITY, 0);
    clearSurface();
    renderer->addCommand(&broken);
    renderer->addCommand(&after);
    renderer->render();

    // Just the 6 of the quad that follows: no part of the broken command was counted, and the
    // queue carried on after it.
    EXPECT_EQ(renderer->getDrawnVertices(), 6u);
    EXPECT_TRUE(pixelNear(centrePixel(), rgba(kRed)));
}

// Both upload paths have to split, so the cases run on each.
INSTANTIATE_TEST_SUITE_P(UploadPaths, RendererOversizedCommandTest,
                         ::testing::Values(UploadPath::MAPPED_VAO, UploadPath::PLAIN), uploadPathName);

} // namespace
} // namespace qf::test
