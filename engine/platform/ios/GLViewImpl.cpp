/*
 * Ties the neutral GL view to a QFEAGLView, either one passed in or one made here and put into the
 * main window, and takes the frame and design size from its size in pixels. The colour and depth
 * formats are shared by the whole process, and initWithRect refreshes them from the context
 * attributes just before it makes a view. After that the operations forward to the platform view;
 * once end has cleared the pointer they do nothing or return defaults.
 */
#include "platform/ios/GLViewImpl.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "platform/ios/QFDirectorCaller.h"
#include "platform/ios/QFEAGLView.h"
#include "platform/ios/overlay/OverlayRegistry.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace qf {

namespace {

std::string& pixelFormat()
{
    // Made on first use and never destroyed, so the reference getPixelFormat hands out stays valid
    // until the process ends.
    static std::string* format = new std::string(kEAGLColorFormatRGB565);
    return *format;
}

GLenum s_depthFormat = GL_DEPTH_COMPONENT16;

} // namespace

GLViewImpl* GLViewImpl::createWithEAGLView(QFEAGLView* eaglView)
{
    if (!eaglView) {
        return nullptr;
    }
    auto* view = new (std::nothrow) GLViewImpl();
    if (!view) {
        return nullptr;
    }
    view->_eaglView = eaglView;
    const Size size(static_cast<float>(eaglView->getWidth()), static_cast<float>(eaglView->getHeight()));
    view->_frameSize = size;
    view->_designResolutionSize = size;
    view->autorelease();
    return view;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor)
{
    auto* view = new (std::nothrow) GLViewImpl();
    if (!view) {
        return nullptr;
    }
    if (!view->initWithRect(viewName, rect, frameZoomFactor)) {
        // The object is not in the autorelease pool yet, so its creation reference is dropped
        // directly.
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

void GLViewImpl::convertAttrs()
{
    // Colour and depth are matched separately. With 8/8/8/8 colour and 16/0 depth and stencil
    // bits, the colour format becomes RGBA8 while the depth format keeps its former value,
    // GL_DEPTH_COMPONENT16 at the start.
    const GLContextAttrs& attrs = getGLContextAttrs();
    if (attrs.redBits == 8 && attrs.greenBits == 8 && attrs.blueBits == 8 && attrs.alphaBits == 8) {
        pixelFormat() = kEAGLColorFormatRGBA8;
    } else if (attrs.redBits == 5 && attrs.greenBits == 6 && attrs.blueBits == 5 && attrs.alphaBits == 0) {
        pixelFormat() = kEAGLColorFormatRGB565;
    }
    if (attrs.depthBits == 24 && attrs.stencilBits == 8) {
        s_depthFormat = GL_DEPTH24_STENCIL8_OES;
    } else if (attrs.depthBits == 0 && attrs.stencilBits == 0) {
        s_depthFormat = 0;
    }
}

const std::string& GLViewImpl::getPixelFormat()
{
    return pixelFormat();
}

GLenum GLViewImpl::getDepthFormat()
{
    return s_depthFormat;
}

bool GLViewImpl::initWithRect(const std::string& /*viewName*/, const Rect& rect, float /*frameZoomFactor*/)
{
    convertAttrs();
    QFEAGLView* eaglView =
        QFEAGLView::viewWithFrame(rect, pixelFormat(), s_depthFormat, false, nullptr, false, 0);
    if (!eaglView) {
        return false;
    }
    // The window keeps the new view alive; this GL view does not retain it.
    eaglView->addToMainWindow();
    const Size size(static_cast<float>(eaglView->getWidth()), static_cast<float>(eaglView->getHeight()));
    _frameSize = size;
    _designResolutionSize = size;
    _eaglView = eaglView;
    return true;
}

void GLViewImpl::end()
{
    QFDirectorCaller::destroy();
    QFEAGLView* eaglView = _eaglView;
    // The window keeps the platform view alive, so taking it out may destroy it. The member is
    // cleared first so that no later call finds a dangling pointer.
    _eaglView = nullptr;
    if (eaglView) {
        eaglView->removeFromSuperview();
    }
    // This may delete the object, so no member may be touched after it.
    release();
}

bool GLViewImpl::isOpenGLReady()
{
    return _eaglView != nullptr;
}

void GLViewImpl::swapBuffers()
{
    if (_eaglView) {
        // Native views are drawn above the finished scene.
        overlay::OverlayRegistry::getInstance().drawPass(_eaglView->getWidth(), _eaglView->getHeight());
        _eaglView->swapBuffers();
    }
}

void GLViewImpl::setIMEKeyboardState(bool open)
{
    if (!_eaglView) {
        return;
    }
    if (open) {
        _eaglView->becomeFirstResponder();
    } else {
        _eaglView->resignFirstResponder();
    }
}

bool GLViewImpl::setContentScaleFactor(float contentScaleFactor)
{
    // The negated comparison also catches NaN, which compares false with everything; isfinite then
    // rules out infinity.
    if (!(contentScaleFactor > 0.0f) || !std::isfinite(contentScaleFactor)) {
        log("GLViewImpl: refusing the content scale factor %g", static_cast<double>(contentScaleFactor));
        return false;
    }
    _scaleX = _scaleY = contentScaleFactor;
    if (_eaglView) {
        _eaglView->setNeedsLayout();
    }
    return true;
}

float GLViewImpl::getContentScaleFactor() const
{
    return _eaglView ? _eaglView->getContentScaleFactor() : 1.0f;
}

bool GLViewImpl::isRetinaDisplay() const
{
    // Only a factor of exactly 2 counts: a screen with factor 3 answers false.
    return getContentScaleFactor() == 2.0f;
}

void* GLViewImpl::getEAGLView() const
{
    return _eaglView;
}

Rect GLViewImpl::getSafeAreaRect() const
{
    Director* director = Director::getInstance();
    // The conversion to GL coordinates needs the director's view.
    if (!director->getOpenGLView()) {
        return getVisibleRect();
    }
    const EdgeInsets insets = _eaglView ? _eaglView->getSafeAreaInsets() : EdgeInsets();
    // Brings the insets to surface pixels, the unit of the frame size and viewport: an inset of 44
    // at factor 2 becomes 88.
    const float scale = getContentScaleFactor();
    const float top = insets.top * scale;
    const float left = insets.left * scale;
    const float bottom = insets.bottom * scale;
    const float right = insets.right * scale;

    // Design units, origin top left.
    const Vec2 viewPortOrigin = _viewPortRect.origin;
    // The clamps keep the result inside the design area. With a left border of 100 pixels and an
    // inset of 88, (88 - 100) / scale is negative and becomes 0, because the border already covers
    // the inset.
    const float x0 = std::max((left - viewPortOrigin.x) / _scaleX, 0.0f);
    const float y0 = std::min((_frameSize.height - bottom - viewPortOrigin.y) / _scaleY, _designResolutionSize.height);
    const float x1 = std::min((_frameSize.width - right - viewPortOrigin.x) / _scaleX, _designResolutionSize.width);
    const float y1 = std::max((top - viewPortOrigin.y) / _scaleY, 0.0f);

    // The first point is the lower left corner and the second the upper right, since y0 is the
    // bottom edge measured from the top. In a design height of 1000 with a top inset of 44 units,
    // the y values 1000 and 44 become 0 and 956, which gives a height of 956.
    const Vec2 p0 = director->convertToGL(Vec2(x0, y0));
    const Vec2 p1 = director->convertToGL(Vec2(x1, y1));
    return Rect(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
}

} // namespace qf
