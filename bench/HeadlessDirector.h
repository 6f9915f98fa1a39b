#pragma once

// Shared by the programs that drive the director without a window (benchmarks, fuzz targets): a GL
// view over the headless GL ES 2 context.

#include "core/base/Director.h"
#include "platform/ios/GLView.h"

#include "HeadlessGlesContext.h"

// A view without a window; its design size is the visible area.
class HeadlessGLView : public qf::GLView {
public:
    explicit HeadlessGLView(const qf::Size& size)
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

// The director on a headless context with a view of the given size; null without a GL ES 2 context.
inline qf::Director* makeHeadlessDirector(const qf::Size& size)
{
    if (!makeHeadlessContext()) {
        return nullptr;
    }
    qf::Director* director = qf::Director::getInstance();
    auto* view = new HeadlessGLView(size);
    director->setOpenGLView(view);
    view->release();
    return director;
}
