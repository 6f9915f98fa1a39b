#pragma once

// Shared by the benchmarks that draw through the director: a GL view without a window.

#include "platform/ios/GLView.h"

// Its design size is the visible area nodes are culled against.
class BenchGLView : public qf::GLView {
public:
    explicit BenchGLView(const qf::Size& size)
    {
        _frameSize = size;
        _designResolutionSize = size;
        _viewPortRect = qf::Rect(0, 0, size.width, size.height);
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool /*open*/) override {}
};
