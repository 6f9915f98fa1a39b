/*
 * Fits the viewport and projection to the window size, converts points between screen and GL
 * coordinates, and keeps the three matrix stacks. setProjection overwrites the tops of the
 * projection and model-view stacks, and convertToGL and convertToUI multiply whatever stands on
 * those two tops when they are called. The matrix methods index their stack without testing
 * whether it is empty, so resetMatrixStack has to run before them.
 */
#include "core/base/Director.h"

#include "core/events/EventDispatcher.h"
#include "platform/ios/GLView.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace qf {

namespace {

// Slots reserved at a reset; deeper nesting still works, since a push beyond them grows the
// vector.
constexpr size_t kMatrixStackCapacity = 16;
// 2 × tan(30°): the eye distance at which a 60-degree field of view spans the window height.
constexpr float kEyeDistanceDivisor = 1.1547005f;
constexpr float kPerspectiveFieldOfView = 60.0f;
constexpr float kPerspectiveNearPlane = 10.0f;
constexpr float kOrthographicNearPlane = -1024.0f;
constexpr float kOrthographicFarPlane = 1024.0f;

} // namespace

Size Director::getWinSizeInPixels() const
{
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const
{
    return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const
{
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

Rect Director::getSafeAreaRect() const
{
    return _openGLView ? _openGLView->getSafeAreaRect() : Rect::ZERO;
}

void Director::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        // The statistics labels are scaled and spaced by this factor, so showStats must rebuild
        // them.
        _statusLabelDirty = true;
    }
}

void Director::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(_projection);
}

void Director::setAlphaBlending(bool on)
{
    if (on) {
        // Expects colours already multiplied by their alpha: half-transparent white, stored as 0.5
        // in all four channels, adds 0.5 and keeps half of what lies behind it.
        GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        GL::blendFunc(GL_ONE, GL_ZERO);
    }
}

void Director::setDepthTest(bool on)
{
    _renderer->setDepthTest(on);
}

void Director::setClearColor(const Color4F& clearColor)
{
    _renderer->setClearColor(clearColor);
}

void Director::setViewport()
{
    if (_openGLView) {
        _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
    }
}

void Director::setProjection(ProjectionKind projection)
{
    const float width = _winSizeInPoints.width;
    const float height = _winSizeInPoints.height;
    // Without a size there is no aspect ratio to compute; _projection then keeps its old kind and
    // no event goes out.
    if (width == 0 || height == 0) {
        return;
    }

    if (_openGLView) {
        _openGLView->setViewPortInPoints(0, 0, width, height);
    }

    switch (projection) {
    case ProjectionKind::PERSPECTIVE_3D: {
        // For a height of 640 the eye stands at z = 554.3 and the far plane lies 874.3 away from
        // it, so content shows from z = -320 up to z = 544.3, where the near plane cuts.
        const float zEye = getZEye();
        Mat4 perspective;
        Mat4::createPerspective(kPerspectiveFieldOfView, width / height, kPerspectiveNearPlane,
                                zEye + height / 2, &perspective);
        Mat4 lookAt;
        Mat4::createLookAt(Vec3(width / 2, height / 2, zEye), Vec3(width / 2, height / 2, 0.0f),
                           Vec3(0.0f, 1.0f, 0.0f), &lookAt);
        // The camera goes into the projection matrix, which lets the model-view stack start from
        // identity.
        loadMatrix(MatrixStackKind::PROJECTION, perspective * lookAt);
        loadIdentityMatrix(MatrixStackKind::MODELVIEW);
        break;
    }
    case ProjectionKind::ORTHOGRAPHIC_2D: {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0, width, 0, height, kOrthographicNearPlane, kOrthographicFarPlane,
                                          &orthographic);
        loadMatrix(MatrixStackKind::PROJECTION, orthographic);
        loadIdentityMatrix(MatrixStackKind::MODELVIEW);
        break;
    }
    default:
        // A custom projection leaves the matrices to whoever chose it.
        break;
    }

    // Stored before the event so that listeners calling getProjection see the new kind. The event
    // goes out even for an unchanged kind, as the window size may differ.
    _projection = projection;
    dispatchDirectorEvent(_eventProjectionChanged);
}

float Director::getZEye() const
{
    return _winSizeInPoints.height / kEyeDistanceDivisor;
}

Vec2 Director::convertToGL(const Vec2& uiPoint)
{
    const Mat4 clipTransform = getMatrix(MatrixStackKind::PROJECTION) * getMatrix(MatrixStackKind::MODELVIEW);
    // Clip depth of the point (0, 0, 0), shared by the whole plane z = 0 while that plane faces
    // the eye squarely, as after setProjection. Reusing it puts the result on that plane.
    const float zClip = clipTransform.m[14] / clipTransform.m[15];

    const Size designSize = _openGLView->getDesignResolutionSize();
    // With window and design both 960 × 640, the point (240, 160) becomes (-0.5, 0.5) here, which
    // the matrices of setProjection take back to (240, 480).
    const Vec4 clipCoordinate(2.0f * uiPoint.x / designSize.width - 1.0f,
                              1.0f - 2.0f * uiPoint.y / designSize.height, zClip, 1.0f);

    Vec4 glCoordinate;
    clipTransform.getInversed().transformVector(clipCoordinate, &glCoordinate);
    return Vec2(glCoordinate.x / glCoordinate.w, glCoordinate.y / glCoordinate.w);
}

Vec2 Director::convertToUI(const Vec2& glPoint)
{
    const Mat4 clipTransform = getMatrix(MatrixStackKind::PROJECTION) * getMatrix(MatrixStackKind::MODELVIEW);
    Vec4 clipCoordinate;
    clipTransform.transformVector(Vec4(glPoint.x, glPoint.y, 0.0f, 1.0f), &clipCoordinate);
    // Under perspective w grows with the distance from the eye, so both coordinates need the
    // division.
    clipCoordinate.x /= clipCoordinate.w;
    clipCoordinate.y /= clipCoordinate.w;

    const Size designSize = _openGLView->getDesignResolutionSize();
    return Vec2(designSize.width * (clipCoordinate.x * 0.5f + 0.5f),
                designSize.height * (-clipCoordinate.y * 0.5f + 0.5f));
}

Director::MatrixStack* Director::matrixStack(MatrixStackKind type)
{
    switch (type) {
    case MatrixStackKind::MODELVIEW:
        return &_modelViewMatrixStack;
    case MatrixStackKind::PROJECTION:
        return &_projectionMatrixStack;
    case MatrixStackKind::TEXTURE:
        return &_textureMatrixStack;
    }
    return nullptr;
}

void Director::pushMatrix(MatrixStackKind type)
{
    if (MatrixStack* stack = matrixStack(type)) {
        pushMatrix(type, stack->matrices[stack->top]);
    }
}

void Director::pushMatrix(MatrixStackKind type, const Mat4& matrix)
{
    MatrixStack* stack = matrixStack(type);
    if (!stack) {
        return;
    }
    // The argument may live in the stack itself: copy it before the stack can grow.
    const Mat4 pushed = matrix;
    // top is a valid index, so slot is at most the size: with three matrices stored, top 1
    // overwrites slot 2, while top 2 appends slot 3.
    const size_t slot = static_cast<size_t>(stack->top) + 1;
    if (slot < stack->matrices.size()) {
        stack->matrices[slot] = pushed;
    } else {
        stack->matrices.push_back(pushed);
    }
    stack->top = static_cast<int32_t>(slot);
}

void Director::popMatrix(MatrixStackKind type)
{
    MatrixStack* stack = matrixStack(type);
    if (stack && stack->top > 0) {
        stack->top--;
    }
}

void Director::loadIdentityMatrix(MatrixStackKind type)
{
    loadMatrix(type, Mat4::IDENTITY);
}

void Director::loadMatrix(MatrixStackKind type, const Mat4& matrix)
{
    if (MatrixStack* stack = matrixStack(type)) {
        stack->matrices[stack->top] = matrix;
    }
}

void Director::multiplyMatrix(MatrixStackKind type, const Mat4& matrix)
{
    if (MatrixStack* stack = matrixStack(type)) {
        stack->matrices[stack->top].multiply(matrix);
    }
}

// The reference points into the stack's vector, so a push that grows the vector, or
// resetMatrixStack, leaves it dangling.
const Mat4& Director::getMatrix(MatrixStackKind type) const
{
    const MatrixStack* stack = const_cast<Director*>(this)->matrixStack(type);
    if (!stack) {
        stack = &_modelViewMatrixStack;
    }
    return stack->matrices[stack->top];
}

void Director::resetMatrixStack()
{
    for (MatrixStack* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        stack->matrices.clear();
        // clear keeps the capacity; this asks for the memory of a once deeply nested stack back.
        stack->matrices.shrink_to_fit();
        stack->matrices.reserve(kMatrixStackCapacity);
        // This bottom matrix is what makes top 0 a valid index.
        stack->matrices.push_back(Mat4::IDENTITY);
        stack->top = 0;
        stack->frameTop = 0;
    }
}

} // namespace qf
