#pragma once

#include "core/base/RefPtr.h"
#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Vec2.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexTypes.h"
#include "scene/Node.h"
#include "scene/sprites/SpriteFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qf {
class Texture2D;
}

namespace editor {

// Draws one sprite frame over the content size: stretched (simple), nine-sliced with fixed borders
// (sliced), repeated at its own size (tiled) or as a horizontal, vertical or radial part (filled), in
// the normal, gray or distortion program. Geometry is rebuilt only when a setter changed it, and drawn
// by one triangles command so that equal neighbours batch. Insets, content sizes and fill fractions
// out of range are clamped when the geometry is built (the getters return what was set). Holds one
// reference to its sprite frame. Main thread only.
class Scale9SpriteV2 : public qf::Node {
public:
    enum RenderingType : int32_t { SIMPLE = 0, SLICED = 1, TILED = 2, FILLED = 3 };
    enum State : int32_t { NORMAL = 0, GRAY = 1, DISTORTION = 2 };
    enum FillType : int32_t { HORIZONTAL = 0, VERTICAL = 1, RADIAL = 2 };

    // A tiled sprite draws at most this many tiles: 65536 vertices.
    static constexpr int MAX_TILED_QUADS = 16384;

    Scale9SpriteV2();
    ~Scale9SpriteV2() override;

    // False (nothing changes) for null, an unknown frame name or an image that does not load. A frame
    // set while the content size is zero gives the node the frame's size.
    bool setSpriteFrame(qf::SpriteFrame* spriteFrame);
    bool setSpriteFrame(const std::string& frameName);
    bool setTexture(qf::Texture2D* texture);
    bool setTexture(const std::string& imagePath);
    qf::SpriteFrame* getSpriteFrame() const { return _spriteFrame; }

    void setBlendFunc(const qf::BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    void setBlendFunc(GLenum source, GLenum destination) { _blendFunc = {source, destination}; }
    const qf::BlendFunc& getBlendFunc() const { return _blendFunc; }

    void setContentSize(const qf::Size& contentSize) override;
    void enableTrimmedContentSize(bool trimmed);
    bool isTrimmedContentSizeEnabled() const { return _trimmedContentSize; }
    void setRenderingType(int renderingType);
    int getRenderingType() const { return _renderingType; }

    void setInsetLeft(float inset);
    void setInsetRight(float inset);
    void setInsetTop(float inset);
    void setInsetBottom(float inset);
    float getInsetLeft() const { return _insetLeft; }
    float getInsetRight() const { return _insetRight; }
    float getInsetTop() const { return _insetTop; }
    float getInsetBottom() const { return _insetBottom; }

    void setFillType(int fillType);
    int getFillType() const { return _fillType; }
    // A fraction of the content size.
    void setFillCenter(const qf::Vec2& center);
    void setFillCenter(float x, float y) { setFillCenter(qf::Vec2(x, y)); }
    const qf::Vec2& getFillCenter() const { return _fillCenter; }
    void setFillStart(float start);
    float getFillStart() const { return _fillStart; }
    void setFillRange(float range);
    float getFillRange() const { return _fillRange; }

    // Installs the state's program state (also when unchanged); unknown states draw as normal.
    void setState(int state);
    int getState() const { return _state; }
    // Uniforms of the distortion program, shared by every sprite in that state.
    void setDistortionOffset(const qf::Vec2& offset);
    void setDistortionTiling(const qf::Vec2& tiling);

    void updateColor() override;
    void draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags) override;

    // The geometry of the last rebuild; each record holds one triangle (top-left, bottom-left and
    // top-right slots) when quadsAreTriangles().
    const std::vector<qf::V3F_C4B_T2F_Quad>& getQuads() const { return _quads; }
    bool quadsAreTriangles() const { return _quadsAreTriangles; }
    bool isQuadsDirty() const { return _quadsDirty; }
    bool isVerticesDirty() const { return _verticesDirty; }
    const std::vector<qf::V3F_C4B_T2F>& getVertices() const { return _vertices; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }

    // Builds the geometry now (draw does it when needed).
    void rebuildQuads();

private:
    // Texture coordinates of the frame's corners and the box the geometry covers.
    struct FrameUVs {
        qf::Tex2F bottomLeft, bottomRight, topLeft, topRight;
        float uLeft, uRight, vTop, vBottom;
    };

    void setInset(float& field, float inset);
    FrameUVs computeFrameUVs() const;
    // The content size with negative or non-finite sides taken as 0.
    qf::Size geometrySize() const;
    void generateSimpleQuads(const qf::Color4B& color);
    void computeSimpleVertices(qf::V3F_C4B_T2F_Quad& quad) const;
    void generateSlicedQuads(const qf::Color4B& color);
    void computeSlicedVertices(float x[4], float y[4]) const;
    void computeSlicedUVs(float u[4], float v[4]) const;
    void generateTiledQuads(const qf::Color4B& color);
    // Filled type: the fill generators (Scale9SpriteV2Fill.cpp).
    void generateFillQuads(const qf::Color4B& color);
    void generateBarFill(const qf::Color4B& color, float start, float range);
    void generateRadialFill(const qf::Color4B& color, float start, float range);
    void intersectEdges(float angle, const qf::Vec2& center, qf::Vec2 points[4]) const;
    qf::V3F_C4B_T2F_Quad makeFillTriangle(const qf::Vec2& center, const qf::Vec2& second, const qf::Vec2& third,
                                           const qf::Color4B& color) const;
    qf::Tex2F interpolateFullQuadUV(const qf::Vec2& point) const;
    void regenerateVertices();

    qf::RefPtr<qf::SpriteFrame> _spriteFrame;
    float _insetLeft = 0;
    float _insetRight = 0;
    float _insetTop = 0;
    float _insetBottom = 0;
    qf::BlendFunc _blendFunc = qf::BlendFunc::ALPHA_NON_PREMULTIPLIED;
    int32_t _renderingType = SIMPLE;
    int32_t _state = NORMAL;
    std::vector<qf::V3F_C4B_T2F_Quad> _quads;
    bool _quadsDirty = true;
    qf::V3F_C4B_T2F_Quad _fullQuad{};
    bool _quadsAreTriangles = false;
    bool _trimmedContentSize = true;
    int32_t _fillType = HORIZONTAL;
    qf::Vec2 _fillCenter;
    float _fillStart = 0;
    float _fillRange = 0;
    bool _verticesDirty = true;
    std::vector<qf::V3F_C4B_T2F> _vertices;
    std::vector<uint16_t> _indices;
    qf::TrianglesCommand _trianglesCommand;
    qf::Vec2 _distortionOffset;
    qf::Vec2 _distortionTiling{1, 1};
    bool _insideBounds = true;
    // The key of the view _insideBounds was found in (Renderer::updateVisibility).
    uint64_t _insideBoundsView = 0;
};

} // namespace editor
