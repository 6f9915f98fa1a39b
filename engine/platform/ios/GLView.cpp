/*
 * Fits a design resolution onto the frame and converts design coordinates to pixels for the
 * viewport and the scissor box. Changes of the frame or the design both end in
 * updateDesignResolutionSize, which derives the scales and the viewport rectangle that the
 * conversions use. Rendering compares the current placement with that of the last frame and has
 * the scene's nodes updated when it differs.
 */
#include "platform/ios/GLView.h"

#include "core/base/Director.h"
#include "core/base/Vector.h"
#include "core/events/EventTouch.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/Scene.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace qf {

namespace {

GLContextAttrs s_glContextAttrs;

} // namespace

GLView::GLView()
{
    for (EventTouch*& event : _touchEvents) {
        // An entry is null if its allocation failed, hence the test in the destructor, which gives
        // up the reference held since creation.
        event = new (std::nothrow) EventTouch();
    }
}

GLView::~GLView()
{
    for (EventTouch* event : _touchEvents) {
        if (event) {
            event->release();
        }
    }
}

// With NO_BORDER the design overflows the frame, so only part of it shows: a 480 × 360 design on a
// 960 × 640 frame has scale 2 and shows 480 × 320, from origin (0, 20).
Size GLView::getVisibleSize() const
{
    if (getResolutionPolicy() == ResolutionPolicy::NO_BORDER) {
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (getResolutionPolicy() == ResolutionPolicy::NO_BORDER) {
        return Vec2((_designResolutionSize.width - _frameSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _frameSize.height / _scaleY) / 2);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const
{
    const Vec2 origin = getVisibleOrigin();
    const Size size = getVisibleSize();
    return Rect(origin.x, origin.y, size.width, size.height);
}

Rect GLView::getSafeAreaRect() const
{
    return getVisibleRect();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = static_cast<int32_t>(resolutionPolicy);
    updateDesignResolutionSize();
}

void GLView::surfaceSizeChanged(float width, float height)
{
    // Must be read before the frame size is replaced. With no policy set and a design equal to the
    // frame, the design goes on following the frame.
    const bool designFollowsFrame =
        getResolutionPolicy() == ResolutionPolicy::UNKNOWN && _designResolutionSize.equals(_frameSize);
    setFrameSize(width, height);
    if (designFollowsFrame) {
        _designResolutionSize = _frameSize;
    }
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize()
{
    // Written as a negated test so that NaN sizes are turned away too. The earlier scales and
    // viewport then stay.
    if (!(_frameSize.width > 0 && _frameSize.height > 0 && _designResolutionSize.width > 0 &&
          _designResolutionSize.height > 0)) {
        return;
    }
    _scaleX = _frameSize.width / _designResolutionSize.width;
    _scaleY = _frameSize.height / _designResolutionSize.height;

    switch (getResolutionPolicy()) {
    case ResolutionPolicy::NO_BORDER:
        // The larger scale covers the frame and cuts off what goes past it.
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        // The smaller scale shows the whole design and leaves bars: 480 × 360 on 960 × 640 fills
        // about 853 × 640, some 53 pixels in from each side.
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // Replaces the width that was asked for: a 1136 × 640 frame with design height 320 has
        // scale 2 and width 568. Rounding up keeps the design from ending short of the frame's
        // edge.
        _designResolutionSize.width = std::ceil(_frameSize.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        _designResolutionSize.height = std::ceil(_frameSize.height / _scaleY);
        break;
    default:
        break;
    }

    const float viewPortWidth = _designResolutionSize.width * _scaleX;
    const float viewPortHeight = _designResolutionSize.height * _scaleY;
    // Centred in the frame. The origin is negative when the design overflows: 720 pixels in a
    // height of 640 start at -40.
    _viewPortRect = Rect((_frameSize.width - viewPortWidth) / 2, (_frameSize.height - viewPortHeight) / 2,
                         viewPortWidth, viewPortHeight);

    Director* director = Director::getInstance();
    // A view the Director is not using must not change its window size.
    if (director->getOpenGLView() == this) {
        director->updateWinSizeFromView();
    }
}

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    // With scale 2 and a viewport origin of -40, the design's y of 20 lands on pixel 0. The casts
    // drop fractions.
    glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
               static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
               static_cast<GLsizei>(h * _scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

bool GLView::isScissorEnabled()
{
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

Rect GLView::getScissorRect()
{
    GLfloat box[4] = {};
    glGetFloatv(GL_SCISSOR_BOX, box);
    // Undoes the conversion of setScissorInPoints, apart from the fractions lost there.
    return Rect((box[0] - _viewPortRect.origin.x) / _scaleX, (box[1] - _viewPortRect.origin.y) / _scaleY,
                box[2] / _scaleX, box[3] / _scaleY);
}

void GLView::enableAntiAlias(bool enabled)
{
    if (enabled == _antiAliasEnabled) {
        return;
    }
    _antiAliasEnabled = enabled;
    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    if (!textureCache) {
        return;
    }
    for (Texture2D* texture : textureCache->getAllTextures()) {
        if (enabled) {
            texture->setAntiAliasTexParameters();
        } else {
            texture->setAliasTexParameters();
        }
    }
}

bool GLView::Placement::operator==(const Placement& other) const
{
    // Scales are compared exactly, so even a tiny change counts as a new placement.
    return scene == other.scene && frameSize.equals(other.frameSize)
           && designResolutionSize.equals(other.designResolutionSize) && scaleX == other.scaleX
           && scaleY == other.scaleY && contentScaleFactor == other.contentScaleFactor;
}

void GLView::renderScene(Scene* scene, Renderer* renderer)
{
    const Placement placement{scene, _frameSize, _designResolutionSize, _scaleX, _scaleY, getContentScaleFactor()};
    if (!(placement == _lastPlacement)) {
        // Stored at once, so the transform is set again only in the first frame after a change.
        _lastPlacement = placement;
        // The scene's own transform, set again unchanged, marks it updated: its visit passes the
        // transform-dirty flag to every node.
        scene->setNodeToParentTransform(scene->getNodeToParentTransform());
    }
    scene->render(renderer);
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs)
{
    s_glContextAttrs = attrs;
}

const GLContextAttrs& GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

} // namespace qf
