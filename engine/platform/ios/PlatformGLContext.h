#pragma once

#include "platform/ios/FramePresenter.h"
#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qf {

// Logs "OpenGL error 0x%04X in <method> <line>" when GL has an error to report (and clears it).
void logPendingGLError(const char* method, int line);
// The platform's assertion handler: logs the description; the program goes on.
void reportPlatformAssertion(const char* description);
// Whether the current context's extension string names the extension.
bool hasGLExtension(const char* name);

// What a view's layer tells the context about the surface behind it.
struct PlatformDrawable {
    int pixelWidth = 0;
    int pixelHeight = 0;
    // GL internal format of the colour buffer (GL_RGB565 or GL_RGBA8_OES).
    GLenum colorFormat = 0;
    // Whether the contents stay from one frame to the next.
    bool retainedBacking = false;
};

// A GL ES 2.0 context of the main window, standing in for the system's context object: it gives the
// renderbuffer that shows on screen its storage and presents what was drawn in the window. Where
// the window's own framebuffer can stand in for the drawable, frames are drawn straight into it;
// otherwise they are drawn into the drawable's renderbuffer and copied into the window on the GPU.
// Pixels are read back only while presented frames are kept. Owned by whoever created it; it must
// go before the main window does. Main thread only.
class PlatformGLContext {
public:
    // Current on return. Null, with a log line, without a main window or when it gives no context.
    static std::unique_ptr<PlatformGLContext> create(PlatformGLContext* sharegroup);
    // Null leaves no context current.
    static bool setCurrentContext(PlatformGLContext* context);
    static PlatformGLContext* getCurrentContext();

    ~PlatformGLContext();
    PlatformGLContext(const PlatformGLContext&) = delete;
    PlatformGLContext& operator=(const PlatformGLContext&) = delete;

    // Storage for the renderbuffer bound to target, the drawable's size in its colour format; that
    // renderbuffer becomes the one presented.
    bool renderbufferStorageFromDrawable(GLenum target, const PlatformDrawable& drawable);
    // Where in the window (points) the drawable shows; an empty frame means the whole window.
    void setDrawableFrame(const Rect& frameInWindow) { _drawableFrame = frameInWindow; }
    // Binds the framebuffer the next frame is drawn into: the window's own (framebuffer 0) when it
    // can stand in for the drawable (it shows the drawable pixel for pixel from its corner, has the
    // depth and stencil bits depthFormat needs, and the drawable keeps nothing between frames),
    // else drawableFramebuffer, the one holding the drawable's renderbuffer. This context must be
    // current.
    void bindFramebufferForDrawing(GLuint drawableFramebuffer, GLenum depthFormat);
    // Whether the last bindFramebufferForDrawing chose the window's framebuffer.
    bool drawsIntoWindow() const { return _drawsIntoWindow; }
    // Shows the frame in the window: one drawn into the window's framebuffer as it is, one in the
    // drawable's renderbuffer copied over the drawable's frame (stretched, black around it). The GL
    // state is left as it was. This context must be current.
    bool presentRenderbuffer(GLenum target);
    // While on, every presented frame is read back and kept for readPresentedFrame: a cost each
    // frame, for screenshots only. Off at first; turning it off forgets the kept frame.
    void setKeepsPresentedFrames(bool keeps);
    // The last frame presented while frames were kept: width × height RGBA8 pixels, top row first
    // (as images store them). False when there is none.
    bool readPresentedFrame(std::vector<uint8_t>* pixels, int* width, int* height) const;

private:
    PlatformGLContext(PlatformWindow* window, PlatformWindow::ContextHandle handle);

    // Where the drawable's frame lies in the window's framebuffer, in its pixels, and the size of
    // that framebuffer; false when the window has nothing to present to.
    bool windowViewport(FramePresenter::Viewport* viewport, int* windowWidth, int* windowHeight) const;
    bool windowFramebufferHolds(GLenum depthFormat);
    void keepPresentedFrame(GLuint renderbuffer);

    PlatformWindow* _window;
    PlatformWindow::ContextHandle _handle;
    std::unique_ptr<FramePresenter> _presenter;
    GLuint _drawableRenderbuffer = 0;
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    bool _retainedBacking = false;
    Rect _drawableFrame;
    bool _drawsIntoWindow = false;
    // Of the window's framebuffer; -1 until asked.
    GLint _windowDepthBits = -1;
    GLint _windowStencilBits = -1;
    bool _keepsPresentedFrames = false;
    // Bottom row first, as GL reads them.
    std::vector<uint8_t> _presentedFrame;
    int _presentedWidth = 0;
    int _presentedHeight = 0;
};

} // namespace qf
