#pragma once

#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qf {

class FramePresenter;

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
};

// A GL ES 2.0 context of the main window, standing in for the system's context object: it gives the
// renderbuffer that shows on screen its storage and presents that renderbuffer in the window.
// Owned by whoever created it; it must go before the main window does. Main thread only.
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
    // Shows the drawable's renderbuffer in the window (stretched over its frame, black around it)
    // and keeps a copy as the presented frame. The GL state is left as it was. This context must be
    // current.
    bool presentRenderbuffer(GLenum target);
    // The last presented frame: width × height RGBA8 pixels, top row first (as images store them).
    // False before the first.
    bool readPresentedFrame(std::vector<uint8_t>* pixels, int* width, int* height) const;

private:
    PlatformGLContext(PlatformWindow* window, PlatformWindow::ContextHandle handle);

    PlatformWindow* _window;
    PlatformWindow::ContextHandle _handle;
    std::unique_ptr<FramePresenter> _presenter;
    GLuint _drawableRenderbuffer = 0;
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    Rect _drawableFrame;
    // Bottom row first, as GL reads them.
    std::vector<uint8_t> _presentedFrame;
    int _presentedWidth = 0;
    int _presentedHeight = 0;
};

} // namespace qf
