/*
 * Builds the game's view together with its GL surface, keeps the surface in step with the view's
 * size, and puts finished frames on screen. Creation stores the requested formats, then makes the
 * renderer, which owns the GL context that context_ merely points to. A new frame size or content
 * scale only raises a flag; onEventsDelivered later runs layoutSubviews, which resizes the
 * buffers, tells the GL view about the new size and draws. After a frame is drawn, swapBuffers
 * resolves multisampling, drops what is no longer needed, presents, and binds the target for the
 * next frame.
 */
#include "platform/ios/QFEAGLView.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "platform/ios/GLView.h"
#include "platform/ios/QFES2Renderer.h"
#include "platform/ios/RunLoop.h"
#include "renderer/GLExtensions.h"

#include <GLES2/gl2ext.h>

#include <cmath>
#include <new>

namespace qf {

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

QFEAGLView* QFEAGLView::viewWithFrame(const Rect& frame)
{
    return viewWithFrame(frame, kEAGLColorFormatRGB565);
}

QFEAGLView* QFEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat)
{
    return viewWithFrame(frame, pixelFormat, 0);
}

QFEAGLView* QFEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat)
{
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

QFEAGLView* QFEAGLView::viewWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                                      bool preserveBackbuffer, PlatformGLContext* sharegroup, bool multiSampling,
                                      uint32_t numberOfSamples)
{
    // A failed allocation gives null rather than an exception. On success the new object's own
    // reference goes to the autorelease pool, so a caller that keeps the view must retain it or
    // put it in the window before the pool drains.
    auto* view = new (std::nothrow) QFEAGLView();
    if (!view) {
        return nullptr;
    }
    if (!view->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                             numberOfSamples)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

// The formats and sample count have to be stored before setupSurfaceWithSharegroup, which reads
// them from the fields. Whatever uses context_ has to come after it, since the renderer creates
// the context there. On failure the half-built view is released by viewWithFrame.
bool QFEAGLView::initWithFrame(const Rect& frame, const std::string& pixelFormat, GLenum depthFormat,
                               bool preserveBackbuffer, PlatformGLContext* sharegroup, bool multiSampling,
                               uint32_t numberOfSamples)
{
    _frame = frame;
    isUseUITextField = true;
    pixelformat_ = pixelFormat;
    depthFormat_ = depthFormat;
    multiSampling_ = multiSampling;
    requestedSamples_ = numberOfSamples;
    preserveBackbuffer_ = preserveBackbuffer;
    markedText_.reset();

    if (!setupSurfaceWithSharegroup(sharegroup)) {
        return false;
    }

    // Keyboard moves start from this rectangle, not from the current frame.
    originalRect_ = frame;
    keyboardShowNotification_.reset();
    if (PlatformWindow* window = PlatformWindow::getMain()) {
        _contentScaleFactor = window->getScreenScale();
    }
    context_->setDrawableFrame(_frame);
    return true;
}

// Events are cut off first, so none can reach a view that is being taken apart. Resetting
// renderer_ destroys the GL context as well, and context_ must not be used from then on.
QFEAGLView::~QFEAGLView()
{
    PlatformEvents::removeHandler(this);
    renderer_.reset();
    keyboardShowNotification_.reset();
}

bool QFEAGLView::setupSurfaceWithSharegroup(PlatformGLContext* sharegroup)
{
    // The colour renderbuffer keeps its contents after every present, the window's framebuffer does
    // not: a retained back-buffer keeps frames in the renderbuffer (see drawable()).
    renderer_ = QFES2Renderer::initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_), sharegroup,
                                                   multiSampling_, requestedSamples_);
    if (!renderer_) {
        reportPlatformAssertion("OpenGL ES 2.O is required.");
        return false;
    }
    // Without the extension the multisample request was dropped.
    multiSampling_ = renderer_->isMultiSampling();
    // Borrowed from renderer_, and valid only as long as the renderer lives. Creating the renderer
    // also left this context current, so the extension query below asks the right one.
    context_ = renderer_->context();
    discardFramebufferSupported_ = hasGLExtension("GL_EXT_discard_framebuffer");

    logPendingGLError("-[QFEAGLView setupSurfaceWithSharegroup:]", 240);
    return true;
}

// Describes the surface to the context in pixels, computed afresh from the current frame and
// scale. layoutSubviews passes it to the renderer, which allocates the colour buffer from it.
PlatformDrawable QFEAGLView::drawable() const
{
    PlatformDrawable drawable;
    drawable.pixelWidth = getWidth();
    drawable.pixelHeight = getHeight();
    drawable.colorFormat = convertPixelFormat(pixelformat_);
    drawable.retainedBacking = preserveBackbuffer_;
    return drawable;
}

void QFEAGLView::layoutSubviews()
{
    Director* director = Director::getInstance();
    if (!director->isValid()) {
        return;
    }
    // The GL calls behind the resize act on the current context, and with a share group another
    // one may be current.
    PlatformGLContext::setCurrentContext(context_);
    if (renderer_) {
        renderer_->resizeFromLayer(drawable());
        size_ = renderer_->backingSize();
    } else {
        size_ = Size::ZERO;
    }
    // The game sees the new size as it would a rotation: frame size, policy, viewport.
    GLView* glView = director->getOpenGLView();
    // Passed on only when this view is the one the game draws to, the surface is not empty and its
    // size really changed. A layout that ends at the same size, for example 640 × 960 again,
    // therefore triggers no rotation handling but still draws a frame.
    if (glView && glView->getEAGLView() == this && size_.width > 0 && size_.height > 0
        && !size_.equals(glView->getFrameSize())) {
        glView->surfaceSizeChanged(size_.width, size_.height);
    }
    // A resized surface must not show stale content until the next tick.
    if (RunLoop::isMainThread()) {
        director->drawScene();
    }
}

void QFEAGLView::layoutIfNeeded()
{
    if (_needsLayout) {
        // Cleared before the layout runs, so a request raised while the scene is being drawn
        // survives until the next event delivery.
        _needsLayout = false;
        layoutSubviews();
    }
}

void QFEAGLView::swapBuffers()
{
    if (!renderer_) {
        return;
    }
    if (multiSampling_) {
        // The resolve reads from the multisampled framebuffer and writes to the default one, whose
        // colour buffer is what gets presented. Both targets must be bound before the call, which
        // takes no arguments.
        glBindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, renderer_->msaaFrameBuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, renderer_->defaultFrameBuffer());
        QFES2Renderer::resolveMultisampleFramebuffer();
    }

    if (discardFramebufferSupported_) {
        if (multiSampling_) {
            // After the resolve the multisampled contents are spent, and discarding them spares
            // the GPU from storing them. The count of 2 includes depth; without a depth format
            // only the first entry, colour, is used.
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            GL::discardFramebuffer(GL_READ_FRAMEBUFFER_APPLE, depthFormat_ ? 2 : 1, attachments);
            glBindRenderbuffer(GL_RENDERBUFFER, renderer_->colorRenderBuffer());
        } else if (depthFormat_) {
            // The window's framebuffer names its buffers instead of attachments.
            const GLenum attachments[] = {context_->drawsIntoWindow() ? GLenum(GL_DEPTH_EXT) : GLenum(GL_DEPTH_ATTACHMENT)};
            GL::discardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
    }

    context_->presentRenderbuffer(GL_RENDERBUFFER);

    // The next frame goes where it can be shown: a resized or moved view may no longer draw
    // straight into the window (or may again).
    renderer_->bindFramebufferForDrawing();
}

// The width is cut to whole points before scaling and to whole pixels after it: 375.5 points at
// scale 2 give 375 × 2 = 750, not 751, and 375 points at scale 1.5 give 562.
int QFEAGLView::getWidth() const
{
    return static_cast<int>(static_cast<float>(static_cast<int>(_frame.size.width)) * _contentScaleFactor);
}

int QFEAGLView::getHeight() const
{
    return static_cast<int>(static_cast<float>(static_cast<int>(_frame.size.height)) * _contentScaleFactor);
}

// Any string other than the RGB565 name, unknown ones included, selects RGBA8.
GLenum QFEAGLView::convertPixelFormat(const std::string& pixelFormat)
{
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

// Goes by the ratio of surface to bounds rather than the content scale, so it matches the buffers
// as last laid out. With bounds of 320 × 480 and a surface of 640 × 960, the point (160, 120)
// becomes (320, 240).
Vec2 QFEAGLView::convertPointFromViewToSurface(const Vec2& point) const
{
    const Rect bounds = getBounds();
    return Vec2((point.x - bounds.origin.x) / bounds.size.width * size_.width,
                (point.y - bounds.origin.y) / bounds.size.height * size_.height);
}

Rect QFEAGLView::convertRectFromViewToSurface(const Rect& rect) const
{
    const Rect bounds = getBounds();
    const Vec2 origin = convertPointFromViewToSurface(rect.origin);
    return Rect(origin.x, origin.y, rect.size.width * size_.width / bounds.size.width,
                rect.size.height * size_.height / bounds.size.height);
}

void QFEAGLView::setKeepsPresentedFrames(bool keeps)
{
    if (context_) {
        context_->setKeepsPresentedFrames(keeps);
    }
}

bool QFEAGLView::readPresentedFrame(std::vector<uint8_t>* pixels, int* width, int* height) const
{
    return context_ && context_->readPresentedFrame(pixels, width, height);
}

void QFEAGLView::setFrame(const Rect& frame)
{
    // Compared before _frame is overwritten. A pure move needs no new buffers, so it requests no
    // layout, but the context is still told where the view now lies.
    if (!frame.size.equals(_frame.size)) {
        setNeedsLayout();
    }
    _frame = frame;
    if (context_) {
        context_->setDrawableFrame(frame);
    }
}

bool QFEAGLView::setContentScaleFactor(float scaleFactor)
{
    // Written as a negated comparison so that NaN is refused too; isfinite then catches infinity.
    // A refused scale leaves the old one in force.
    if (!(scaleFactor > 0.0f) || !std::isfinite(scaleFactor)) {
        log("QFEAGLView: refusing the content scale factor %g", static_cast<double>(scaleFactor));
        return false;
    }
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        setNeedsLayout();
    }
    return true;
}

EdgeInsets QFEAGLView::getSafeAreaInsets() const
{
    PlatformWindow* window = PlatformWindow::getMain();
    return _inWindow && window ? window->getSafeAreaInsets() : EdgeInsets();
}

// A second call does nothing, which keeps the window's single retain matched by the single release
// in removeFromSuperview.
void QFEAGLView::addToMainWindow()
{
    if (_inWindow) {
        return;
    }
    retain();
    _inWindow = true;
    PlatformEvents::addHandler(this);
    setNeedsLayout();
}

void QFEAGLView::removeFromSuperview()
{
    if (!_inWindow) {
        return;
    }
    // Done while the view still counts as in the window, so that text input is stopped before the
    // view leaves. Nothing may touch a member after the release at the end.
    if (_isFirstResponder) {
        resignFirstResponder();
    }
    _inWindow = false;
    // The window's reference; this may be the last one.
    release();
}

void QFEAGLView::onWindowResized(const Size& sizeInPoints)
{
    // The event handler stays registered until the destructor, so events may still arrive after
    // the view has left the window; the check ignores them.
    if (_inWindow) {
        setFrame(Rect(_frame.origin, sizeInPoints));
    }
}

void QFEAGLView::onEventsDelivered()
{
    if (_inWindow) {
        layoutIfNeeded();
    }
}

} // namespace qf
