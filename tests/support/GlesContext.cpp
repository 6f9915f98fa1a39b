/*
 * Sets up an offscreen OpenGL ES 2 context through EGL and reads pixels back from it. The
 * constructor runs a chain in which each step needs the one before: display, config, pbuffer,
 * context, make current. The first failure writes the error text and returns, and the members set
 * so far tell the destructor what to undo. The context member is filled last, so it doubles as the
 * mark of success that the other methods test before they touch GL.
 */
#include "support/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qf::test {

namespace {

// Matches whole space-separated words only, since strstr also hits prefixes: "EGL_foo" inside
// "EGL_foo_bar" is passed over and the search goes on behind it. A null list, which EGL returns
// when it has no client extensions, counts as empty.
bool hasExtension(const char* extensions, const char* name)
{
    if (!extensions) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

// Mesa's surfaceless platform needs neither X nor Wayland nor a GPU; older stacks fall back to the
// default display.
EGLDisplay openDisplay()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // A non-null address doesn't prove support, because EGL may return one for functions it lacks;
    // the extension string is therefore checked too.
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay && hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) {
            return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// eglGetError also resets the error, so call this right after the failing step, before any other
// EGL call.
std::string eglFailure(const char* step)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", eglGetError());
    return std::string(step) + " failed (EGL error " + code + ")";
}

} // namespace

GlesContext::GlesContext(int width, int height) : _width(width), _height(height)
{
    // Rendering must not depend on the machine's GPU: always Mesa's software rasteriser, and
    // exactly OpenGL ES 2.0 rather than the newer version Mesa would offer for the same request.
    // Mesa reads both once, before its first context of the process; set values are kept.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);

    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        _error = eglFailure("opening the EGL display");
        return;
    }
    // Stored only once initialised; while it is null the destructor does nothing.
    _display = display;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        _error = eglFailure("eglBindAPI");
        return;
    }

    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig can succeed with zero matches, hence the check of the count.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        _error = eglFailure("choosing an RGBA8 pbuffer config");
        return;
    }

    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        _error = eglFailure("creating the pbuffer");
        return;
    }
    _surface = surface;

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        _error = eglFailure("creating the GLES 2 context");
        return;
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        _error = eglFailure("making the context current");
        // Destroyed here because the member isn't set yet, so the destructor wouldn't know of this
        // context. The pbuffer is already a member and is left to it.
        eglDestroyContext(display, context);
        return;
    }
    _context = context;
    glViewport(0, 0, width, height);
}

GlesContext::~GlesContext()
{
    if (!_display) {
        return;
    }
    // The display stays initialised: other contexts of the process may share it.
    if (_context && eglGetCurrentContext() == _context) {
        // Unbinds only if this context is the current one, so that another one made current since
        // stays bound.
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (_context) {
        eglDestroyContext(_display, _context);
    }
    if (_surface) {
        eglDestroySurface(_display, _surface);
    }
}

bool GlesContext::makeCurrent() const
{
    return _context && eglMakeCurrent(_display, _surface, _surface, _context);
}

// Reads from whichever context is current and doesn't switch to this one; call makeCurrent() first
// if another was used.
std::vector<uint8_t> GlesContext::readPixels(int x, int y, int width, int height) const
{
    if (!_context || width <= 0 || height <= 0) {
        return {};
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Keeps rows unpadded to fit the buffer: with an alignment of 8, a row of 3 pixels (12 bytes)
    // would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::array<uint8_t, 4> GlesContext::pixelAt(int x, int y) const
{
    const std::vector<uint8_t> pixels = readPixels(x, y, 1, 1);
    std::array<uint8_t, 4> pixel{};
    // An empty read, as without a context, leaves the pixel at four zeros.
    if (pixels.size() == pixel.size()) {
        std::memcpy(pixel.data(), pixels.data(), pixel.size());
    }
    return pixel;
}

} // namespace qf::test
