#pragma once

// Shared by the scene benchmarks and the fuzz targets that draw: the director on a windowless GL ES 2
// context. Nothing of the benchmark library, which the fuzz targets do not link.

#include "core/base/Director.h"
#include "platform/ios/GLView.h"

#include "HeadlessGlesContext.h"

// A view without a window; its design size is the visible area nodes are culled against.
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

// The director with a view of that many points in 2D projection, on a context current for the whole
// program; null when there is no GL ES 2.
inline qf::Director* makeBenchDirector(const qf::Size& size)
{
    if (!makeHeadlessContext()) {
        return nullptr;
    }
    qf::Director* director = qf::Director::getInstance();
    auto* view = new BenchGLView(size);
    director->setOpenGLView(view);
    view->release();
    director->setProjection(qf::Director::ProjectionKind::ORTHOGRAPHIC_2D);
    return director;
}
