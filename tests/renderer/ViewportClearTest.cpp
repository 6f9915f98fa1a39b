/*
 * Reads single pixels back to check that clearViewportTo fills the viewport, cut by an enabled
 * scissor box, and returns with the scissor and clear-colour state it found. The tests call start
 * first, which paints the surface grey and then sets the viewport, so a probe that is still grey
 * was left alone. With a stencil or depth test on, the call has to return false and draw nothing.
 */
#include "renderer/ViewportClear.h"

#include "GLContextFixture.h"

#include <array>

namespace qf::test {
namespace {

using Rgba = std::array<uint8_t, 4>;

const Rgba kGrey = {10, 20, 30, 255};
const Rgba kTeal = {0, 128, 128, 255};
const Color4F kTealColour(0.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f);

class ViewportClearTest : public GLContextFixture {
protected:
    // The 64 × 64 surface cleared grey, with the viewport given.
    void start(int x, int y, int width, int height)
    {
        glViewport(0, 0, 64, 64);
        glClearColor(kGrey[0] / 255.0f, kGrey[1] / 255.0f, kGrey[2] / 255.0f, 1.0f);
        // glClear ignores the viewport but obeys the scissor test, which therefore has to be off
        // here for the whole surface to turn grey.
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(x, y, width, height);
    }

    Rgba at(int x, int y) const { return _context.pixelAt(x, y); }
};

TEST_F(ViewportClearTest, FillsOnlyTheViewportAndLeavesTheStateAsItWas)
{
    start(8, 16, 32, 24);
    ASSERT_TRUE(clearViewportTo(kTealColour));
    EXPECT_EQ(at(8, 16), kTeal);
    // The last pixel of the viewport: 8 + 32 − 1 = 39 and 16 + 24 − 1 = 39. The four grey probes
    // sit one pixel beyond each edge.
    EXPECT_EQ(at(39, 39), kTeal);
    EXPECT_EQ(at(7, 20), kGrey);
    EXPECT_EQ(at(40, 20), kGrey);
    EXPECT_EQ(at(20, 15), kGrey);
    EXPECT_EQ(at(20, 40), kGrey);
    EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_FLOAT_EQ(clearColour[1], kGrey[1] / 255.0f);
}

TEST_F(ViewportClearTest, StaysInsideAScissorBoxAndRestoresIt)
{
    start(8, 8, 32, 32);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 64);
    ASSERT_TRUE(clearViewportTo(kTealColour));
    EXPECT_EQ(at(8, 8), kTeal);
    // The box spans x 0 to 15 and the viewport x 8 to 39, so their overlap ends at x = 15.
    EXPECT_EQ(at(15, 39), kTeal);
    EXPECT_EQ(at(16, 20), kGrey);
    EXPECT_EQ(at(4, 20), kGrey);
    EXPECT_EQ(at(10, 40), kGrey);
    EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 16);
    EXPECT_EQ(box[3], 64);

    // Boxes that do not meet clear nothing.
    glScissor(48, 48, 16, 16);
    // An empty overlap still counts as done: the result is true, though no red appears.
    ASSERT_TRUE(clearViewportTo(Color4F(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(at(50, 50), kGrey);
    EXPECT_EQ(at(20, 20), kGrey);
    glDisable(GL_SCISSOR_TEST);
}

// A quad would pass these tests only where the buffers allow: the clear declines.
TEST_F(ViewportClearTest, DeclinesWhileAStencilOrDepthTestIsOn)
{
    for (GLenum test : {GL_STENCIL_TEST, GL_DEPTH_TEST}) {
        start(0, 0, 64, 64);
        glEnable(test);
        EXPECT_FALSE(clearViewportTo(kTealColour)) << test;
        glDisable(test);
        EXPECT_EQ(at(32, 32), kGrey) << test;
    }
}

} // namespace
} // namespace qf::test
