#include "platform/ios/GLView.h"

#include "scene/Scene.h"

#include <GLES2/gl2.h>

namespace qf {

namespace {

// Fill the surface with the larger scale, letting the design area overflow on one axis.
constexpr int32_t kResolutionPolicyCover = 1;

} // namespace

GLView::GLView() = default;

GLView::~GLView() = default;

Size GLView::getVisibleSize() const
{
    if (_resolutionPolicy == kResolutionPolicyCover) {
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == kResolutionPolicyCover) {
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

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
               static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y),
               static_cast<GLsizei>(w * _scaleX), static_cast<GLsizei>(h * _scaleY));
}

void GLView::renderScene(Scene* scene, Renderer* renderer)
{
    scene->render(renderer);
}

} // namespace qf
