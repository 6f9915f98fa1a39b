// The sliced mesh of a Scale9Sprite: a grid of n × n vertices (4 for SLICED, 2 for SIMPLE) built from
// n texture-coordinate pairs and n position pairs, handed to the scale sprite's polygon information
// (which keeps a copy) and drawn with the node's one triangles command.

#include "ui/Scale9Sprite.h"

#include "core/base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/sprites/PolygonInfo.h"
#include "scene/sprites/Sprite.h"

#include <algorithm>

namespace qf {
namespace ui {

namespace {

// numerator / denominator, 0 where the denominator is 0 (a zero-sized frame, centre or band): the
// affected part collapses instead of filling the mesh with NaN.
float ratio(float numerator, float denominator)
{
    return denominator != 0.0f ? numerator / denominator : 0.0f;
}

// The part of [start, start + length] inside [0, extent]; a third of the extent in the middle when
// nothing of it is.
void fitBand(float extent, float* start, float* length)
{
    // With an extent of 90, a band from 80 of length 30 is cut to 80 and 10. A band from 100 has
    // no overlap (low 100, high 90) and becomes 30 and 30. An overlap of zero length also takes
    // the thirds, so the band stays positive for a positive extent.
    const float low = std::max(*start, 0.0f);
    const float high = std::min(*start + *length, extent);
    if (high > low) {
        *start = low;
        *length = high - low;
    } else {
        *start = extent / 3.0f;
        *length = extent / 3.0f;
    }
}

// Two triangles per cell: (top-left, bottom-left, top-right) and (bottom-right, top-right, bottom-left).
constexpr uint16_t kCellPattern[6] = {4, 0, 5, 1, 5, 0};
// The same winding for a 2 × 2 grid, whose vertices run bottom-left, bottom-right, top-left,
// top-right.
constexpr uint16_t kSimpleIndices[6] = {0, 1, 2, 3, 2, 1};

} // namespace

// Works in pixels: points are multiplied by the content scale factor here, computeTexCoords
// divides by the texture's pixel size, and computeVertices divides by the factor again to place
// the vertices in points.
void Scale9Sprite::rebuildMesh()
{
    if (!_scale9Enabled || !_scaleSprite || !_scaleSprite->getTexture()) {
        return;
    }
    if (isSimple()) {
        resetInsets();
    }
    const float f = _director->getContentScaleFactor();
    Rect caps(_capInsets.origin.x * f, _capInsets.origin.y * f, _capInsets.size.width * f,
              _capInsets.size.height * f);
    const Rect frame(_spriteRect.origin.x * f, _spriteRect.origin.y * f, _spriteRect.size.width * f,
                     _spriteRect.size.height * f);
    Size original(_originalSize.width * f, _originalSize.height * f);
    const Vec2 offset(_offset.x * f, _offset.y * f);

    // The margins are the empty border trimmed from the original picture around the stored frame.
    // For an original width of 100, a frame of 80 and an offset of 5, left is 5 + 10 = 15 and
    // right is 20 - 15 = 5. They are taken before the nine-patch reduction below, because the
    // frame size is not reduced here and each margin would otherwise come out one pixel short.
    Margins margins;
    margins.left = offset.x + (original.width - frame.size.width) / 2.0f;
    margins.bottom = offset.y + (original.height - frame.size.height) / 2.0f;
    margins.right = (original.width - frame.size.width) - margins.left;
    margins.top = (original.height - frame.size.height) - margins.bottom;

    if (_isPatch9) {
        original = Size(original.width - 2.0f, original.height - 2.0f);
    }
    // The zero rectangle stands for thirds: an original width of 90 gives bands of 30, 30 and 30.
    if (caps.equals(Rect::ZERO)) {
        caps = Rect(original.width / 3.0f, original.height / 3.0f, original.width / 3.0f, original.height / 3.0f);
    } else if (!capInsetsFit(caps, original)) {
        // Insets the picture does not hold (a nine-patch's explicit insets over its border) are cut
        // to it: beyond it the bands turn negative and the node would draw at some other size.
        fitBand(original.width, &caps.origin.x, &caps.size.width);
        fitBand(original.height, &caps.origin.y, &caps.size.height);
    }
    const Pairs texCoords = computeTexCoords(_scaleSprite->getTexture(), caps, original, margins);
    const Pairs positions = computeVertices(caps, original, margins);
    const TrianglesCommand::Triangles triangles = buildTriangles(texCoords, positions);

    // The sprite's record with the new mesh (its old mesh is not copied only to be dropped).
    const PolygonInfo& current = _scaleSprite->getPolygonInfo();
    PolygonInfo info;
    info.rect = current.rect;
    info.filename = current.filename;
    info.setTriangles(triangles);
    // draw() takes its triangles from the sprite's polygon information, not from _meshVertices, so
    // a new mesh shows only once it has been stored here.
    _scaleSprite->setPolygonInfo(info);
}

// Cap insets are measured on the untrimmed picture, so the margins are subtracted to get bands
// within the frame as it lies in the texture. The pairs run from the picture's bottom-left to its
// top-right, matching computeVertices index for index.
Scale9Sprite::Pairs Scale9Sprite::computeTexCoords(Texture2D* texture, const Rect& K, const Size& S,
                                                   const Margins& m) const
{
    const float W = static_cast<float>(texture->getPixelsWide());
    const float H = static_cast<float>(texture->getPixelsHigh());
    float left, centreWidth, right, top, centreHeight, bottom;
    if (!_spriteFrameRotated) {
        left = K.origin.x - m.left;
        centreWidth = K.size.width;
        right = S.width - (K.origin.x + K.size.width) - m.right;
        top = K.origin.y - m.top;
        centreHeight = K.size.height;
        bottom = S.height - (K.origin.y + K.size.height) - m.bottom;
    } else {
        // A rotated frame lies turned a quarter clockwise in the texture: the picture's bottom
        // band is at the texture's left, its top band at the right, its left band at the top and
        // its right band at the bottom.
        left = S.height - K.size.height - K.origin.y - m.bottom;
        centreWidth = K.size.height;
        right = K.origin.y - m.top;
        top = K.origin.x - m.left;
        centreHeight = K.size.width;
        bottom = S.width - (K.origin.x + K.size.width) - m.right;
    }
    // A negative band means the cap line falls inside the trimmed margin, where the texture has no
    // pixels. The centre gives up the overhang: a cap of 10 with a margin of 15 makes left -5, and
    // a centre of 40 becomes 35. The band itself is then taken as 0, so s[1] equals s[0].
    if (left < 0.0f) {
        centreWidth += left;
    }
    if (top < 0.0f) {
        centreHeight += top;
    }
    if (right < 0.0f) {
        centreWidth += right;
    }
    if (bottom < 0.0f) {
        centreHeight += bottom;
    }
    const float frameX = _spriteRect.origin.x * _director->getContentScaleFactor();
    const float frameY = _spriteRect.origin.y * _director->getContentScaleFactor();
    Rect R(frameX, frameY, _spriteRect.size.width * _director->getContentScaleFactor(),
           _spriteRect.size.height * _director->getContentScaleFactor());
    if (_isPatch9) {
        // The size loses the same 2 pixels that rebuildMesh takes from the original, so bands and
        // centre still add up to the rectangle sampled here.
        R = Rect(R.origin.x + 1.3f, R.origin.y + 1.3f, R.size.width - 2.0f, R.size.height - 2.0f);
    }
    const float L = std::max(left, 0.0f);
    const float U = std::max(top, 0.0f);
    float s[4], t[4];
    s[0] = ratio(R.origin.x, W);
    s[1] = ratio(L + R.origin.x, W);
    s[2] = ratio(L + centreWidth + R.origin.x, W);
    // Texture t grows downwards while vertex rows start at the bottom, so t[0] is the frame's
    // lower edge when it is not rotated. When it is, t runs along the picture's width from left to
    // right, and the rectangle's width and height swap axes because _spriteRect keeps the upright
    // size.
    if (!_spriteFrameRotated) {
        s[3] = ratio(R.origin.x + R.size.width, W);
        t[0] = ratio(R.origin.y + R.size.height, H);
        t[1] = ratio(U + centreHeight + R.origin.y, H);
        t[2] = ratio(U + R.origin.y, H);
        t[3] = ratio(R.origin.y, H);
    } else {
        s[3] = ratio(R.origin.x + R.size.height, W);
        t[0] = ratio(R.origin.y, H);
        t[1] = ratio(U + R.origin.y, H);
        t[2] = ratio(U + centreHeight + R.origin.y, H);
        t[3] = ratio(R.origin.y + R.size.width, H);
    }
    if (isSimple()) {
        return {{Vec2(s[0], t[0]), Vec2(s[3], t[3])}, 2};
    }
    return {{Vec2(s[0], t[0]), Vec2(s[1], t[1]), Vec2(s[2], t[2]), Vec2(s[3], t[3])}, 4};
}

// Gives positions in points for the preferred size: the outer bands keep their size, the centre
// takes what is left, and the trimmed margins stay empty.
Scale9Sprite::Pairs Scale9Sprite::computeVertices(const Rect& K, const Size& S, const Margins& m) const
{
    const float f = _director->getContentScaleFactor();
    const Size& P = _preferredSize;
    const float ml = m.left / f;
    const float mb = m.bottom / f;
    const float mr = m.right / f;
    const float mt = m.top / f;
    if (isSimple()) {
        // The margins stretch with the picture. An original width of 100 with margins 15 and 5,
        // shown at 200, spans x from 30 to 190, which is twice the frame's 80.
        const float sx = ratio(P.width, S.width / f);
        const float sy = ratio(P.height, S.height / f);
        return {{Vec2(ml * sx, mb * sy), Vec2(P.width - mr * sx, P.height - mt * sy)}, 2};
    }
    const float capLeft = K.origin.x / f;
    const float capRight = (S.width - K.origin.x - K.size.width) / f;
    const float capTop = K.origin.y / f;
    const float capBottom = (S.height - K.origin.y - K.size.height) / f;
    float left = capLeft - ml;
    float right = capRight - mr;
    float top = capTop - mt;
    float bottom = capBottom - mb;
    float centreWidth = P.width - capLeft - capRight;
    float centreHeight = P.height - capTop - capBottom;
    // The centre's stretch factor: caps of 30, 40 and 30 shown at a width of 200 leave a centre of
    // 140, a factor of 3.5.
    const float sx = ratio(centreWidth, K.size.width / f);
    const float sy = ratio(centreHeight, K.size.height / f);
    float x0 = ml;
    float y0 = mb;
    // Here the margin reaches past the cap into the centre, so that part of it stretches too. With
    // a cap of 10, a margin of 15 and a factor of 3, left is -5, x0 becomes 15 + 5 × 2 = 25 and
    // the centre loses 15. Only left and bottom move the start, since positions are summed from
    // there; at the right and top a shorter centre is enough.
    if (left < 0.0f) {
        centreWidth += left * sx;
        x0 -= left * (sx - 1.0f);
        left = 0.0f;
    }
    if (top < 0.0f) {
        centreHeight += top * sy;
        top = 0.0f;
    }
    if (right < 0.0f) {
        centreWidth += right * sx;
        right = 0.0f;
    }
    if (bottom < 0.0f) {
        centreHeight += bottom * sy;
        y0 -= bottom * (sy - 1.0f);
        bottom = 0.0f;
    }
    float x1, x2, x3, y1, y2, y3;
    // The preferred width is too small for both side bands, so the centre collapses and the bands
    // shrink in proportion. Without margins, bands of 30 and 50 in a width of 40 give a factor of
    // 0.5 and x values of 0, 15, 15 and 40.
    if (centreWidth < 0.0f) {
        const float k = ratio(P.width, left + right);
        x1 = x0 + left * k;
        x2 = x1;
        x3 = x1 + right * k;
    } else {
        x1 = x0 + left;
        x2 = x1 + centreWidth;
        x3 = x2 + right;
    }
    if (centreHeight < 0.0f) {
        const float k = ratio(P.height, top + bottom);
        y1 = y0 + bottom * k;
        y2 = y1;
        y3 = y1 + top * k;
    } else {
        y1 = y0 + bottom;
        y2 = y1 + centreHeight;
        y3 = y2 + top;
    }
    return {{Vec2(x0, y0), Vec2(x1, y1), Vec2(x2, y2), Vec2(x3, y3)}, 4};
}

// Returns raw pointers into the member vectors, which the next build overwrites or reallocates, so
// the result must be copied before then. SLICED gives 16 vertices and 54 indices, SIMPLE 4 and 6.
TrianglesCommand::Triangles Scale9Sprite::buildTriangles(const Pairs& texCoords, const Pairs& positions)
{
    const size_t n = texCoords.count;
    _meshVertices.assign(n * n, V3F_C4B_T2F());
    _meshIndices.assign(6 * (n - 1) * (n - 1), 0);

    Color4B color(_scaleSprite->getDisplayedColor(), _scaleSprite->getDisplayedOpacity());
    // Colour is multiplied by opacity when the sprite asks for it, rounding down: red 200 at
    // opacity 128 becomes 100.
    if (_scaleSprite->isOpacityModifyRGB()) {
        const float alpha = color.a / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    for (size_t j = 0; j < n; ++j) {
        for (size_t i = 0; i < n; ++i) {
            V3F_C4B_T2F& vertex = _meshVertices[j * n + i];
            vertex.position = Vec3(positions.values[i].x, positions.values[j].y, 0.0f);
            vertex.color = color;
            // In a rotated frame the texture's horizontal axis follows the picture's height, so
            // the row picks s and the column picks t.
            vertex.texCoords = _spriteFrameRotated ? Tex2F(texCoords.values[j].x, texCoords.values[i].y)
                                                   : Tex2F(texCoords.values[i].x, texCoords.values[j].y);
        }
    }
    if (n == 4) {
        for (uint16_t j = 0; j < 3; ++j) {
            for (uint16_t i = 0; i < 3; ++i) {
                for (int k = 0; k < 6; ++k) {
                    // The cell in row 1, column 2 starts at index 30 and adds 6 to the pattern, so
                    // its first triangle is 10, 6, 11.
                    _meshIndices[6 * (3 * j + i) + k] = static_cast<uint16_t>(kCellPattern[k] + 4 * j + i);
                }
            }
        }
    } else {
        std::copy(std::begin(kSimpleIndices), std::end(kSimpleIndices), _meshIndices.begin());
    }
    TrianglesCommand::Triangles triangles;
    triangles.vertices = _meshVertices.data();
    triangles.indices = _meshIndices.data();
    triangles.vertexCount = static_cast<int>(_meshVertices.size());
    triangles.indexCount = static_cast<int>(_meshIndices.size());
    return triangles;
}

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Returning before the rebuild keeps the dirty flag set, so a hidden node's mesh is built when
    // it is next visited while visible.
    if (!_visible) {
        return;
    }
    if (_scale9Enabled && _sliceSpriteDirty) {
        rebuildMesh();
        _sliceSpriteDirty = false;
    }
    beginVisit(renderer);
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(Director::MatrixStackKind::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackKind::MODELVIEW, _modelViewTransform);
    // Both loops below share one index and rely on this order: the first stops at the first child
    // whose local z is not negative, and the second carries on from there.
    sortAllChildren();
    size_t index = 0;
    for (; index < _children.size(); ++index) {
        Node* child = _children.at(index);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    // The scale sprite is not among the children, so with slicing off it has to be visited by
    // hand, before or after the node's own place according to its local z. draw() puts out nothing
    // in that case, so the frame is not drawn twice.
    const bool spriteVisited = !_scale9Enabled && _scaleSprite;
    if (spriteVisited && _scaleSprite->getLocalZOrder() < 0) {
        _scaleSprite->visit(renderer, _modelViewTransform, flags);
    }
    draw(renderer, _modelViewTransform, flags);
    if (spriteVisited && _scaleSprite->getLocalZOrder() >= 0) {
        _scaleSprite->visit(renderer, _modelViewTransform, flags);
    }
    for (; index < _children.size(); ++index) {
        _children.at(index)->visit(renderer, _modelViewTransform, flags);
    }
    _director->popMatrix(Director::MatrixStackKind::MODELVIEW);
    endVisit(renderer);
}

void Scale9Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_scaleSprite || !_scale9Enabled) {
        return;
    }
    // Visibility is tested on the content size, not on the mesh. The result is kept between draws,
    // and only the transform and culling bits are passed on to the test, while the command gets
    // the full flags.
    if (_director->isCullingEnabled()) {
        renderer->updateVisibility(transform, _contentSize, flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CULLING_DIRTY),
                                   &_insideBounds, &_insideBoundsView);
    } else {
        // Without this, a node last found outside the view would stay hidden after culling is
        // switched off.
        _insideBounds = true;
    }
    if (!_insideBounds) {
        return;
    }
    const TrianglesCommand::Triangles& triangles = _scaleSprite->getPolygonInfo().triangles;
    TrianglesCommand& command = renderer->commandForVisit(_trianglesCommand);
    command.init(_scaleSprite->getGlobalZOrder(), _scaleSprite->getTexture(), _scaleSprite->getGLProgramState(),
                 _scaleSprite->getBlendFunc(), triangles, transform, flags);
    command.setOwner(this);
    renderer->addCommand(&command);
}

} // namespace ui
} // namespace qf
