#pragma once

// The GL set-up the bare programs share (BareQuads, the textmark's bare program): a window of the
// engine's settings with its context current, a linked program, a texture.

#include "platform/ios/PlatformWindow.h"

#include <GLES2/gl2.h>

#include <initializer_list>
#include <memory>

struct BareWindow {
    std::unique_ptr<qf::PlatformWindow> window;
    qf::PlatformWindow::ContextHandle context = nullptr;

    ~BareWindow();
};

// The window (960 × 640, depth 24, stencil 8) with its GL ES context current; false when either fails.
bool openBareWindow(const char* title, bool headless, BareWindow* opened);

// A program of the two sources with the attributes bound to 0, 1, … in the order given, in use and
// its "u_texture" on unit 0; 0 when it does not compile or link.
GLuint useBareProgram(const char* vertexSource, const char* fragmentSource,
                      std::initializer_list<const char*> attributes);

// An RGBA texture of the pixels (rows from the top), bound, linear and clamped.
GLuint makeBareTexture(const unsigned char* pixels, int width, int height);
