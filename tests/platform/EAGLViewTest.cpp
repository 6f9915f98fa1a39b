/*
 * These tests drive a QFEAGLView and its renderer through real GL calls and read the outcome back,
 * from renderbuffer formats to presented pixels. A test either makes its own view, which gets its
 * surface from a layout once it is in the window, or works on the fixture's view after attachView.
 * A drawn frame goes through swapBuffers and comes back from readPresentedFrame. The helpers ask
 * for whatever is bound in the current context, so the right context and framebuffer have to be
 * set before they are called.
 */
#include "platform/PlatformFixture.h"

#include "platform/ios/QFES2Renderer.h"

#include <GLES2/gl2ext.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace qf::test {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Every component is 0 or 255, which RGB565 and RGBA8 both hold exactly, so the pixel checks can
// compare for equality without a tolerance.
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kBlack = {0, 0, 0, 255};

// For names with a single value only: GL_VIEWPORT writes four integers and needs an array. A query
// that fails leaves the result at 0.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The renderbuffer attached to the bound framebuffer there, 0 for none.
GLint attachedRenderbuffer(GLenum attachment)
{
    // The type is asked first because OpenGL ES 2.0 reports an error when the object name of an
    // empty attachment is queried. An attached texture also ends as 0 here.
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_RENDERBUFFER) {
        return 0;
    }
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// GL answers only for the bound renderbuffer, so this one is bound for the query and the caller's
// binding is put back afterwards.
GLint renderbufferFormat(GLuint renderbuffer)
{
    const GLint previous = integer(GL_RENDERBUFFER_BINDING);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return format;
}

void clearTo(const Pixel& color)
{
    // glClear fills the bound framebuffer and obeys the scissor test. Callers switch the test off
    // to fill everything, or set a box to fill a part.
    glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

Pixel pixelOf(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    // Rows are packed without padding at 4 bytes a pixel. With a width of 480, x = 5 and y = 319
    // give (319 * 480 + 5) * 4 = 612500. The caller keeps x and y inside the frame.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

class EAGLViewTest : public PlatformTest {
protected:
    // A view in the window, laid out by the next delivery of events.
    QFEAGLView* placeView(QFEAGLView* made)
    {
        // The ASSERT macros need a function that returns void, so a null view is only recorded
        // here and returned. Callers assert on it themselves before they use it.
        EXPECT_NE(made, nullptr);
        if (made) {
            made->addToMainWindow();
            window->pumpEvents();
            placed.push_back(made);
        }
        return made;
    }

    void TearDown() override
    {
        // The views leave the window before the base fixture takes down its own part.
        for (QFEAGLView* made : placed) {
            made->removeFromSuperview();
        }
        PlatformTest::TearDown();
    }

    // Plain pointers that retain nothing, so each view has to be kept alive by something else
    // until TearDown has used it.
    std::vector<QFEAGLView*> placed;
};

TEST_F(EAGLViewTest, APlainViewHasAnRgb565SurfaceWithoutDepth)
{
    QFEAGLView* plain = placeView(QFEAGLView::viewWithFrame(Rect(0, 0, 100, 50)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixelFormat(), kEAGLColorFormatRGB565);
    EXPECT_EQ(plain->surfaceSize(), Size(100, 50));
    EXPECT_EQ(renderbufferFormat(plain->renderer()->colorRenderBuffer()), GL_RGB565);
    // The attachment checks below ask about the bound framebuffer, so they mean nothing unless it
    // is this view's.
    ASSERT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(plain->renderer()->defaultFrameBuffer()));
    EXPECT_EQ(attachedRenderbuffer(GL_DEPTH_ATTACHMENT), 0);
    EXPECT_EQ(attachedRenderbuffer(GL_STENCIL_ATTACHMENT), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

struct DepthCase {
    GLenum depthFormat;
    bool depth;
    bool stencil;
};

TEST_F(EAGLViewTest, TheDepthFormatChoosesTheAttachments)
{
    const DepthCase cases[] = {
        {GL_DEPTH24_STENCIL8_OES, true, true},
        {GL_DEPTH_COMPONENT16, true, false},
        {0, false, false},
    };
    for (const DepthCase& row : cases) {
        QFEAGLView* made = placeView(QFEAGLView::viewWithFrame(Rect(0, 0, 64, 32), kEAGLColorFormatRGBA8, row.depthFormat));
        ASSERT_NE(made, nullptr);
        // Views of earlier rows stay in the window until TearDown, each with its own context.
        // Framebuffer names belong to one context, so the context is chosen before the name is
        // bound.
        PlatformGLContext::setCurrentContext(made->context());
        glBindFramebuffer(GL_FRAMEBUFFER, made->renderer()->defaultFrameBuffer());
        const GLint depth = attachedRenderbuffer(GL_DEPTH_ATTACHMENT);
        const GLint stencil = attachedRenderbuffer(GL_STENCIL_ATTACHMENT);
        EXPECT_EQ(depth != 0, row.depth) << row.depthFormat;
        EXPECT_EQ(stencil != 0, row.stencil) << row.depthFormat;
        if (row.stencil) {
            // One renderbuffer serves as both.
            EXPECT_EQ(depth, stencil);
        }
        if (row.depth) {
            EXPECT_EQ(renderbufferFormat(static_cast<GLuint>(depth)), static_cast<GLint>(row.depthFormat));
        }
        EXPECT_EQ(renderbufferFormat(made->renderer()->colorRenderBuffer()), GL_RGBA8_OES);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
}

TEST_F(EAGLViewTest, TheSurfaceSizeTruncatesThePointsBeforeScaling)
{
    // The points lose their fraction first: 320.7 becomes 320 and then 640. Scaling first would
    // give 641.4 and so 641. The height comes to 200 either way, so the width is what tells the
    // two orders apart.
    QFEAGLView* made = QFEAGLView::viewWithFrame(Rect(0, 0, 320.7f, 100.2f));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->setContentScaleFactor(2.0f));
    EXPECT_EQ(made->getWidth(), 640);
    EXPECT_EQ(made->getHeight(), 200);
}

TEST_F(EAGLViewTest, AContentScaleThatIsNotPositiveIsRefused)
{
    QFEAGLView* made = QFEAGLView::viewWithFrame(Rect(0, 0, 10, 10));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->setContentScaleFactor(0.0f));
    EXPECT_FALSE(made->setContentScaleFactor(-2.0f));
    // NaN compares false with everything, so a check written as "scale <= 0" would let it through.
    EXPECT_FALSE(made->setContentScaleFactor(std::nanf("")));
    EXPECT_EQ(made->getContentScaleFactor(), 1.0f);
}

TEST_F(EAGLViewTest, LayoutWaitsForTheRunningAnimation)
{
    // With the animation stopped, the layout that placeView brings about leaves the surface at
    // zero.
    director->stopAnimation();
    QFEAGLView* made = placeView(QFEAGLView::viewWithFrame(Rect(0, 0, 80, 40), kEAGLColorFormatRGBA8));
    ASSERT_NE(made, nullptr);
    director->setOpenGLView(GLViewImpl::createWithEAGLView(made));
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // Keeping frames is switched on before the first read, so that the read fails for want of a
    // frame and not because of this setting.
    made->setKeepsPresentedFrames(true);
    EXPECT_EQ(made->surfaceSize(), Size::ZERO);
    EXPECT_FALSE(made->readPresentedFrame(&pixels, &width, &height));

    director->startAnimation();
    // The earlier layout pass has already gone by, so a new one is asked for once the animation
    // runs.
    made->setNeedsLayout();
    window->pumpEvents();
    EXPECT_EQ(made->surfaceSize(), Size(80, 40));
    // The layout drew a frame at once.
    EXPECT_TRUE(made->readPresentedFrame(&pixels, &width, &height));
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 40);
}

TEST_F(EAGLViewTest, SwappingCopiesTheViewsFrameIntoTheWindowAndKeepsItForReading)
{
    attachView();
    // A window of twice the view's pixels cannot take the view's frame as drawn.
    window->setDrawableSize(static_cast<int>(kWidth) * 2, static_cast<int>(kHeight) * 2);
    view->renderer()->bindFramebufferForDrawing();
    ASSERT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(view->renderer()->defaultFrameBuffer()));
    view->setKeepsPresentedFrames(true);
    PlatformGLContext::setCurrentContext(view->context());
    // Red covers the whole frame only with the scissor test off. The box set next starts at y =
    // 160 counted from the bottom, so green covers the upper half.
    glDisable(GL_SCISSOR_TEST);
    clearTo(kRed);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 160, 480, 160);
    clearTo(kGreen);
    // Blending, the scissor box and the tiny viewport would each spoil a copy that took them over.
    // The swap has to work in spite of them and put them back.
    glEnable(GL_BLEND);
    glViewport(1, 2, 3, 4);
    const GLint framebuffer = integer(GL_FRAMEBUFFER_BINDING);
    const GLint program = integer(GL_CURRENT_PROGRAM);
    const int swapsBefore = window->getSwapCount();

    view->swapBuffers();

    EXPECT_EQ(window->getSwapCount(), swapsBefore + 1);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(view->readPresentedFrame(&pixels, &width, &height));
    // The frame kept for reading has the view's 480 by 320 pixels, not the window's 960 by 640.
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 320);
    // Top row first.
    EXPECT_EQ(pixelOf(pixels, width, 5, 0), kGreen);
    EXPECT_EQ(pixelOf(pixels, width, 5, 319), kRed);

    // The GL state is as it was before.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), framebuffer);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), program);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);

    // The window's own framebuffer shows the frame stretched over it, bottom row first (the pbuffer
    // holds its lower left quarter).
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Stretched to 640 rows, red fills rows 0 to 319 from the bottom, so rows 300 and 10 are both
    // red. Copied without stretching, row 300 would be green.
    EXPECT_EQ(gl.pixelAt(5, 300), kRed);
    EXPECT_EQ(gl.pixelAt(5, 10), kRed);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

TEST_F(EAGLViewTest, AViewMovedUpShowsMovedUpInTheWindow)
{
    attachView();
    window->setDrawableSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    PlatformGLContext::setCurrentContext(view->context());
    // Moved up by 160 points, the view covers only the upper half of the window. Counted from the
    // bottom these are rows 160 to 319, so row 300 is blue and row 10 stays black.
    view->setFrame(Rect(0, -160, kWidth, kHeight));
    glDisable(GL_SCISSOR_TEST);
    clearTo(kBlue);
    view->swapBuffers();

    const GLint framebuffer = integer(GL_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(gl.pixelAt(5, 300), kBlue);
    EXPECT_EQ(gl.pixelAt(5, 10), kBlack);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

TEST_F(EAGLViewTest, AResizedWindowLaysTheViewOutAgain)
{
    attachView();
    view->setKeepsPresentedFrames(true);
    window->setSizeInPoints(Size(240, 160));
    // Setting the size and posting the event are separate steps, and the event is delivered by
    // pumpEvents.
    window->postNativeEvent(PlatformEvent::windowResized(Size(240, 160)));
    window->pumpEvents();

    EXPECT_TRUE(view->getFrame().equals(Rect(0, 0, 240, 160)));
    EXPECT_EQ(view->surfaceSize(), Size(240, 160));
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(view->readPresentedFrame(&pixels, &width, &height));
    // The test draws nothing itself, so a width of 240 shows that the kept frame was drawn after
    // the resize.
    EXPECT_EQ(width, 240);
}

TEST_F(EAGLViewTest, MultisamplingWithoutTheExtensionDrawsWithout)
{
    QFEAGLView* made = placeView(
        QFEAGLView::viewWithFrame(Rect(0, 0, 64, 32), kEAGLColorFormatRGBA8, 0, false, nullptr, true, 4));
    ASSERT_NE(made, nullptr);
    // The request for 4 samples is dropped without failing the view: it gets its normal surface
    // and no multisample framebuffer.
    EXPECT_FALSE(made->multiSampling());
    EXPECT_FALSE(made->renderer()->isMultiSampling());
    EXPECT_EQ(made->renderer()->msaaFrameBuffer(), 0u);
    EXPECT_EQ(made->surfaceSize(), Size(64, 32));
}

TEST_F(EAGLViewTest, PointsAndRectanglesConvertToSurfacePixels)
{
    attachView(2.0f);
    ASSERT_EQ(view->surfaceSize(), Size(960, 640));
    EXPECT_EQ(view->convertPointFromViewToSurface(Vec2(240, 160)), Vec2(480, 320));
    EXPECT_TRUE(view->convertRectFromViewToSurface(Rect(10, 20, 30, 40)).equals(Rect(20, 40, 60, 80)));
}

TEST_F(EAGLViewTest, TheRendererDescribesItselfWithItsBackingSize)
{
    attachView();
    const std::string description = view->renderer()->description();
    // The address differs from run to run, so only its form is matched: at least eight upper-case
    // hexadecimal digits.
    EXPECT_TRUE(std::regex_match(description, std::regex("<QFES2Renderer = [0-9A-F]{8,} \\| size = 480x320>")))
        << description;
}

TEST_F(EAGLViewTest, AViewThatGoesTakesItsContextAndBuffersAlong)
{
    GLuint framebuffer = 0;
    {
        // The view is neither placed nor retained, so the autorelease pool alone keeps it alive
        // until the pool is cleared below.
        QFEAGLView* made = QFEAGLView::viewWithFrame(Rect(0, 0, 16, 16));
        ASSERT_NE(made, nullptr);
        framebuffer = made->renderer()->defaultFrameBuffer();
        EXPECT_EQ(window->getLiveContextCount(), 1);
        EXPECT_TRUE(glIsFramebuffer(framebuffer));
    }
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(window->getLiveContextCount(), 0);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

TEST_F(EAGLViewTest, WithoutAWindowThereIsNoView)
{
    PlatformWindow::setMain(nullptr);
    EXPECT_EQ(QFEAGLView::viewWithFrame(Rect(0, 0, 16, 16)), nullptr);
    // The fixture's teardown still expects a main window, so a new one is put in. Its plain
    // pointer is taken before setMain receives the ownership.
    auto owned = std::make_unique<HeadlessWindow>(Size(kWidth, kHeight));
    window = owned.get();
    PlatformWindow::setMain(std::move(owned));
}

TEST(SdlEAGLViewTest, AFrameDrawnInAnOffscreenWindowIsPresentedAndKeptForReading)
{
    // The offscreen driver is forced, while the two settings after it give way to values already
    // in the environment. They have to be in place before the window is made.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    std::unique_ptr<PlatformWindow> sdlWindow = PlatformWindow::createSdlWindow(WindowSettings{"frame", 160, 120});
    if (!sdlWindow) {
        GTEST_SKIP() << "SDL cannot open an offscreen window here";
    }
    PlatformWindow::setMain(std::move(sdlWindow));
    {
        QFEAGLView* made = QFEAGLView::viewWithFrame(Rect(0, 0, 160, 120), kEAGLColorFormatRGBA8);
        ASSERT_NE(made, nullptr);
        // This view is never added to the window, so the test holds it with its own retain,
        // matched by the release below, and calls the layout directly.
        made->retain();
        made->setKeepsPresentedFrames(true);
        made->layoutSubviews();
        EXPECT_EQ(made->surfaceSize(), Size(160, 120));
        PlatformGLContext::setCurrentContext(made->context());
        glDisable(GL_SCISSOR_TEST);
        clearTo(kBlue);
        made->swapBuffers();

        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(made->readPresentedFrame(&pixels, &width, &height));
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 120);
        EXPECT_EQ(pixelOf(pixels, width, 80, 60), kBlue);
        made->release();
    }
    // There is no fixture to clean up here. The director is ended and run once more, the pool then
    // drops the view, and the window goes last because the view's context belongs to it.
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    PlatformWindow::setMain(nullptr);
}

} // namespace
} // namespace qf::test
