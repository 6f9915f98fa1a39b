#include "RendererFixture.h"

#include "renderer/ColorUniformQuadCommand.h"
#include "renderer/QuadCommand.h"

#include <deque>

namespace qf::test {
namespace {

// Quad commands whose program takes the vertices through the model-view and colours them with a
// uniform: batched like other quads, each drawn once at its own place, in its own colour.
class ColorUniformQuadCommandTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        static const char* vertex = "attribute vec4 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                                    "void main() { gl_Position = QF_MVPMatrix * a_position; v_color = a_color; }\n";
        static const char* fragment = "uniform vec4 u_color; varying vec4 v_color;\n"
                                      "void main() { gl_FragColor = v_color * u_color; }\n";
        GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
        ASSERT_NE(program, nullptr);
        state = GLProgramState::create(program);
        ASSERT_NE(state, nullptr);
        colorUniform = program->getUniformLocationForName("u_color");
        ASSERT_GE(colorUniform, 0);
        // One white quad in the bottom-left corner (clip space), moved by each command's model-view.
        corner = quad(-1.0f, -1.0f, -0.75f, -0.75f, Color4B::WHITE);
    }

    // Queues a command drawing the corner quad moved right by x (clip space) in colour.
    void queue(float x, const Color4F& color)
    {
        Mat4 moved;
        Mat4::createTranslation(x, 0.0f, 0.0f, &moved);
        commands.emplace_back();
        commands.back().init(0, nullptr, state, BlendFunc::DISABLE, &corner, 1, moved, 0, colorUniform, color);
        renderer->addCommand(&commands.back());
    }

    // The pixel at the centre of the corner quad moved right by x.
    std::array<uint8_t, 4> pixelAtQuad(float x) const
    {
        const int column = static_cast<int>(x * 32.0f) + 4;
        return pixel(column, 4);
    }

    GLProgramState* state = nullptr;
    GLint colorUniform = -1;
    V3F_C4B_T2F_Quad corner;
    std::deque<ColorUniformQuadCommand> commands;
};

TEST_F(ColorUniformQuadCommandTest, CommandsOfOneColourShareADrawCallAndEachDrawsOnceWhereItStands)
{
    clearTo(Color4B::BLACK);
    queue(0.0f, Color4F::RED);
    queue(0.5f, Color4F::RED);
    queue(1.0f, Color4F::RED);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1u);
    for (const float x : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(pixelAtQuad(x), rgba(Color4B::RED)) << "moved by " << x;
    }
    // Between the quads nothing is drawn (moved twice, by the renderer and again in the program, the
    // second quad would have landed on the third and the third off the surface).
    EXPECT_EQ(pixelAtQuad(0.25f), rgba(Color4B::BLACK));
}

TEST_F(ColorUniformQuadCommandTest, AnotherColourIsAnotherMaterial)
{
    clearTo(Color4B::BLACK);
    queue(0.0f, Color4F::RED);
    queue(0.5f, Color4F::GREEN);
    queue(1.0f, Color4F::RED);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 3u);
    EXPECT_EQ(pixelAtQuad(0.0f), rgba(Color4B::RED));
    EXPECT_EQ(pixelAtQuad(0.5f), rgba(Color4B::GREEN));
    EXPECT_EQ(pixelAtQuad(1.0f), rgba(Color4B::RED));
    EXPECT_NE(commands[0].getMaterialID(), commands[1].getMaterialID());
    EXPECT_EQ(commands[0].getMaterialID(), commands[2].getMaterialID());
}

TEST_F(ColorUniformQuadCommandTest, AColourChangedAtTheNextInitChangesTheMaterial)
{
    ColorUniformQuadCommand command;
    command.init(0, nullptr, state, BlendFunc::DISABLE, &corner, 1, Mat4::IDENTITY, 0, colorUniform, Color4F::RED);
    const uint32_t red = command.getMaterialID();
    command.init(0, nullptr, state, BlendFunc::DISABLE, &corner, 1, Mat4::IDENTITY, 0, colorUniform, Color4F::RED);
    EXPECT_EQ(command.getMaterialID(), red);
    command.init(0, nullptr, state, BlendFunc::DISABLE, &corner, 1, Mat4::IDENTITY, 0, colorUniform, Color4F::GREEN);
    EXPECT_NE(command.getMaterialID(), red);
    // The state holds a uniform value of its own, which a plain quad command would not batch.
    EXPECT_FALSE(command.isSkipBatching());
    EXPECT_EQ(command.getColor(), Color4F::GREEN);
}

} // namespace
} // namespace qf::test
