/*
 * Checks how quad commands describe their geometry and share one index array across the process.
 * Vertices are used in place from the caller's quads, while indices come from the shared array,
 * which is replaced by a larger one when a command needs more. The growth test depends on the
 * order of its initialisations, because each expected capacity follows from the ones before.
 */
#include "RendererFixture.h"

#include "renderer/QuadCommand.h"

#include <deque>
#include <vector>

namespace qf::test {
namespace {

using QuadCommandTest = RendererFixture;

TEST_F(QuadCommandTest, DrawsItsQuadsWithTheQuadPattern)
{
    std::vector<V3F_C4B_T2F_Quad> quads(3, emptyQuad());
    QuadCommand command;
    EXPECT_EQ(command.getType(), RenderCommand::Type::TRIANGLES);
    EXPECT_EQ(command.getIndexSize(), -1);
    command.init(2.0f, white, textureColorState(), BlendFunc::ADDITIVE, quads.data(), 3, Mat4::IDENTITY, 0);

    // The command points at the caller's quads rather than a copy, so they must outlive it.
    EXPECT_EQ(command.getVertices(), &quads[0].tl);
    EXPECT_EQ(command.getVertexCount(), 12);
    EXPECT_EQ(command.getIndexCount(), 18);
    const std::vector<uint16_t> indices(command.getIndices(), command.getIndices() + 18);
    // Quad n uses 4n, 4n+1, 4n+2 and then 4n+3, 4n+2, 4n+1; the last quad therefore starts at 8.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));
    EXPECT_EQ(command.getTextureID(), white);
    EXPECT_EQ(command.getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(command.getGLProgramState(), textureColorState());
    EXPECT_EQ(command.getGlobalOrder(), 2.0f);
}

// Process-wide state: meaningful only as the first quad commands of the process, as under ctest.
TEST_F(QuadCommandTest, SharedIndexArrayGrowsByAQuarterUpToItsCap)
{
    if (QuadCommand::getSharedIndexCapacity() != -1) {
        GTEST_SKIP() << "other quad commands ran earlier in this process";
    }
    std::vector<V3F_C4B_T2F_Quad> quads(20000, emptyQuad());
    // Every command starts at this quad, so each one draws it; the pixel check at the end reads
    // its white.
    quads[0] = quad(-1.0f, -1.0f, 0.0f, 0.0f, Color4B::WHITE);
    std::deque<QuadCommand> commands(5);
    const auto init = [&](int command, int quadCount) {
        commands[command].init(0, white, textureColorState(), BlendFunc::DISABLE, quads.data(), quadCount,
                               Mat4::IDENTITY, 0);
    };

    // Ten quads need only 60 indices, yet the first array holds 2560.
    init(0, 10);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 2560);
    EXPECT_EQ(commands[0].getIndexSize(), 2560);

    init(1, 10);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 2560);
    // A command that caused no growth reports its own 60 indices, whereas one that did reports the
    // size of the new array.
    EXPECT_EQ(commands[1].getIndexSize(), 60);

    // 500 quads need 3000 indices; a quarter more is 3750.
    init(2, 500);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 3750);
    EXPECT_EQ(commands[2].getIndexSize(), 3750);
    EXPECT_NE(commands[2].getIndices(), commands[0].getIndices());

    // 9000 quads need 54000 indices; a quarter more would be 67500, so the cap of 65536 applies.
    init(3, 9000);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 65536);

    // Past the cap the array stays as it is, however often the command is initialised.
    const uint16_t* capped = commands[3].getIndices();
    init(4, 20000);
    init(4, 20000);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 65536);
    EXPECT_EQ(commands[4].getIndices(), capped);
    EXPECT_EQ(commands[4].getIndexSize(), 120000);

    // Commands initialised before a growth still draw from the arrays they were given.
    clearSurface();
    for (QuadCommand& command : commands) {
        renderer->addCommand(&command);
    }
    renderer->render();
    EXPECT_EQ(renderer->getDrawnVertices(), (10u + 10u + 500u + 9000u + 20000u) * 6u);
    EXPECT_TRUE(pixelNear(pixel(16, 16), {255, 255, 255, 255}));

    // Retired arrays die with the commands that retired them.
    commands.clear();
}

} // namespace
} // namespace qf::test
