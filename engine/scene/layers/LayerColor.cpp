#include "scene/layers/LayerColor.h"

#include "core/base/Director.h"
#include "core/base/StringUtils.h"
#include "core/math/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/ViewportClear.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qf {

namespace {

// Whether blending the colours over anything gives the colours themselves: every corner opaque and
// a source factor of 1 or the source alpha, a destination factor of 1 - source alpha.
bool blendsToSourceColour(const BlendFunc& blend, const Color4F (&corners)[4])
{
    if ((blend.src != GL_ONE && blend.src != GL_SRC_ALPHA) || blend.dst != GL_ONE_MINUS_SRC_ALPHA) {
        return false;
    }
    for (const Color4F& corner : corners) {
        if (corner.a != 1.0f) {
            return false;
        }
    }
    return true;
}

bool sameColour(const Color4F (&corners)[4])
{
    for (const Color4F& corner : corners) {
        if (!(corner == corners[0])) {
            return false;
        }
    }
    return true;
}

// Whether the quad, placed by the projection, covers the centre of every pixel of the viewport:
// its corners make an axis-aligned rectangle inside the depth range that reaches a quarter pixel
// past the outermost centres. The strip's two triangles then fill that rectangle whole.
bool coversViewport(const Mat4& projection, const Vec3 (&corners)[4])
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        return false;
    }
    Vec2 device[4];
    for (int i = 0; i < 4; ++i) {
        Vec4 clip(corners[i].x, corners[i].y, corners[i].z, 1.0f);
        projection.transformVector(&clip);
        if (!(clip.w > 0.0f) || !(std::fabs(clip.z) <= clip.w)) {
            return false;
        }
        device[i] = Vec2(clip.x / clip.w, clip.y / clip.w);
    }
    const float left = std::min({device[0].x, device[1].x, device[2].x, device[3].x});
    const float right = std::max({device[0].x, device[1].x, device[2].x, device[3].x});
    const float bottom = std::min({device[0].y, device[1].y, device[2].y, device[3].y});
    const float top = std::max({device[0].y, device[1].y, device[2].y, device[3].y});
    int cornersSeen = 0;
    for (const Vec2& point : device) {
        if ((point.x != left && point.x != right) || (point.y != bottom && point.y != top)) {
            return false;
        }
        cornersSeen |= 1 << ((point.x == right ? 1 : 0) + (point.y == top ? 2 : 0));
    }
    // Device units per pixel are 2 / size; a quarter pixel past the centre is half a pixel in.
    const float marginX = 0.5f / static_cast<float>(viewport[2]);
    const float marginY = 0.5f / static_cast<float>(viewport[3]);
    return cornersSeen == 0xf && left <= -1.0f + marginX && right >= 1.0f - marginX && bottom <= -1.0f + marginY
           && top >= 1.0f - marginY;
}

} // namespace

LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    return createAutoreleased<LayerColor>([&color](LayerColor* layer) { return layer->initWithColor(color); });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createAutoreleased<LayerColor>(
        [&](LayerColor* layer) { return layer->initWithColor(color, width, height); });
}

LayerColor::LayerColor()
{
    _customCommand.func = [this] { onDraw(); };
}

LayerColor::~LayerColor() = default;

std::string LayerColor::getDescription() const
{
    return StringUtils::format("<LayerColor | Tag = %d>", _tag);
}

bool LayerColor::init()
{
    const Size& winSize = _director->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), winSize.width, winSize.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size& winSize = _director->getWinSize();
    return initWithColor(color, winSize.width, winSize.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    Layer::init();
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    for (Vec2& vertex : _squareVertices) {
        vertex = Vec2::ZERO;
    }
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

void LayerColor::setContentSize(const Size& contentSize)
{
    _squareVertices[1].x = contentSize.width;
    _squareVertices[3].x = contentSize.width;
    _squareVertices[2].y = contentSize.height;
    _squareVertices[3].y = contentSize.height;
    Layer::setContentSize(contentSize);
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}

void LayerColor::updateColor()
{
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) {
        corner = color;
    }
}

const BlendFunc& LayerColor::getBlendFunc() const
{
    return _blendFunc;
}

void LayerColor::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    for (int i = 0; i < 4; ++i) {
        Vec4 corner(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        _modelViewTransform.transformVector(&corner);
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
    CustomCommand& command = renderer->commandForVisit(_customCommand);
    command.init(_globalZOrder, transform, flags);
    command.setOwner(this);
    if (command.isVisitCopy()) {
        // Drawn later than the game may recolour or resize the layer: this visit's square is kept.
        const Square* kept = renderer->getVisitStorage().copyValue(currentSquare(transform));
        if (!kept) {
            return;
        }
        command.func = [this, kept] { drawSquare(*kept); };
    }
    renderer->addCommand(&command);
}

LayerColor::Square LayerColor::currentSquare(const Mat4& transform) const
{
    Square square{{}, {}, _blendFunc, transform};
    std::copy(std::begin(_noMVPVertices), std::end(_noMVPVertices), square.corners);
    std::copy(std::begin(_squareColors), std::end(_squareColors), square.colors);
    return square;
}

void LayerColor::onDraw()
{
    drawSquare(currentSquare(_customCommand.getTransform()));
}

void LayerColor::drawSquare(const Square& square)
{
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    Renderer* renderer = _director->getRenderer();
    // A backdrop of one opaque colour over the whole view is a clear: a software rasteriser would
    // otherwise shade every pixel of the window in every frame.
    if (blendsToSourceColour(square.blendFunc, square.colors) && sameColour(square.colors)
        && program == GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP)
        && coversViewport(_director->getMatrix(Director::MatrixStackKind::PROJECTION), square.corners)
        && clearViewportTo(square.colors[0])) {
        if (renderer) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(4);
        }
        return;
    }
    program->use();
    program->setUniformsForBuiltins(square.transform);
    GL::bindVAO(0);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_COLOR);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, square.corners);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, square.colors);
    // An opaque colour blended over the frame (source factor 1 or its alpha of 1, destination factor
    // 1 - alpha = 0) gives the colour itself: drawn without blending, the same pixels cost a software
    // rasteriser less, which a full-screen backdrop pays in every frame.
    if (blendsToSourceColour(square.blendFunc, square.colors)) {
        GL::blendFunc(GL_ONE, GL_ZERO);
    } else {
        GL::blendFunc(square.blendFunc.src, square.blendFunc.dst);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (renderer) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }
}

} // namespace qf
