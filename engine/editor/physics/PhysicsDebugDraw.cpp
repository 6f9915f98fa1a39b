/*
 * Turns Box2D's debug-draw calls into paths on one vector-drawing node. The shape methods set a
 * colour, trace the shape in pixels and then stroke its outline or fill it, and the drawing builds
 * up in the node until ClearDraw. AddDrawerToNode is what puts that node into a scene.
 */
#include "PhysicsDebugDraw.h"

#include "PixelsPerMeter.h"

#include "editor/GraphicsNode.h"

namespace editor {
namespace {

qf::Color4F drawerColor(const b2Color& color)
{
    // The alpha Box2D passes is ignored, so shapes that overlap show through one another whatever
    // it asks for.
    return qf::Color4F(color.r, color.g, color.b, 0.5f);
}

} // namespace

PhysicsDebugDraw::PhysicsDebugDraw() : _drawer(GraphicsNode::create())
{
    if (_drawer) {
        _drawer->retain();
    }
}

PhysicsDebugDraw::~PhysicsDebugDraw()
{
    if (_drawer) {
        _drawer->release();
    }
}

void PhysicsDebugDraw::AddDrawerToNode(qf::Node* node)
{
    if (!_drawer || !node) {
        return;
    }
    // The drawer has to leave its old parent before it joins another; the reference taken in the
    // constructor keeps it alive in between.
    if (_drawer->getParent()) {
        _drawer->removeFromParent();
    }
    node->addChild(_drawer);
}

// Only builds the path: the caller has checked the drawer and set the colour, and strokes or fills
// afterwards. The first vertex moves the pen, the others draw lines, and close adds the edge back
// to the start. The points (0,0), (1,0), (1,2) in metres become a move to (0,0) and lines to
// (32,0) and (32,64).
void PhysicsDebugDraw::tracePolygon(const b2Vec2* vertices, int32 vertexCount)
{
    for (int32 i = 0; i < vertexCount; ++i) {
        const float x = vertices[i].x * PixelsPerMeter;
        const float y = vertices[i].y * PixelsPerMeter;
        if (i == 0) {
            _drawer->moveTo(x, y);
        } else {
            _drawer->lineTo(x, y);
        }
    }
    _drawer->close();
}

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setStrokeColor(drawerColor(color));
    tracePolygon(vertices, vertexCount);
    _drawer->stroke();
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setFillColor(drawerColor(color));
    tracePolygon(vertices, vertexCount);
    _drawer->fill();
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setStrokeColor(drawerColor(color));
    _drawer->circle(center.x * PixelsPerMeter, center.y * PixelsPerMeter, radius * PixelsPerMeter);
    _drawer->stroke();
}

// The axis is ignored, so the rotation of a circle cannot be seen.
void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& /*axis*/,
                                       const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setFillColor(drawerColor(color));
    _drawer->circle(center.x * PixelsPerMeter, center.y * PixelsPerMeter, radius * PixelsPerMeter);
    _drawer->fill();
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setStrokeColor(drawerColor(color));
    _drawer->moveTo(p1.x * PixelsPerMeter, p1.y * PixelsPerMeter);
    _drawer->lineTo(p2.x * PixelsPerMeter, p2.y * PixelsPerMeter);
    _drawer->stroke();
}

void PhysicsDebugDraw::DrawTransform(const b2Transform& /*xf*/) {}

void PhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color)
{
    if (!_drawer) {
        return;
    }
    _drawer->setFillColor(drawerColor(color));
    // The size is in pixels already, so only the position is scaled. Halving turns the width into
    // a radius: size 4 gives radius 2.
    _drawer->circle(p.x * PixelsPerMeter, p.y * PixelsPerMeter, 0.5f * size);
    _drawer->fill();
}

void PhysicsDebugDraw::ClearDraw()
{
    if (_drawer) {
        _drawer->clear(false);
    }
}

} // namespace editor
