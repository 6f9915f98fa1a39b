/*
 * Checks which framebuffer a view's frames are drawn into, what the window shows afterwards and
 * when a presented frame can be read back. The fixture gives the window as many pixels as the
 * view, the state in which drawing goes straight into framebuffer 0. Tests then change the window,
 * the view's frame or the way the view is made, present a blue frame and look at the binding,
 * which tells where drawing goes. Presenting clears whatever framebuffer is bound, so the order of
 * change, present and check matters.
 */
#include "platform/PlatformFixture.h"

#include "platform/ios/QFES2Renderer.h"

#include <GLES2/gl2ext.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qf::test {
namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr Pixel kBlue = {0, 0, 255, 255};

// Zero is the window's own framebuffer; any other value is a framebuffer object.
GLint framebufferBinding()
{
    GLint value = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    return value;
}

void clearToBlue()
{
    // The scissor box limits glClear too, so a test left enabled could keep part of the frame from
    // turning blue.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

class FramePresentationTest : public PlatformTest {
protected:
    // The window's framebuffer (the pbuffer) has as many pixels as the window has points.
    void SetUp() override
    {
        PlatformTest::SetUp();
        window->setDrawableSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    }

    GLint viewFramebuffer() const { return static_cast<GLint>(view->renderer()->defaultFrameBuffer()); }

    // Clears the frame to blue and presents it.
    void presentBlueFrame()
    {
        PlatformGLContext::setCurrentContext(view->context());
        clearToBlue();
        view->swapBuffers();
    }

    // The kept frame's pixel at (x, y), top row first; zeros when no frame is kept.
    Pixel keptPixel(int x, int y) const
    {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        // The zeros returned here have alpha 0, so they cannot be mistaken for kBlue, whose alpha
        // is 255.
        if (!view->readPresentedFrame(&pixels, &width, &height) || x >= width || y >= height) {
            return {};
        }
        // Four bytes a pixel, row after row: in a frame 480 wide, (5, 5) starts at (5 × 480 + 5) ×
        // 4 = 9620.
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

TEST_F(FramePresentationTest, AViewThatFitsTheWindowDrawsStraightIntoItAndReadsNothingBack)
{
    attachView(1.0f, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES);
    EXPECT_EQ(framebufferBinding(), 0);
    const int swapsBefore = window->getSwapCount();

    presentBlueFrame();

    EXPECT_EQ(window->getSwapCount(), swapsBefore + 1);
    EXPECT_EQ(framebufferBinding(), 0);
    // Two points near opposite corners, so a frame that covers only part of the window fails.
    EXPECT_EQ(gl.pixelAt(5, 5), kBlue);
    EXPECT_EQ(gl.pixelAt(470, 310), kBlue);
    // Nothing was kept: frames are read back only for screenshots.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    EXPECT_FALSE(view->readPresentedFrame(&pixels, &width, &height));
}

// The change is a plain function pointer, which only lambdas without captures convert to, so the
// window and the view are passed in.
struct IndirectCase {
    const char* name;
    // Changes the window or the view after the view was attached.
    void (*change)(HeadlessWindow* window, QFEAGLView* view);
};

TEST_F(FramePresentationTest, AViewTheWindowCannotShowAsDrawnDrawsIntoItsOwnFramebuffer)
{
    const IndirectCase cases[] = {
        {"a window without a framebuffer", [](HeadlessWindow* window, QFEAGLView*) { window->setDrawableSize(0, 0); }},
        {"a window of more pixels than the view",
         [](HeadlessWindow* window, QFEAGLView*) {
             window->setDrawableSize(static_cast<int>(kWidth) * 2, static_cast<int>(kHeight) * 2);
         }},
        {"a view moved up", [](HeadlessWindow*, QFEAGLView* view) { view->setFrame(Rect(0, -160, kWidth, kHeight)); }},
    };
    attachView();
    for (const IndirectCase& row : cases) {
        // From the second row on, this also checks that the row before went back to drawing into
        // the window.
        ASSERT_EQ(framebufferBinding(), 0) << row.name;
        row.change(window, view);
        presentBlueFrame();
        EXPECT_EQ(framebufferBinding(), viewFramebuffer()) << row.name;

        // Back as it was, the next frame goes straight into the window again.
        window->setDrawableSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
        view->setFrame(Rect(0, 0, kWidth, kHeight));
        presentBlueFrame();
    }
}

TEST_F(FramePresentationTest, AViewThatRetainsItsBackBufferNeverDrawsIntoTheWindow)
{
    // Made by hand instead of with attachView, to pass true for keeping the back buffer. The
    // window's size matches the view, so size cannot be why the view's framebuffer is used.
    view = QFEAGLView::viewWithFrame(Rect(0, 0, kWidth, kHeight), kEAGLColorFormatRGBA8, 0, true, nullptr, false, 0);
    ASSERT_NE(view, nullptr);
    view->addToMainWindow();
    glView = GLViewImpl::createWithEAGLView(view);
    director->setOpenGLView(glView);
    window->pumpEvents();
    EXPECT_EQ(framebufferBinding(), viewFramebuffer());

    presentBlueFrame();
    EXPECT_EQ(framebufferBinding(), viewFramebuffer());
    // The window shows the frame, copied.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The view's framebuffer was bound after the present, so the window's is bound first to read
    // what was copied there.
    EXPECT_EQ(gl.pixelAt(5, 5), kBlue);
}

TEST_F(FramePresentationTest, FramesAreKeptOnlyWhileAsked)
{
    // The direct pass must come first: the second one takes away the window's framebuffer and does
    // not give it back.
    for (const bool straightIntoWindow : {true, false}) {
        if (!straightIntoWindow) {
            window->setDrawableSize(0, 0);
        }
        attachView();
        ASSERT_EQ(framebufferBinding() == 0, straightIntoWindow);

        presentBlueFrame();
        EXPECT_EQ(keptPixel(5, 5), Pixel{}) << straightIntoWindow;

        // Asking affects frames presented from now on, so a new one is presented before reading.
        view->setKeepsPresentedFrames(true);
        presentBlueFrame();
        EXPECT_EQ(keptPixel(5, 5), kBlue) << straightIntoWindow;
        EXPECT_EQ(keptPixel(470, 310), kBlue) << straightIntoWindow;

        view->setKeepsPresentedFrames(false);
        // Read without another present: switching off drops the frame already kept.
        EXPECT_EQ(keptPixel(5, 5), Pixel{}) << straightIntoWindow;
        view->removeFromSuperview();
    }
}

} // namespace
} // namespace qf::test
