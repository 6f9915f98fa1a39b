/*
 * Draws a sprite frame stretched, cut into nine parts, tiled or partly filled. The geometry
 * setters store their value and raise _quadsDirty; the work waits until draw, where rebuildQuads
 * turns frame, size and insets into _quads and regenerateVertices flattens those into the vertex
 * and index lists given to the renderer. A colour change skips the first stage and raises only
 * _verticesDirty. The generators read the frame and its texture without checking them, so they
 * have to be reached through rebuildQuads. Frames stored rotated in their texture are handled by
 * swapping the texture axes, never the positions.
 */
#include "editor/Scale9SpriteV2.h"

#include "core/base/Director.h"
#include "core/base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/sprites/SpriteFrameCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace editor {

using qf::Tex2F;
using qf::V3F_C4B_T2F_Quad;

namespace {

bool nearlyEqual(float a, float b)
{
    // The tolerance is absolute, so for sizes well above 1 this amounts to exact equality. NaN
    // compares as different, even from itself.
    return std::fabs(a - b) <= FLT_EPSILON;
}

// Borders and sizes are never negative: what is negative or not a number counts as 0.
float nonNegative(float value)
{
    // Infinity becomes 0 as well, which keeps it out of the later divisions and products.
    return std::isfinite(value) && value > 0 ? value : 0.0f;
}

// Scales two borders down in proportion so that together they fit into length.
void fitBorders(float length, float& first, float& second)
{
    const float sum = first + second;
    if (sum > length) {
        // With length 10, borders of 15 and 5 are scaled by 0.5 to 7.5 and 2.5, which keeps their
        // ratio of 3 to 1.
        const float scale = sum > 0 ? length / sum : 0.0f;
        first *= scale;
        second *= scale;
    }
}

void setCorner(qf::V3F_C4B_T2F& vertex, float x, float y, const Tex2F& uv, const qf::Color4B& color)
{
    vertex.position = qf::Vec3(x, y, 0);
    vertex.texCoords = uv;
    vertex.color = color;
}

} // namespace

Scale9SpriteV2::Scale9SpriteV2()
{
    setAnchorPoint(qf::Vec2(0.5f, 0.5f));
    setGLProgramState(
        qf::GLProgramState::getOrCreateWithGLProgramName(qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
}

Scale9SpriteV2::~Scale9SpriteV2() = default;

bool Scale9SpriteV2::setSpriteFrame(qf::SpriteFrame* spriteFrame)
{
    // A null frame is refused and the previous one stays in use.
    if (!spriteFrame) {
        return false;
    }
    _spriteFrame = spriteFrame;
    _quadsDirty = true;
    // The frame's size is adopted only while both dimensions are still 0; a size set earlier
    // survives a change of frame.
    if (nearlyEqual(_contentSize.width, 0) && nearlyEqual(_contentSize.height, 0)) {
        setContentSize(spriteFrame->getRect().size);
    }
    return true;
}

bool Scale9SpriteV2::setSpriteFrame(const std::string& frameName)
{
    // A failed lookup needs no check here: null makes the overload above return false.
    return setSpriteFrame(qf::SpriteFrameCache::getInstance()->findSpriteFrame(frameName, "Scale9SpriteV2"));
}

bool Scale9SpriteV2::setTexture(qf::Texture2D* texture)
{
    if (!texture) {
        return false;
    }
    // The frame covers the whole texture, so insets are then measured from the texture's own
    // edges.
    const qf::Rect whole(0, 0, static_cast<float>(texture->getPixelsWide()),
                         static_cast<float>(texture->getPixelsHigh()));
    return setSpriteFrame(qf::SpriteFrame::createWithTexture(texture, whole));
}

bool Scale9SpriteV2::setTexture(const std::string& imagePath)
{
    // Falls back to the shared director when the node has none of its own.
    qf::Director* director = _director ? _director : qf::Director::getInstance();
    qf::TextureCache* cache = director->getTextureCache();
    return setTexture(cache ? cache->addImage(imagePath) : nullptr);
}

void Scale9SpriteV2::setContentSize(const qf::Size& contentSize)
{
    // An unchanged size returns before the base class is called, so it costs no rebuild.
    if (nearlyEqual(contentSize.width, _contentSize.width) && nearlyEqual(contentSize.height, _contentSize.height)) {
        return;
    }
    Node::setContentSize(contentSize);
    _quadsDirty = true;
}

void Scale9SpriteV2::enableTrimmedContentSize(bool trimmed)
{
    // computeSimpleVertices reads this flag to choose between filling the content size with the
    // trimmed image and leaving room for the cut-off margins.
    if (_trimmedContentSize != trimmed) {
        _trimmedContentSize = trimmed;
        _quadsDirty = true;
    }
}

void Scale9SpriteV2::setRenderingType(int renderingType)
{
    // The number is stored without a range check; rebuildQuads answers an unknown one with an
    // empty quad list and a log line.
    if (_renderingType != renderingType) {
        _renderingType = renderingType;
        _quadsDirty = true;
    }
}

// Stores the inset exactly as given. Negative or non-finite values are turned into 0 later, where
// the sliced positions and texture coordinates are computed.
void Scale9SpriteV2::setInset(float& field, float inset)
{
    // Also when unchanged: a game may rely on setting an inset to rebuild.
    field = inset;
    _quadsDirty = true;
}

void Scale9SpriteV2::setInsetLeft(float inset)
{
    setInset(_insetLeft, inset);
}

void Scale9SpriteV2::setInsetRight(float inset)
{
    setInset(_insetRight, inset);
}

void Scale9SpriteV2::setInsetTop(float inset)
{
    setInset(_insetTop, inset);
}

void Scale9SpriteV2::setInsetBottom(float inset)
{
    setInset(_insetBottom, inset);
}

void Scale9SpriteV2::setFillType(int fillType)
{
    if (_fillType != fillType) {
        _fillType = fillType;
        // Outside FILLED no rebuild is needed: setRenderingType marks the quads dirty when the
        // mode is entered. Or-ing with the old flag keeps a rebuild that is already pending from
        // being lost.
        _quadsDirty = _quadsDirty || _renderingType == FILLED;
    }
}

void Scale9SpriteV2::setFillCenter(const qf::Vec2& center)
{
    _fillCenter = center;
    // The centre matters to the radial fill alone. Switching to RADIAL later goes through
    // setFillType, which asks for the rebuild then.
    _quadsDirty = _quadsDirty || (_renderingType == FILLED && _fillType == RADIAL);
}

void Scale9SpriteV2::setFillStart(float start)
{
    _fillStart = start;
    // No comparison with the old value, so in FILLED mode even an equal start rebuilds.
    _quadsDirty = _quadsDirty || _renderingType == FILLED;
}

void Scale9SpriteV2::setFillRange(float range)
{
    _fillRange = range;
    _quadsDirty = _quadsDirty || _renderingType == FILLED;
}

void Scale9SpriteV2::setState(int state)
{
    _state = state;
    // Default for every state other than GRAY and DISTORTION, unknown numbers included.
    const char* programName = qf::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    if (state == GRAY) {
        programName = qf::GLProgram::SHADER_NAME_UI_GRAY_SCALE;
    } else if (state == DISTORTION) {
        programName = qf::GLProgram::SHADER_NAME_SPRITE_DISTORTION;
    }
    qf::GLProgramState* programState = qf::GLProgramState::getOrCreateWithGLProgramName(programName);
    // Offset and tiling may have been set while another state was active; they were only stored
    // then, so they are handed to the program here.
    if (programState && state == DISTORTION) {
        programState->setUniformVec2("u_offset", _distortionOffset);
        programState->setUniformVec2("u_offset_tiling", _distortionTiling);
    }
    setGLProgramState(programState);
}

void Scale9SpriteV2::setDistortionOffset(const qf::Vec2& offset)
{
    _distortionOffset = offset;
    // In other states the value just waits in the field until setState selects the distortion
    // program.
    if (_state == DISTORTION && _glProgramState) {
        _glProgramState->setUniformVec2("u_offset", offset);
    }
}

void Scale9SpriteV2::setDistortionTiling(const qf::Vec2& tiling)
{
    _distortionTiling = tiling;
    if (_state == DISTORTION && _glProgramState) {
        _glProgramState->setUniformVec2("u_offset_tiling", tiling);
    }
}

// Recolours the existing quads in place, so a fade does not recompute positions or texture
// coordinates. If a rebuild is pending, nothing is lost: rebuildQuads reads the displayed colour
// and opacity again.
void Scale9SpriteV2::updateColor()
{
    const qf::Color4B color(getDisplayedColor(), getDisplayedOpacity());
    for (V3F_C4B_T2F_Quad& quad : _quads) {
        quad.tl.color = color;
        quad.bl.color = color;
        quad.tr.color = color;
        quad.br.color = color;
    }
    _verticesDirty = true;
}

// Geometry

void Scale9SpriteV2::rebuildQuads()
{
    const qf::Color4B color(getDisplayedColor(), getDisplayedOpacity());
    // Reset before every build, because the simple, sliced and tiled generators do not touch it: a
    // triangle layout left from an earlier build would make regenerateVertices drop the fourth
    // corner of their quads.
    _quadsAreTriangles = false;
    // This test is what lets the generators use the frame and its texture unchecked.
    if (!_spriteFrame || !_spriteFrame->getTexture()) {
        _quads.clear();
    } else if (_renderingType == SIMPLE) {
        generateSimpleQuads(color);
    } else if (_renderingType == SLICED) {
        generateSlicedQuads(color);
    } else if (_renderingType == TILED) {
        generateTiledQuads(color);
    } else if (_renderingType == FILLED) {
        generateFillQuads(color);
    } else {
        _quads.clear();
        qf::log("Can not generate quad");
    }
    // Cleared on the failing branches too, so an unknown type is logged once per change and not on
    // each draw. The caller has to raise _verticesDirty itself, as draw does.
    _quadsDirty = false;
}

qf::Size Scale9SpriteV2::geometrySize() const
{
    return qf::Size(nonNegative(_contentSize.width), nonNegative(_contentSize.height));
}

// Maps the frame's corners to texture coordinates, with v growing downwards. The pixel rectangle
// keeps the upright width and height even for a rotated frame, so these swap: a rotated 30 x 10
// frame at the origin of a 100 x 100 texture spans u 0 to 0.1 and v 0 to 0.3. Moving right on the
// sprite then moves down in the texture, and moving up moves right.
Scale9SpriteV2::FrameUVs Scale9SpriteV2::computeFrameUVs() const
{
    const qf::Rect& pixels = _spriteFrame->getRectInPixels();
    const qf::Texture2D* texture = _spriteFrame->getTexture();
    const float textureWidth = static_cast<float>(texture->getPixelsWide());
    const float textureHeight = static_cast<float>(texture->getPixelsHigh());
    const bool rotated = _spriteFrame->isRotated();

    FrameUVs uvs{};
    uvs.uLeft = pixels.origin.x / textureWidth;
    uvs.uRight = (pixels.origin.x + (rotated ? pixels.size.height : pixels.size.width)) / textureWidth;
    uvs.vTop = pixels.origin.y / textureHeight;
    uvs.vBottom = (pixels.origin.y + (rotated ? pixels.size.width : pixels.size.height)) / textureHeight;
    if (!rotated) {
        uvs.bottomLeft = Tex2F(uvs.uLeft, uvs.vBottom);
        uvs.bottomRight = Tex2F(uvs.uRight, uvs.vBottom);
        uvs.topLeft = Tex2F(uvs.uLeft, uvs.vTop);
        uvs.topRight = Tex2F(uvs.uRight, uvs.vTop);
    } else {
        uvs.bottomLeft = Tex2F(uvs.uLeft, uvs.vTop);
        uvs.bottomRight = Tex2F(uvs.uLeft, uvs.vBottom);
        uvs.topLeft = Tex2F(uvs.uRight, uvs.vTop);
        uvs.topRight = Tex2F(uvs.uRight, uvs.vBottom);
    }
    return uvs;
}

void Scale9SpriteV2::generateSimpleQuads(const qf::Color4B& color)
{
    const FrameUVs uvs = computeFrameUVs();
    V3F_C4B_T2F_Quad quad{};
    computeSimpleVertices(quad);
    quad.bl.texCoords = uvs.bottomLeft;
    quad.br.texCoords = uvs.bottomRight;
    quad.tl.texCoords = uvs.topLeft;
    quad.tr.texCoords = uvs.topRight;
    quad.tl.color = quad.bl.color = quad.tr.color = quad.br.color = color;
    _quads.assign(1, quad);
}

void Scale9SpriteV2::computeSimpleVertices(V3F_C4B_T2F_Quad& quad) const
{
    const qf::Size size = geometrySize();
    float x0 = 0;
    float y0 = 0;
    float x1 = size.width;
    float y1 = size.height;
    const qf::Size& original = _spriteFrame->getOriginalSize();
    // The content size stands for the untrimmed image, and the quad covers just the part that was
    // kept. With original width 100, trimmed width 60, offset 10 and content width 200, scaleX is
    // 2, x0 = 2 * (10 + 20) = 60 and x1 = 200 + 2 * (10 - 20) = 180. An original size of 0 is
    // skipped, since it would be divided by.
    if (!_trimmedContentSize && original.width > 0 && original.height > 0) {
        const qf::Size& trimmed = _spriteFrame->getRect().size;
        const qf::Vec2& offset = _spriteFrame->getOffset();
        const float scaleX = size.width / original.width;
        const float scaleY = size.height / original.height;
        x0 = scaleX * (offset.x + (original.width - trimmed.width) / 2);
        y0 = scaleY * (offset.y + (original.height - trimmed.height) / 2);
        x1 = size.width + scaleX * (offset.x - (original.width - trimmed.width) / 2);
        y1 = size.height + scaleY * (offset.y - (original.height - trimmed.height) / 2);
    }
    quad.bl.position = qf::Vec3(x0, y0, 0);
    quad.br.position = qf::Vec3(x1, y0, 0);
    quad.tl.position = qf::Vec3(x0, y1, 0);
    quad.tr.position = qf::Vec3(x1, y1, 0);
}

// Gives the four grid lines per axis, from left to right and from bottom to top. Width 100 with
// insets 10 and 20 yields 0, 10, 80, 100. When the insets exceed the size they shrink in
// proportion and the centre collapses: width 30 with insets 40 and 20 yields 0, 20, 20, 30.
void Scale9SpriteV2::computeSlicedVertices(float x[4], float y[4]) const
{
    const qf::Size size = geometrySize();
    const float left = nonNegative(_insetLeft);
    const float right = nonNegative(_insetRight);
    const float top = nonNegative(_insetTop);
    const float bottom = nonNegative(_insetBottom);
    const float scaleX = left + right > 0 ? std::min(size.width / (left + right), 1.0f) : 1.0f;
    const float scaleY = top + bottom > 0 ? std::min(size.height / (top + bottom), 1.0f) : 1.0f;
    x[0] = 0;
    x[1] = left * scaleX;
    x[2] = x[1] + std::max(size.width - left - right, 0.0f);
    x[3] = size.width;
    y[0] = 0;
    y[1] = bottom * scaleY;
    y[2] = y[1] + std::max(size.height - top - bottom, 0.0f);
    y[3] = size.height;
}

// Fills u along the texture's x axis and v along its y axis, whichever way the frame is stored.
// generateSlicedQuads must pick the indices to match.
void Scale9SpriteV2::computeSlicedUVs(float u[4], float v[4]) const
{
    const qf::Rect& pixels = _spriteFrame->getRectInPixels();
    const qf::Size& points = _spriteFrame->getRect().size;
    const qf::Texture2D* texture = _spriteFrame->getTexture();
    const float textureWidth = static_cast<float>(texture->getPixelsWide());
    const float textureHeight = static_cast<float>(texture->getPixelsHigh());
    // Borders wider than the frame shrink in proportion, as they do on screen: the centre never
    // becomes negative and no coordinate leaves the frame.
    float left = nonNegative(_insetLeft);
    float right = nonNegative(_insetRight);
    float top = nonNegative(_insetTop);
    float bottom = nonNegative(_insetBottom);
    fitBorders(nonNegative(points.width), left, right);
    fitBorders(nonNegative(points.height), top, bottom);
    const float centreWidth = std::max(points.width - left - right, 0.0f);
    const float centreHeight = std::max(points.height - top - bottom, 0.0f);
    const float px = pixels.origin.x;
    const float py = pixels.origin.y;
    if (!_spriteFrame->isRotated()) {
        const float us[4] = {px, px + left, px + left + centreWidth, px + pixels.size.width};
        // Listed from the bottom edge up, to pair with y[] from computeSlicedVertices, although v
        // grows downwards.
        const float vs[4] = {py + pixels.size.height, py + top + centreHeight, py + top, py};
        for (int i = 0; i < 4; ++i) {
            u[i] = us[i] / textureWidth;
            v[i] = vs[i] / textureHeight;
        }
    } else {
        // For a rotated frame u follows the sprite from bottom to top, so the bottom inset comes
        // first.
        const float us[4] = {px, px + bottom, px + bottom + centreHeight, px + pixels.size.height};
        // v runs from the sprite's right edge to its left edge, which is why the quads index it as
        // 3 - column and 2 - column.
        const float vs[4] = {py + pixels.size.width, py + left + centreWidth, py + left, py};
        for (int i = 0; i < 4; ++i) {
            u[i] = us[i] / textureWidth;
            v[i] = vs[i] / textureHeight;
        }
    }
}

void Scale9SpriteV2::generateSlicedQuads(const qf::Color4B& color)
{
    float x[4];
    float y[4];
    float u[4];
    float v[4];
    computeSlicedVertices(x, y);
    computeSlicedUVs(u, v);
    const bool rotated = _spriteFrame->isRotated();
    // Always nine quads, even if some have no area. They are stored column by column from the
    // bottom left, so index 4 is the centre.
    _quads.assign(9, V3F_C4B_T2F_Quad{});
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            V3F_C4B_T2F_Quad& quad = _quads[3 * column + row];
            if (!rotated) {
                setCorner(quad.bl, x[column], y[row], Tex2F(u[column], v[row]), color);
                setCorner(quad.br, x[column + 1], y[row], Tex2F(u[column + 1], v[row]), color);
                setCorner(quad.tl, x[column], y[row + 1], Tex2F(u[column], v[row + 1]), color);
                setCorner(quad.tr, x[column + 1], y[row + 1], Tex2F(u[column + 1], v[row + 1]), color);
            } else {
                // The axes trade places: row selects u, and column selects v counted from the far
                // end. In column 0 the left side reads v[3] and the right side v[2].
                setCorner(quad.bl, x[column], y[row], Tex2F(u[row], v[3 - column]), color);
                setCorner(quad.br, x[column + 1], y[row], Tex2F(u[row], v[2 - column]), color);
                setCorner(quad.tl, x[column], y[row + 1], Tex2F(u[row + 1], v[3 - column]), color);
                setCorner(quad.tr, x[column + 1], y[row + 1], Tex2F(u[row + 1], v[2 - column]), color);
            }
        }
    }
}

void Scale9SpriteV2::generateTiledQuads(const qf::Color4B& color)
{
    _quads.clear();
    const qf::Size size = geometrySize();
    const qf::Size& tile = _spriteFrame->getRect().size;
    // Written as a negated comparison so that NaN is rejected along with 0 and negative sizes.
    if (!(tile.width > 0) || !(tile.height > 0)) {
        return;
    }
    const float horizontalRepeat = size.width / tile.width;
    const float verticalRepeat = size.height / tile.height;
    // An empty content size gives a repeat of 0 and so no quads; a tiny tile can overflow the
    // division to infinity.
    if (!(horizontalRepeat > 0) || !(verticalRepeat > 0) || !std::isfinite(horizontalRepeat) ||
        !std::isfinite(verticalRepeat)) {
        return;
    }
    const FrameUVs uvs = computeFrameUVs();
    const bool rotated = _spriteFrame->isRotated();
    // Counted in double, because the product of two large float counts could overflow. Taking the
    // minimum before the cast keeps the reserved size within MAX_TILED_QUADS.
    const double columns = std::ceil(static_cast<double>(horizontalRepeat));
    const double rows = std::ceil(static_cast<double>(verticalRepeat));
    _quads.reserve(static_cast<size_t>(std::min(columns * rows, static_cast<double>(MAX_TILED_QUADS))));
    // Every column adds at least one tile, so the list fills before the loop runs long.
    for (int column = 0; column < columns && _quads.size() < MAX_TILED_QUADS; ++column) {
        const float x0 = tile.width * static_cast<float>(column);
        // The last column is cut, not squeezed: width 250 with tiles of 100 repeats 2.5 times, so
        // column 2 runs from 200 to 250 with fractionX 0.5.
        const float x1 = tile.width * std::min(static_cast<float>(column + 1), horizontalRepeat);
        const float fractionX = std::min(horizontalRepeat - static_cast<float>(column), 1.0f);
        for (int row = 0; row < rows && _quads.size() < MAX_TILED_QUADS; ++row) {
            const float y0 = tile.height * static_cast<float>(row);
            const float y1 = tile.height * std::min(static_cast<float>(row + 1), verticalRepeat);
            const float fractionY = std::min(verticalRepeat - static_cast<float>(row), 1.0f);
            V3F_C4B_T2F_Quad quad{};
            if (!rotated) {
                const float uEnd = uvs.uLeft + (uvs.uRight - uvs.uLeft) * fractionX;
                // Starts at the bottom edge, so a cut tile keeps its lower part.
                const float vEnd = uvs.vBottom + (uvs.vTop - uvs.vBottom) * fractionY;
                setCorner(quad.bl, x0, y0, Tex2F(uvs.uLeft, uvs.vBottom), color);
                setCorner(quad.br, x1, y0, Tex2F(uEnd, uvs.vBottom), color);
                setCorner(quad.tl, x0, y1, Tex2F(uvs.uLeft, vEnd), color);
                setCorner(quad.tr, x1, y1, Tex2F(uEnd, vEnd), color);
            } else {
                // In a rotated frame the horizontal cut shortens v and the vertical cut shortens
                // u.
                const float vEnd = uvs.vTop + (uvs.vBottom - uvs.vTop) * fractionX;
                const float uEnd = uvs.uLeft + (uvs.uRight - uvs.uLeft) * fractionY;
                setCorner(quad.bl, x0, y0, Tex2F(uvs.uLeft, uvs.vTop), color);
                setCorner(quad.br, x1, y0, Tex2F(uvs.uLeft, vEnd), color);
                setCorner(quad.tl, x0, y1, Tex2F(uEnd, uvs.vTop), color);
                setCorner(quad.tr, x1, y1, Tex2F(uEnd, vEnd), color);
            }
            _quads.push_back(quad);
        }
    }
}

// Drawing

void Scale9SpriteV2::regenerateVertices()
{
    _vertices.clear();
    _indices.clear();
    const int perRecord = _quadsAreTriangles ? 3 : 4;
    _vertices.reserve(_quads.size() * perRecord);
    _indices.reserve(_quads.size() * (_quadsAreTriangles ? 3 : 6));
    for (const V3F_C4B_T2F_Quad& quad : _quads) {
        // Indices have 16 bits, so base wraps once more than 65536 vertices are held; lists with
        // four corners must stay within 16384 quads.
        const auto base = static_cast<uint16_t>(_vertices.size());
        _vertices.push_back(quad.tl);
        _vertices.push_back(quad.bl);
        _vertices.push_back(quad.tr);
        // In this layout a record carries one triangle in tl, bl and tr, and br is ignored.
        if (_quadsAreTriangles) {
            _indices.insert(_indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
        } else {
            _vertices.push_back(quad.br);
            // Both triangles share the bl-tr diagonal and wind the same way. For the second quad
            // base is 4, giving 4, 5, 6 and 7, 6, 5.
            _indices.insert(_indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3),
                                             uint16_t(base + 2), uint16_t(base + 1)});
        }
    }
    _verticesDirty = false;
}

void Scale9SpriteV2::draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags)
{
    if (!_spriteFrame || !_spriteFrame->getTexture() || !renderer) {
        return;
    }
    qf::Director* director = _director ? _director : qf::Director::getInstance();
    // Visibility is settled before any rebuilding, so a sprite out of view costs no geometry work;
    // its dirty flags stay raised until it is drawn.
    if (director->isCullingEnabled()) {
        renderer->updateVisibility(transform, _contentSize, flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY),
                                   &_insideBounds, &_insideBoundsView);
        if (!_insideBounds) {
            return;
        }
    } else {
        // Otherwise a false left from when culling was on would persist.
        _insideBounds = true;
    }
    if (_quadsDirty) {
        rebuildQuads();
        // The flat lists are copies of the quads, so new quads make them stale.
        _verticesDirty = true;
    }
    if (_verticesDirty) {
        regenerateVertices();
    }
    // Reached with nothing to draw, for example, when a tiled sprite has an empty size.
    if (_vertices.empty() || _indices.empty()) {
        return;
    }
    qf::TrianglesCommand::Triangles triangles;
    // These are bare pointers into the member vectors: resizing either vector from here on would
    // leave them dangling.
    triangles.vertices = _vertices.data();
    triangles.indices = _indices.data();
    triangles.vertexCount = static_cast<int>(_vertices.size());
    triangles.indexCount = static_cast<int>(_indices.size());
    qf::TrianglesCommand& command = renderer->commandForVisit(_trianglesCommand);
    command.init(_globalZOrder, _spriteFrame->getTexture(), _glProgramState.get(), _blendFunc, triangles,
                 transform, 0);
    command.setOwner(this);
    renderer->addCommand(&command);
}

} // namespace editor
