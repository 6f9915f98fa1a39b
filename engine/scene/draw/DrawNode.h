#pragma once

#include "core/math/BlendFunc.h"
#include "core/math/Colors.h"
#include "core/math/Mat4.h"
#include "core/math/Vec2.h"
#include "renderer/CustomCommand.h"
#include "renderer/VertexTypes.h"
#include "scene/Node.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>

namespace qf {

class PointArray;

// Draws vector primitives appended one by one (points, lines, polylines, circles, Bézier curves,
// rectangles, polygons with borders, dots, thick segments, triangles); they stay until clear. Keeps one
// vertex buffer per GL primitive kind (triangles, points, lines), uploads a buffer only when it changed
// and queues at most three commands per frame: triangles, then points, then lines. Colours are
// straight alpha. A primitive whose vertices cannot be stored is logged and dropped. Main thread only.
class DrawNode : public Node {
public:
    static constexpr int DEFAULT_LINE_WIDTH = 2;

    // Autoreleased; null when allocation fails.
    static DrawNode* create(int defaultLineWidth = DEFAULT_LINE_WIDTH);

    explicit DrawNode(int lineWidth = DEFAULT_LINE_WIDTH);
    ~DrawNode() override;

    bool init() override;

    // Points of pointSize pixels (1 without a size).
    void drawPoint(const Vec2& position, float pointSize, const Color4F& color);
    void drawPoints(const Vec2* positions, unsigned int numberOfPoints, const Color4F& color);
    void drawPoints(const Vec2* positions, unsigned int numberOfPoints, float pointSize, const Color4F& color);
    // Lines of the node's line width.
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned int numberOfPoints, bool closePolygon, const Color4F& color);
    // Closed polylines through segments + 1 points from angle (radians), scaled per axis.
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    // Open polylines of segments + 1 points.
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                        const Color4F& color);
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                         unsigned int segments, const Color4F& color);
    // Open polylines of segments + 1 points through the control points; an empty or null array
    // draws nothing. Catmull-Rom is the cardinal spline of tension 0.5.
    void drawCardinalSpline(PointArray* config, float tension, unsigned int segments, const Color4F& color);
    void drawCatmullRom(PointArray* points, unsigned int segments, const Color4F& color);

    // Filled shapes.
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    // A band of width 2 × radius with round ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // A fan (right for convex polygons) and, with a positive border width and a visible border colour, a
    // border centred on the edges, 2 × borderWidth wide. Fewer than 2 points draw nothing.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidPoly(const Vec2* points, unsigned int numberOfPoints, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);

    // Forgets every primitive (the storage stays) and restores the default line width.
    void clear();

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    // Applies to every line of the node when it is drawn.
    void setLineWidth(int lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return static_cast<float>(_lineWidth); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    virtual void onDraw(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLLine(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLPoint(const Mat4& transform, uint32_t flags);

    // Vertices stored per primitive kind.
    int getTriangleVertexCount() const { return _triangles.count; }
    int getPointVertexCount() const { return _points.count; }
    int getLineVertexCount() const { return _lines.count; }

private:
    // An open polyline through pointAt(t) for t = i / segments (i below segments), then destination.
    void drawCurve(unsigned int segments, const Vec2& destination, const Color4F& color,
                   const std::function<Vec2(float t)>& pointAt);

    // The vertices of one GL primitive kind, on the processor and in a GL buffer.
    struct VertexBuffer {
        GLuint vao = 0;
        GLuint vbo = 0;
        int capacity = 0;
        int count = 0;
        V2F_C4B_T2F* vertices = nullptr;
        // Changed since the last upload.
        bool dirty = true;
        CustomCommand command;
    };

    // What one command draws: a buffer's vertices and the node's settings, as they are at the render
    // or as a visit kept them.
    struct Look {
        GLenum mode;
        const V2F_C4B_T2F* vertices;
        int count;
        uint8_t opacity;
        BlendFunc blendFunc;
        int lineWidth;
        Mat4 transform;
    };

    // Room for amount more vertices; false (logged) when it cannot be made.
    static bool grow(VertexBuffer& buffer, int amount);
    // The next amount vertices of the buffer, counted as drawn; null when they cannot be stored.
    // The first primitive given to a node that is not initialised logs its notice.
    V2F_C4B_T2F* append(VertexBuffer& buffer, int amount);
    static void setupBuffer(VertexBuffer& buffer);
    Look lookOf(const VertexBuffer& buffer, GLenum mode, const Mat4& transform) const;
    // Sets the program, its uniforms and the blend up for the look, draws it from the node's buffer
    // (given) or from the vertices it kept, and counts the draw.
    void drawPrimitives(const Look& look, VertexBuffer* buffer);
    // Uploads when dirty, binds, draws all vertices as mode and unbinds.
    void drawBuffer(VertexBuffer& buffer, GLenum mode);
    void drawKept(const Look& look);
    // The buffer through its virtual drawing method, with its command's transform and flags.
    void drawOwn(VertexBuffer& buffer);
    void queue(VertexBuffer& buffer, GLenum mode, Renderer* renderer, const Mat4& transform, uint32_t flags);

    VertexBuffer _triangles;
    VertexBuffer _points;
    VertexBuffer _lines;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    int _lineWidth;
    int _defaultLineWidth;
};

} // namespace qf
