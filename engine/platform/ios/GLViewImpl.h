#pragma once

#include "platform/ios/GLView.h"

#include <GLES2/gl2.h>

#include <string>

namespace qf {

class QFEAGLView;

// The GL view of this platform, around a QFEAGLView (not retained: the window holds the view).
// Main thread only.
class GLViewImpl : public GLView {
public:
    // Frame and design resolution become the view's size in pixels. Autoreleased; null on failure.
    static GLViewImpl* createWithEAGLView(QFEAGLView* eaglView);
    // Makes a QFEAGLView with the rectangle as frame and the context attributes' formats and puts it
    // into the main window. The name and zoom factor are not kept. Autoreleased; null on failure.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);

    // The colour and depth formats for views made from now on, from the GL context attributes:
    // 8/8/8/8 colour bits give RGBA8 and 5/6/5/0 RGB565; 24/8 depth and stencil bits give
    // GL_DEPTH24_STENCIL8_OES and 0/0 no depth buffer; other combinations leave the format.
    static void convertAttrs();
    static const std::string& getPixelFormat();
    static GLenum getDepthFormat();

    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    // Refuses scales that are not positive.
    bool setContentScaleFactor(float contentScaleFactor) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override;
    void* getEAGLView() const override;
    Rect getSafeAreaRect() const override;

protected:
    GLViewImpl() = default;

private:
    QFEAGLView* _eaglView = nullptr;
};

} // namespace qf
