/*
 * Manages GL contexts of the main window and brings finished frames to the screen.
 * renderbufferStorageFromDrawable records the drawable's renderbuffer and size;
 * bindFramebufferForDrawing uses them to choose between drawing straight into the window and
 * drawing into the drawable's framebuffer. presentRenderbuffer acts on that last choice, either
 * swapping at once or first copying the renderbuffer through the presenter, so the bind must
 * precede the drawing of the frame. Presented frames can be kept on request for reading back.
 */
#include "platform/ios/PlatformGLContext.h"

#include "core/base/Log.h"

#include <GLES2/gl2ext.h>

#include <cstring>

namespace qf {

namespace {

PlatformGLContext* s_currentContext = nullptr;

} // namespace

void logPendingGLError(const char* method, int line)
{
    // glGetError returns one recorded error and clears it, so a call logs at most one.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %d", error, method, line);
    }
}

void reportPlatformAssertion(const char* description)
{
    log("Assertion failed: %s", description);
}

bool hasGLExtension(const char* name)
{
    // The string is null when no context is current, and the answer is then false.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !name || !*name) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        // Only a whole word counts: looking for GL_EXT_foo, a hit inside GL_EXT_foo_bar is
        // followed by "_" and is passed over, and the search goes on behind it. The test for the
        // start of the string must come first, as at[-1] would otherwise read before it.
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<PlatformGLContext> PlatformGLContext::create(PlatformGLContext* sharegroup)
{
    PlatformWindow* window = PlatformWindow::getMain();
    if (!window) {
        log("PlatformGLContext: no window to make a GL context for");
        return nullptr;
    }
    PlatformWindow::ContextHandle handle = window->createContext(sharegroup ? sharegroup->_handle : nullptr);
    if (!handle) {
        return nullptr;
    }
    std::unique_ptr<PlatformGLContext> context(new PlatformGLContext(window, handle));
    // Recorded without a makeCurrent call, which relies on createContext leaving the new context
    // current.
    s_currentContext = context.get();
    return context;
}

PlatformGLContext::PlatformGLContext(PlatformWindow* window, PlatformWindow::ContextHandle handle)
    : _window(window), _handle(handle), _presenter(std::make_unique<FramePresenter>())
{
}

PlatformGLContext::~PlatformGLContext()
{
    // The presenter's GL objects are this context's.
    PlatformGLContext* previous = s_currentContext;
    setCurrentContext(this);
    _presenter.reset();
    // Puts back the context that was current before, or none if it was this one, so that the
    // handle is not current when it is destroyed.
    setCurrentContext(previous == this ? nullptr : previous);
    _window->destroyContext(_handle);
}

bool PlatformGLContext::setCurrentContext(PlatformGLContext* context)
{
    // Null releases the current context through the main window; without a window there is nothing
    // to release and the call succeeds.
    PlatformWindow* window = context ? context->_window : PlatformWindow::getMain();
    const bool made = !window || window->makeCurrent(context ? context->_handle : nullptr);
    // After a failed switch no context is recorded as current, not even the previous one.
    s_currentContext = made ? context : nullptr;
    return made;
}

PlatformGLContext* PlatformGLContext::getCurrentContext()
{
    return s_currentContext;
}

bool PlatformGLContext::renderbufferStorageFromDrawable(GLenum target, const PlatformDrawable& drawable)
{
    if (drawable.pixelWidth <= 0 || drawable.pixelHeight <= 0) {
        return false;
    }
    GLint renderbuffer = 0;
    // glRenderbufferStorage works on the bound renderbuffer, so the caller has to bind one first.
    // Its name is remembered for presenting.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        return false;
    }
    glRenderbufferStorage(target, drawable.colorFormat, drawable.pixelWidth, drawable.pixelHeight);
    _drawableRenderbuffer = static_cast<GLuint>(renderbuffer);
    _drawableWidth = drawable.pixelWidth;
    _drawableHeight = drawable.pixelHeight;
    _retainedBacking = drawable.retainedBacking;
    return true;
}

bool PlatformGLContext::windowViewport(FramePresenter::Viewport* viewport, int* windowWidth, int* windowHeight) const
{
    if (!_window->getDrawableSize(windowWidth, windowHeight)) {
        return false;
    }
    *viewport = {0, 0, *windowWidth, *windowHeight};
    const Size window = _window->getSizeInPoints();
    // An empty drawable frame or window size keeps the viewport on the whole window and avoids
    // dividing by zero.
    if (_drawableFrame.size.width > 0 && _drawableFrame.size.height > 0 && window.width > 0 && window.height > 0) {
        // Window points to pixels of framebuffer 0, whose rows go upward.
        const float scaleX = static_cast<float>(*windowWidth) / window.width;
        const float scaleY = static_cast<float>(*windowHeight) / window.height;
        viewport->x = static_cast<GLint>(_drawableFrame.origin.x * scaleX);
        // The vertical axis is flipped. In a window 800 points high with 1600 pixel rows, a frame
        // from y 100 to 700 starts (800 - 700) * 2 = 200 pixels above the bottom.
        viewport->y = static_cast<GLint>((window.height - _drawableFrame.getMaxY()) * scaleY);
        viewport->width = static_cast<GLsizei>(_drawableFrame.size.width * scaleX);
        viewport->height = static_cast<GLsizei>(_drawableFrame.size.height * scaleY);
    }
    return true;
}

bool PlatformGLContext::windowFramebufferHolds(GLenum depthFormat)
{
    struct DepthNeed {
        GLenum depthFormat;
        GLint depthBits;
        GLint stencilBits;
    };
    static constexpr DepthNeed kDepthNeeds[] = {
        {0, 0, 0},
        {GL_DEPTH_COMPONENT16, 16, 0},
        {GL_DEPTH24_STENCIL8_OES, 24, 8},
    };
    // A negative count means the window's bits have not been read yet. The queries describe the
    // bound framebuffer, so 0 is bound for them and the caller's binding restored.
    if (_windowDepthBits < 0) {
        // The window's framebuffer keeps its buffers for the context's life.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_DEPTH_BITS, &_windowDepthBits);
        glGetIntegerv(GL_STENCIL_BITS, &_windowStencilBits);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    for (const DepthNeed& need : kDepthNeeds) {
        if (need.depthFormat == depthFormat) {
            // More bits than needed are fine: a window with 24 depth and 8 stencil bits also
            // serves a 16-bit depth format. A format missing from the table yields false, which
            // leads to the drawable's own framebuffer.
            return _windowDepthBits >= need.depthBits && _windowStencilBits >= need.stencilBits;
        }
    }
    return false;
}

void PlatformGLContext::bindFramebufferForDrawing(GLuint drawableFramebuffer, GLenum depthFormat)
{
    FramePresenter::Viewport viewport{};
    int windowWidth = 0;
    int windowHeight = 0;
    // Drawing directly skips a copy but needs an exact fit, as nothing can scale or move the
    // picture afterwards. A 750 x 1334 drawable filling a window of 750 x 1334 pixels qualifies;
    // in a window of 1500 x 2668 it goes through the presenter. Retained backing rules it out
    // because the window's buffer does not survive the swap.
    _drawsIntoWindow = !_retainedBacking && _drawableRenderbuffer != 0
        && windowViewport(&viewport, &windowWidth, &windowHeight) && viewport.x == 0 && viewport.y == 0
        && viewport.width == _drawableWidth && viewport.height == _drawableHeight && windowWidth == _drawableWidth
        && windowHeight == _drawableHeight && windowFramebufferHolds(depthFormat);
    glBindFramebuffer(GL_FRAMEBUFFER, _drawsIntoWindow ? 0 : drawableFramebuffer);
}

bool PlatformGLContext::presentRenderbuffer(GLenum /*target*/)
{
    // The swap of a window without a front buffer (the pbuffer of a headless run) flushes nothing,
    // and a software driver then keeps every frame's commands, and the buffers they use, queued
    // for good: send each frame to the driver as it is presented.
    glFlush();
    if (_drawsIntoWindow) {
        // The window's buffer is undefined after the swap: keep it before.
        if (_keepsPresentedFrames) {
            keepPresentedFrame(0);
        }
        _window->swapWindow();
        return true;
    }
    if (!_drawableRenderbuffer) {
        return false;
    }
    // The frame is kept at the drawable's own size, before the presenter fits it to the viewport.
    if (_keepsPresentedFrames) {
        keepPresentedFrame(_drawableRenderbuffer);
    }
    FramePresenter::Viewport viewport{};
    int windowWidth = 0;
    int windowHeight = 0;
    // Without a drawable size there is nothing to show, yet the frame counts as presented.
    if (!windowViewport(&viewport, &windowWidth, &windowHeight)) {
        return true;
    }
    _presenter->drawToFramebufferZero(_drawableRenderbuffer, _drawableWidth, _drawableHeight, viewport);
    _window->swapWindow();
    return true;
}

void PlatformGLContext::keepPresentedFrame(GLuint renderbuffer)
{
    // The size changes only after a successful read.
    if (_presenter->readFrame(renderbuffer, _drawableWidth, _drawableHeight, &_presentedFrame)) {
        _presentedWidth = _drawableWidth;
        _presentedHeight = _drawableHeight;
    }
}

void PlatformGLContext::setKeepsPresentedFrames(bool keeps)
{
    _keepsPresentedFrames = keeps;
    if (!keeps) {
        // Swapping with an empty vector frees the memory, which clear would keep, and makes
        // readPresentedFrame return false.
        std::vector<uint8_t>().swap(_presentedFrame);
        _presentedWidth = 0;
        _presentedHeight = 0;
    }
}

bool PlatformGLContext::readPresentedFrame(std::vector<uint8_t>* pixels, int* width, int* height) const
{
    if (_presentedFrame.empty()) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(_presentedWidth) * 4;
    pixels->resize(_presentedFrame.size());
    // Copies the rows in reverse order, four bytes per pixel: with a height of 3, output rows 0, 1
    // and 2 come from stored rows 2, 1 and 0.
    for (int row = 0; row < _presentedHeight; ++row) {
        std::memcpy(pixels->data() + static_cast<size_t>(row) * rowBytes,
                    _presentedFrame.data() + static_cast<size_t>(_presentedHeight - 1 - row) * rowBytes, rowBytes);
    }
    *width = _presentedWidth;
    *height = _presentedHeight;
    return true;
}

} // namespace qf
