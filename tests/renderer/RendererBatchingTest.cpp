/*
 * Checks when the renderer merges triangle commands into one draw call and when it must start
 * another. Commands are queued with global order 0, rendered once, and judged by the renderer's
 * counts of batches and drawn indices. Neighbours merge when their material ids match, the id
 * being a hash of program, texture and blend function. A state with uniform values, a custom
 * command between them, or a full vertex or index buffer splits the batch. Commands point into the
 * fixture's quads, which therefore keep their size after set-up.
 */
#include "RendererFixture.h"

#include "renderer/CustomCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/TrianglesCommand.h"

#include <xxhash.h>

#include <deque>
#include <string>
#include <vector>

namespace qf::test {
namespace {

// One letter per command: A, B (another texture), D (A with additive blend), P (A with the program
// that applies the model-view), S (A through a state holding a uniform value), | a custom command.
struct BatchCase {
    const char* name;
    const char* commands;
    // Custom commands are not counted: "AA|A" expects 2.
    uint32_t drawCalls;
};

class RendererBatchingTest : public RendererFixture {
protected:
    void SetUp() override
    {
        // The base set-up must come first, since creating the texture needs what it prepares.
        RendererFixture::SetUp();
        other = makeTexture({255, 255, 255, 255});
        // Sized once, because commands keep pointers to the elements. A sequence takes one quad
        // per letter position, so it may have at most 4096 letters.
        quads.assign(4096, quad(-1.0f, -1.0f, -0.9f, -0.9f, Color4B::WHITE));
    }

    void TearDown() override
    {
        // The texture is deleted before the base class tears down its part.
        glDeleteTextures(1, &other);
        RendererFixture::TearDown();
    }

    // Queues one single-quad command per letter and renders.
    void renderSequence(const std::string& letters)
    {
        GLProgramState* plain = textureColorState();
        GLProgramState* withMVP =
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
        GLProgramState* tinted = tintedState();
        // A failure leaves only this function, without rendering; the calling test then goes on to
        // its own checks.
        ASSERT_NE(tinted, nullptr);
        for (size_t i = 0; i < letters.size(); ++i) {
            if (letters[i] == '|') {
                customs.emplace_back();
                customs.back().init(0);
                // Notes how many batches had been drawn by the time the custom command ran.
                customs.back().func = [this] { drawCallsAtCustom.push_back(renderer->getDrawnBatches()); };
                renderer->addCommand(&customs.back());
                continue;
            }
            GLuint texture = letters[i] == 'B' ? other : white;
            // Each letter differs from A in a single property, so a split can be traced to that
            // property.
            BlendFunc blend = letters[i] == 'D' ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED;
            GLProgramState* state = letters[i] == 'P' ? withMVP : letters[i] == 'S' ? tinted : plain;
            commands.emplace_back();
            // One global order for the whole sequence keeps the commands in the order of the
            // letters.
            commands.back().init(0, texture, state, blend, &quads[i], 1, Mat4::IDENTITY, 0);
            renderer->addCommand(&commands.back());
        }
        renderer->render();
    }

    GLuint other = 0;
    std::vector<V3F_C4B_T2F_Quad> quads;
    // Deques, because growing at the end leaves earlier elements in place; the renderer already
    // holds their addresses.
    std::deque<QuadCommand> commands;
    std::deque<CustomCommand> customs;
    std::vector<uint32_t> drawCallsAtCustom;
};

class RendererBatchingCaseTest : public RendererBatchingTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(RendererBatchingCaseTest, MergesEqualNeighboursOnly)
{
    renderSequence(GetParam().commands);
    EXPECT_EQ(renderer->getDrawnBatches(), GetParam().drawCalls);
    const std::string letters = GetParam().commands;
    // Each letter except the bar is one quad, drawn with six indices: "AA|A" gives 3 quads and 18.
    const auto quadCount = static_cast<uint32_t>(letters.size() - std::count(letters.begin(), letters.end(), '|'));
    EXPECT_EQ(renderer->getDrawnVertices(), quadCount * 6);
}

// Only neighbours merge, and nothing is reordered to bring equal materials together: "ABA" takes 3
// calls, though its outer commands match. Two commands sharing the very same uniform state still
// take 2.
INSTANTIATE_TEST_SUITE_P(Sequences, RendererBatchingCaseTest,
                         ::testing::Values(BatchCase{"OneMaterial", "AAA", 1}, BatchCase{"TextureChange", "AAB", 2},
                                           BatchCase{"ChangeAndBack", "ABA", 3},
                                           BatchCase{"BlendChange", "ADA", 3},
                                           BatchCase{"ProgramChange", "APA", 3},
                                           BatchCase{"CustomSplits", "AA|A", 2},
                                           BatchCase{"UniformStateDrawsAlone", "ASA", 3},
                                           BatchCase{"UniformStatesNeverMerge", "SS", 2},
                                           BatchCase{"UniformStateFirst", "SAA", 2},
                                           BatchCase{"LongRuns", "AAAABBBBAAAA", 3}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST_F(RendererBatchingTest, CustomCommandDrawsBetweenTheBatchesAroundIt)
{
    renderSequence("AA|A");
    // The first two quads were drawn as one batch before the custom command ran; the last quad
    // makes the second.
    EXPECT_EQ(drawCallsAtCustom, (std::vector<uint32_t>{1}));
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
}

TEST_F(RendererBatchingTest, ManyBatchesInOneFlushAllDraw)
{
    // Past the 500 and 700 batches at which the batch records grow.
    std::string letters;
    for (int i = 0; i < 1000; ++i) {
        // Alternating textures leave no equal neighbours, so each command becomes its own batch.
        letters += i % 2 ? 'A' : 'B';
    }
    renderSequence(letters);
    EXPECT_EQ(renderer->getDrawnBatches(), 1000u);
    EXPECT_EQ(renderer->getDrawnVertices(), 6000u);
}

TEST_F(RendererBatchingTest, MaterialIdHashesProgramTextureAndBlend)
{
    GLProgramState* state = textureColorState();
    QuadCommand command;
    command.init(0, white, state, BlendFunc::ALPHA_NON_PREMULTIPLIED, &quads[0], 1, Mat4::IDENTITY, 0);

    // The order of the words matters, as they are hashed as one 16-byte key: program, texture,
    // source factor, destination factor.
    const uint32_t words[4] = {state->getGLProgram()->getProgram(), white, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    unsigned char key[16];
    for (int word = 0; word < 4; ++word) {
        for (int byte = 0; byte < 4; ++byte) {
            // Written low byte first, so the key does not depend on the machine's byte order;
            // 0x0302 becomes 02 03 00 00.
            key[word * 4 + byte] = static_cast<unsigned char>(words[word] >> (8 * byte));
        }
    }
    EXPECT_EQ(command.getMaterialID(), XXH32(key, sizeof key, 0));
    EXPECT_FALSE(command.isSkipBatching());
}

TEST_F(RendererBatchingTest, StatesOfOneProgramWithoutUniformsShareTheMaterial)
{
    GLProgram* program = textureColorState()->getGLProgram();
    // Two separate state objects of one program: the id hashes the program, not the state, so they
    // can share a batch.
    GLProgramState* first = GLProgramState::create(program);
    GLProgramState* second = GLProgramState::create(program);
    QuadCommand a;
    QuadCommand b;
    a.init(0, white, first, BlendFunc::ALPHA_PREMULTIPLIED, &quads[0], 1, Mat4::IDENTITY, 0);
    b.init(0, white, second, BlendFunc::ALPHA_PREMULTIPLIED, &quads[1], 1, Mat4::IDENTITY, 0);
    EXPECT_EQ(a.getMaterialID(), b.getMaterialID());

    renderer->addCommand(&a);
    renderer->addCommand(&b);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
}

TEST_F(RendererBatchingTest, SkippingBatchingSticksAcrossInits)
{
    QuadCommand command;
    command.init(0, white, tintedState(), BlendFunc::ALPHA_PREMULTIPLIED, &quads[0], 1, Mat4::IDENTITY, 0);
    // A state holding uniform values turns batching off and leaves the material id at 0.
    EXPECT_TRUE(command.isSkipBatching());
    EXPECT_EQ(command.getMaterialID(), 0u);

    command.init(0, white, textureColorState(), BlendFunc::ALPHA_PREMULTIPLIED, &quads[0], 1, Mat4::IDENTITY, 0);
    // A later init with a plain state computes an id again but does not clear the flag, so a
    // reused command still draws alone.
    EXPECT_TRUE(command.isSkipBatching());
    EXPECT_NE(command.getMaterialID(), 0u);
}

TEST_F(RendererBatchingTest, ReinitWithUnchangedMaterialKeepsTheId)
{
    QuadCommand command;
    command.init(0, white, textureColorState(), BlendFunc::ADDITIVE, &quads[0], 1, Mat4::IDENTITY, 0);
    const uint32_t material = command.getMaterialID();
    Mat4 moved;
    Mat4::createTranslation(0.5f, 0.0f, 0.0f, &moved);
    // Order, quads, count and transform all change here, but none of them is part of the material.
    command.init(3.0f, white, textureColorState(), BlendFunc::ADDITIVE, &quads[1], 2, moved, 0);
    EXPECT_EQ(command.getMaterialID(), material);
    EXPECT_EQ(command.getGlobalOrder(), 3.0f);
    EXPECT_EQ(command.getModelView(), moved);
    EXPECT_EQ(command.getVertexCount(), 8);
    // A change of texture alone must give a new id, even when the command is reused.
    command.init(0, other, textureColorState(), BlendFunc::ADDITIVE, &quads[0], 1, Mat4::IDENTITY, 0);
    EXPECT_NE(command.getMaterialID(), material);
}

TEST_F(RendererBatchingTest, IndexCountIsCutToWholeTriangles)
{
    uint16_t indices[7] = {0, 1, 2, 3, 2, 1, 0};
    TrianglesCommand command;
    // Four vertices and seven indices are passed; the seventh starts no complete triangle and is
    // dropped.
    command.init(0, white, textureColorState(), BlendFunc::DISABLE, {&quads[0].tl, indices, 4, 7}, Mat4::IDENTITY,
                 0);
    EXPECT_EQ(command.getIndexCount(), 6);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnVertices(), 6u);
}

TEST_F(RendererBatchingTest, FullVertexBufferFlushesBeforeTheNextCommand)
{
    // 16384 quads fill the 65536 vertices exactly; the next quad needs a second draw call.
    constexpr int kQuads = Renderer::VERTEX_BUFFER_SIZE / 4 + 1;
    std::vector<V3F_C4B_T2F_Quad> many(kQuads, emptyQuad());
    std::deque<QuadCommand> single(kQuads);
    for (int i = 0; i < kQuads; ++i) {
        // One material throughout, so only the buffer limit can split the draw.
        single[i].init(0, white, textureColorState(), BlendFunc::DISABLE, &many[i], 1, Mat4::IDENTITY, 0);
        renderer->addCommand(&single[i]);
    }
    renderer->render();
    // The overflowing quad is drawn in the second batch, not lost: the index count below covers
    // all 16385 quads.
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
    EXPECT_EQ(renderer->getDrawnVertices(), uint32_t(kQuads) * 6);
}

TEST_F(RendererBatchingTest, FullIndexBufferFlushesBeforeTheNextCommand)
{
    // 1001 triangles over 3 vertices per command: 32 commands hold 96096 indices, the 33rd passes 98304.
    std::vector<uint16_t> indices;
    for (int i = 0; i < 1001; ++i) {
        indices.insert(indices.end(), {0, 1, 2});
    }
    // 33 commands use only 99 vertices, so the index limit is what forces the flush.
    std::deque<TrianglesCommand> triangles(33);
    for (TrianglesCommand& command : triangles) {
        command.init(0, white, textureColorState(), BlendFunc::DISABLE,
                     {&quads[0].tl, indices.data(), 3, static_cast<int>(indices.size())}, Mat4::IDENTITY, 0);
        renderer->addCommand(&command);
    }
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2u);
    // 33 * 3003 = 99099 indices; the command that did not fit is drawn whole in the second batch.
    EXPECT_EQ(renderer->getDrawnVertices(), 33u * 3003u);
}

} // namespace
} // namespace qf::test
