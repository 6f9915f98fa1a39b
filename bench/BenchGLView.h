#pragma once

// A GL view without a window for benchmarks on a headless context: its design size is the visible
// area, and swapping does nothing.

#include "platform/ios/GLView.h"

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
