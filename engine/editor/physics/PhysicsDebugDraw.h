#pragma once

#include "editor-support/box2d/Draw.h"

namespace qf {
class Node;
}

namespace editor {

class GraphicsNode;

// Draws a Box2D world for debugging into one retained vector-drawing node: shapes become paths of
// the drawer in its local pixels (metres × PixelsPerMeter), coloured as Box2D asks with alpha 0.5.
// ClearDraw (run by World::DrawDebugData before each frame) empties the drawer but keeps its pools.
// The debug draw holds one reference to the drawer; it never detaches it from its parent. When the
// drawer cannot be made, every operation does nothing. Main thread only.
class PhysicsDebugDraw : public qf::box2d::Draw {
public:
    PhysicsDebugDraw();
    ~PhysicsDebugDraw() override;
    PhysicsDebugDraw(const PhysicsDebugDraw&) = delete;
    PhysicsDebugDraw& operator=(const PhysicsDebugDraw&) = delete;

    GraphicsNode* getDrawer() const { return _drawer; }
    // Moves the drawer from its parent, if any, to node.
    void AddDrawerToNode(qf::Node* node);

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    // A filled circle of size pixels across at the point (the size is in pixels, as in Box2D's testbed).
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
    void ClearDraw() override;

private:
    void tracePolygon(const b2Vec2* vertices, int32 vertexCount);

    GraphicsNode* _drawer = nullptr;
};

} // namespace editor
