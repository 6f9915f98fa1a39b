#pragma once

#include "core/math/Colors.h"
#include "renderer/CustomCommand.h"
#include "scene/Node.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace qf {
class GLProgram;
class VisitStorage;
} // namespace qf

namespace editor {

// Vector drawing with a canvas-like API: path commands build paths, fill() and stroke() turn the
// current batch of paths into anti-aliased triangles at once (with the style of that moment), and the
// triangles stay until clear(). Every frame the node queues one custom command that uploads changed
// buffers and issues one indexed draw call per draw record with its own coverage shader; a visit into
// a render texture draws copies of the triangles as they were then.
//
// Outside input is bounded: commands with coordinates or radii that are not finite numbers, and
// negative radii, are ignored; a path holds at most MAX_PATH_POINTS points; a render buffer never
// holds 65536 vertices, and a fill or stroke that cannot fit into one buffer is skipped (logged).
// The node owns its pools, buffers and GL objects. Main thread only.
class GraphicsNode : public qf::Node {
public:
    enum LineCap : int32_t { BUTT = 0, ROUND_CAP = 1, SQUARE = 2 };
    enum LineJoin : int32_t { BEVEL = 0, ROUND_JOIN = 1, MITER = 2 };

    // More points than this are dropped from a path (logged once per path).
    static constexpr int MAX_PATH_POINTS = 65535;

    struct PathPoint {
        float x = 0, y = 0;
        float dx = 0, dy = 0;
        float dmx = 0, dmy = 0;
        // CORNER, LEFT, BEVEL, INNER_BEVEL.
        uint8_t flags = 0;
        float len = 0;
    };
    static constexpr uint8_t CORNER = 1;
    static constexpr uint8_t LEFT = 2;
    static constexpr uint8_t BEVEL_POINT = 4;
    static constexpr uint8_t INNER_BEVEL = 8;

    struct Path {
        // Owned by the node's point pool, in drawing order.
        std::vector<PathPoint*> points;
        bool closed = false;
        bool convex = false;
        int32_t bevelCount = 0;
        // True: may be concave, filled by ear clipping; false: convex, filled by a fan.
        bool complex = true;
        // Points beyond MAX_PATH_POINTS were dropped (and logged).
        bool pointsDropped = false;
    };

    // One vertex of the coverage shader: position and (u, v) across a stroke.
    struct Vertex {
        float x, y, u, v;
    };

    // Vertex and index arrays with their GL buffers; grows by doubling.
    class RenderBuffer {
    public:
        RenderBuffer();
        ~RenderBuffer();
        RenderBuffer(const RenderBuffer&) = delete;
        RenderBuffer& operator=(const RenderBuffer&) = delete;

        // Room for n more vertices; false (nothing changes) when the total would reach 65536 or the
        // memory cannot be had.
        bool reserveVertices(int n);
        // Room for n more indices; false when the memory cannot be had.
        bool reserveIndices(int n);

        int vertexCapacity = 0;
        int vertexCount = 0;
        Vertex* vertices = nullptr;
        bool verticesDirty = false;
        int indexCapacity = 0;
        int indexCount = 0;
        uint16_t* indices = nullptr;
        bool indicesDirty = false;
        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
    };

    struct DrawRecord {
        qf::Color4F color;
        float strokeMult = 1;
        int32_t vertexCount = 0;
        int32_t vertexStart = 0;
        int32_t indexCount = 0;
        int32_t indexStart = 0;
        // Not owned.
        RenderBuffer* buffer = nullptr;
    };

    // Autoreleased; null when the node cannot be made.
    static GraphicsNode* create();

    GraphicsNode();
    ~GraphicsNode() override;

    void setLineWidth(float width) { _lineWidth = width; }
    float getLineWidth() const { return _lineWidth; }
    void setLineCap(uint32_t cap) { _lineCap = static_cast<int32_t>(cap); }
    uint32_t getLineCap() const { return static_cast<uint32_t>(_lineCap); }
    void setLineJoin(uint32_t join) { _lineJoin = static_cast<int32_t>(join); }
    uint32_t getLineJoin() const { return static_cast<uint32_t>(_lineJoin); }
    void setMiterLimit(float limit) { _miterLimit = limit; }
    float getMiterLimit() const { return _miterLimit; }
    void setStrokeColor(const qf::Color4F& color) { _strokeColor = color; }
    const qf::Color4F& getStrokeColor() const { return _strokeColor; }
    void setFillColor(const qf::Color4F& color) { _fillColor = color; }
    const qf::Color4F& getFillColor() const { return _fillColor; }
    // Pixels per unit: divides the fringe and the tolerances. A ratio that is not a positive finite
    // number is ignored (logged).
    void setDeviceRatio(float ratio);
    float getDeviceRatio() const { return _deviceRatio; }

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadraticCurveTo(float cx, float cy, float x, float y);
    // Angles in radians, counter-clockwise from +x.
    void arc(float cx, float cy, float r, float startAngle, float endAngle, bool counterclockwise);
    void arcTo(float x1, float y1, float x2, float y2, float r);
    void rect(float x, float y, float w, float h);
    void roundRect(float x, float y, float w, float h, float r);
    void ellipse(float cx, float cy, float rx, float ry);
    void circle(float cx, float cy, float r);
    void close();
    void beginPath();
    void fill();
    void fillRect(float x, float y, float w, float h);
    void stroke();
    // Forgets all geometry; clean also frees the pools and buffers (otherwise they are reused).
    void clear(bool clean = false);

    void draw(qf::Renderer* renderer, const qf::Mat4& transform, uint32_t flags) override;
    void onDraw(const qf::Mat4& transform, uint32_t flags);

    // What fill and stroke made, for inspection.
    int getDrawRecordCount() const { return _drawRecordCount; }
    const DrawRecord& getDrawRecord(int index) const { return *_drawRecords[index]; }
    int getPathCount() const { return _pathCount; }
    const Path& getPath(int index) const { return *_paths[index]; }
    const std::vector<RenderBuffer*>& getRenderBuffers() const { return _renderBuffers; }

private:
    // Path building (GraphicsNode.cpp).
    void beginSubPath();
    void appendPoint(float x, float y, uint8_t flags);
    void flattenCubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int level,
                      uint8_t type);
    static float pointSegmentDistanceSq(float x, float y, float px, float py, float qx, float qy);

    // Tessellation (GraphicsNodeTessellation.cpp).
    // Drops a current path of fewer than 2 points, closes paths that end where they began and sets
    // each point's direction; orientClockwise turns counter-clockwise outlines round.
    void prepareSegments(bool orientClockwise);
    void computeJoins(float w, int lineJoin, float miterLimit);
    void tessellateStroke(float w, int lineCap, int lineJoin, float miterLimit);
    void tessellateFill(float w, int lineJoin, float miterLimit);
    // Reserves vertexBudget vertices and the indices of the batch's triangles in the current buffer
    // or the next one; false for an empty batch and (logged) when no buffer can hold them.
    bool reserveGeometry(int64_t vertexBudget);
    void emitStrokeJoins(const Path& path, float w, int lineJoin, int ncap, size_t first, size_t last);
    // Repeats the positions of the strip's first two vertices, closing it round.
    void closeStrip(int start, float leftU, float rightU);
    void stripToTriangles(int start);
    void fanToTriangles(int start);
    Vertex* emit(float x, float y, float u, float v);
    void emitBevelJoin(const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru);
    void emitRoundJoin(const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu, float ru, int ncap);
    void emitButtCapStart(const PathPoint& p, float dx, float dy, float w, float offset, float aa);
    void emitButtCapEnd(const PathPoint& p, float dx, float dy, float w, float offset, float aa);
    void emitRoundCapStart(const PathPoint& p, float dx, float dy, float w, int ncap);
    void emitRoundCapEnd(const PathPoint& p, float dx, float dy, float w, int ncap);
    void finishGeometry();

    // Buffers and records (GraphicsNodeBuffers.cpp).
    void nextRenderBuffer();
    void pushDrawRecord(const qf::Color4F& color, float strokeMult, int vertexStart, int vertexCount,
                        int indexStart, int indexCount);

    // A visit's drawing kept for a render texture: each record with its colour and copies of the
    // arrays it draws from.
    struct KeptRecord {
        qf::Color4F color;
        float strokeMult;
        int32_t vertexCount;
        int32_t indexCount;
        const Vertex* vertices;
        const uint16_t* indices;
    };
    struct KeptDrawing {
        qf::Mat4 transform;
        const KeptRecord* records;
        int count;
    };
    // Null when memory runs out.
    const KeptDrawing* keepDrawing(qf::VisitStorage& storage, const qf::Mat4& transform) const;
    void drawKept(const KeptDrawing& kept) const;
    struct Locations {
        GLint color = -1;
        GLint strokeMult = -1;
    };
    // The program in use for the transform with the blend set, and its uniforms; null without one.
    qf::GLProgram* beginDrawing(const qf::Mat4& transform, Locations* locations) const;
    void drawTriangles(qf::GLProgram* program, const Locations& locations, const qf::Color4F& color,
                       float strokeMult, int vertexCount, int indexCount, const void* indices) const;

    qf::CustomCommand _customCommand;
    bool _newBatchOnMove = false;
    float _deviceRatio = 1;
    float _lineWidth = 1;
    float _miterLimit = 10;
    int32_t _lineCap = BUTT;
    int32_t _lineJoin = MITER;
    qf::Color4F _strokeColor{0, 0, 0, 1};
    qf::Color4F _fillColor{1, 1, 1, 1};
    float _fringeWidth = 1;
    float _tessellationTolerance = 0.25f;
    float _distanceTolerance = 0.01f;
    float _currentX = 0;
    float _currentY = 0;
    int32_t _pointCount = 0;
    std::vector<PathPoint*> _points;
    int32_t _drawRecordCount = 0;
    std::vector<DrawRecord*> _drawRecords;
    int32_t _pathCount = 0;
    int32_t _pathOffset = 0;
    std::vector<Path*> _paths;
    std::vector<RenderBuffer*> _renderBuffers;
    RenderBuffer* _currentBuffer = nullptr;
    Path* _currentPath = nullptr;
};

} // namespace editor
