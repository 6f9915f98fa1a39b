#include "ShapeCompat.h"

#include "BridgeLog.h"
#include "DestroyNotice.h"
#include "Magnitudes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace qf::box2d {
namespace {

bool finite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

// A shape's numbers stay within the largest magnitude, as a body's place does: Box2D squares the
// distances between a shape's points and what touches it, and one beyond about 1e19 overflows there
// to an assertion that ends the game as soon as a body lands on the shape.
bool acceptsPoint(const b2Vec2& point, const char* what, const char* name)
{
    const char* why = !finite(point) ? "is not a finite point"
                      : !withinLargestMagnitude(point) ? "lies beyond the largest magnitude"
                                                       : nullptr;
    if (why) {
        logRefusal("Box2D: %s refused: the %s (%g, %g) %s (%g)", what, name, double{point.x}, double{point.y}, why,
                   double{kLargestMagnitude});
    }
    return !why;
}

bool acceptsPoints(const b2Vec2* vertices, int32 count, const char* what)
{
    for (int32 i = 0; i < count; ++i) {
        const std::string name = "point " + std::to_string(i);
        if (!acceptsPoint(vertices[i], what, name.c_str())) {
            return false;
        }
    }
    return true;
}

// A radius or a half-extent: a finite number from 0 to the largest magnitude.
bool acceptsLength(float value, const char* what, const char* name)
{
    if (std::isfinite(value) && value >= 0.0f && withinLargestMagnitude(value)) {
        return true;
    }
    logRefusal("Box2D: %s refused: the %s %g must be a finite number from 0 to %g", what, name, double{value},
               double{kLargestMagnitude});
    return false;
}

float cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The area of the convex hull of the points that b2PolygonShape::Set keeps (it drops points closer
// than half the linear slop to an earlier one), or 0 when fewer than 3 are left.
float hullArea(const b2Vec2* vertices, int32 count)
{
    std::vector<b2Vec2> points;
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32 i = 0; i < count; ++i) {
        const bool unique = std::none_of(points.begin(), points.end(), [&](const b2Vec2& kept) {
            return b2DistanceSquared(vertices[i], kept) < weld;
        });
        if (unique) {
            points.push_back(vertices[i]);
        }
    }
    if (points.size() < 3) {
        return 0.0f;
    }
    std::sort(points.begin(), points.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(2 * points.size());
    size_t k = 0;
    for (const b2Vec2& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) {
            --k;
        }
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = points[i];
    }
    if (k < 4) { // three hull points plus the repeated first one
        return 0.0f;
    }
    float area = 0.0f;
    for (size_t i = 0; i + 1 < k; ++i) {
        area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
    }
    return 0.5f * area;
}

// Box2D asserts an area above b2_epsilon when it works out a polygon's centroid and mass; a margin
// keeps rounding in its own sums from getting there.
constexpr float kMinimumPolygonArea = 16.0f * b2_epsilon;

bool validPolygonPoints(const b2Vec2* vertices, int32 count, const char* what)
{
    if (!vertices || count < 3 || count > b2_maxPolygonVertices) {
        logRefusal("Box2D: %s refused: a polygon needs 3 to %d points, got %d", what, b2_maxPolygonVertices,
                   static_cast<int>(count));
        return false;
    }
    if (!acceptsPoints(vertices, count, what)) {
        return false;
    }
    if (hullArea(vertices, count) <= kMinimumPolygonArea) {
        logRefusal("Box2D: %s refused: the polygon is degenerate (its points are collinear or too close)", what);
        return false;
    }
    return true;
}

bool validChainPoints(const b2Vec2* vertices, int32 count, int32 minimum, bool loop, const char* what)
{
    if (!vertices || count < minimum) {
        logRefusal("Box2D: %s refused: needs at least %d points, got %d", what, static_cast<int>(minimum),
                   static_cast<int>(count));
        return false;
    }
    if (!acceptsPoints(vertices, count, what)) {
        return false;
    }
    const float slop = b2_linearSlop * b2_linearSlop;
    for (int32 i = 1; i < count; ++i) {
        if (b2DistanceSquared(vertices[i - 1], vertices[i]) <= slop) {
            logRefusal("Box2D: %s refused: points %d and %d are too close", what, static_cast<int>(i - 1),
                       static_cast<int>(i));
            return false;
        }
    }
    if (loop && b2DistanceSquared(vertices[count - 1], vertices[0]) <= slop) {
        logRefusal("Box2D: %s refused: the last point closes onto the first", what);
        return false;
    }
    return true;
}

std::unordered_set<const b2Shape*>& fixtureShapes()
{
    static std::unordered_set<const b2Shape*> shapes;
    return shapes;
}

void forgetFixtureShape(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type >= b2ObjectType_circleShape && type <= b2ObjectType_chainShape) {
        fixtureShapes().erase(static_cast<const b2Shape*>(object));
    }
}

bool refuseFixtureChain(const b2ChainShape& shape, const char* what)
{
    if (fixtureShapes().count(&shape) != 0) {
        logRefusal("Box2D: %s refused: the chain belongs to a fixture", what);
        return true;
    }
    return false;
}

} // namespace

bool setPolygon(b2PolygonShape& shape, const b2Vec2* vertices, int32 count)
{
    if (!validPolygonPoints(vertices, count, "PolygonShape.Set")) {
        return false;
    }
    shape.Set(vertices, count);
    return true;
}

bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight)
{
    return setPolygonAsBox(shape, halfWidth, halfHeight, b2Vec2(0.0f, 0.0f), 0.0f);
}

bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight, const b2Vec2& center, float angle)
{
    const char* what = "PolygonShape.SetAsBox";
    if (!acceptsLength(halfWidth, what, "half-width") || !acceptsLength(halfHeight, what, "half-height") ||
        !acceptsPoint(center, what, "centre")) {
        return false;
    }
    if (!std::isfinite(angle) || 4.0f * halfWidth * halfHeight <= kMinimumPolygonArea || halfWidth <= 0.0f) {
        logRefusal("Box2D: PolygonShape.SetAsBox refused: half-extents %g x %g must be finite and positive",
                   static_cast<double>(halfWidth), static_cast<double>(halfHeight));
        return false;
    }
    shape.SetAsBox(halfWidth, halfHeight, center, angle);
    return true;
}

int32 polygonVertexCount(const b2PolygonShape& shape)
{
    return shape.m_count;
}

b2Vec2 polygonVertex(const b2PolygonShape& shape, int32 index)
{
    if (index < 0 || index >= shape.m_count) {
        logRefusal("Box2D: PolygonShape.GetVertex refused: index %d outside [0, %d)", static_cast<int>(index),
                   static_cast<int>(shape.m_count));
        return b2Vec2(0.0f, 0.0f);
    }
    return shape.m_vertices[index];
}

bool setCircle(b2CircleShape& shape, const b2Vec2& position, float radius)
{
    if (!acceptsPoint(position, "CircleShape", "position") || !acceptsLength(radius, "CircleShape", "radius")) {
        return false;
    }
    shape.m_p = position;
    shape.m_radius = radius;
    return true;
}

bool setRadius(b2Shape& shape, float radius)
{
    if (!acceptsLength(radius, "Shape.SetRadius", "radius")) {
        return false;
    }
    shape.m_radius = radius;
    return true;
}

bool setCirclePosition(b2CircleShape& shape, const b2Vec2& position)
{
    if (!acceptsPoint(position, "CircleShape.SetPosition", "position")) {
        return false;
    }
    shape.m_p = position;
    return true;
}

bool setEdge(b2EdgeShape& shape, const b2Vec2& v1, const b2Vec2& v2)
{
    if (!acceptsPoint(v1, "EdgeShape.Set", "point 1") || !acceptsPoint(v2, "EdgeShape.Set", "point 2")) {
        return false;
    }
    shape.SetTwoSided(v1, v2);
    return true;
}

bool createLoop(b2ChainShape& shape, const b2Vec2* vertices, int32 count)
{
    if (refuseFixtureChain(shape, "ChainShape.CreateLoop") ||
        !validChainPoints(vertices, count, 3, true, "ChainShape.CreateLoop")) {
        return false;
    }
    shape.Clear();
    shape.CreateLoop(vertices, count);
    return true;
}

bool createChain(b2ChainShape& shape, const b2Vec2* vertices, int32 count)
{
    if (!validChainPoints(vertices, count, 2, false, "ChainShape.CreateChain")) {
        return false;
    }
    return createChain(shape, vertices, count, vertices[0], vertices[count - 1]);
}

bool createChain(b2ChainShape& shape, const b2Vec2* vertices, int32 count, const b2Vec2& prevVertex,
                 const b2Vec2& nextVertex)
{
    if (refuseFixtureChain(shape, "ChainShape.CreateChain") ||
        !validChainPoints(vertices, count, 2, false, "ChainShape.CreateChain")) {
        return false;
    }
    if (!acceptsPoint(prevVertex, "ChainShape.CreateChain", "previous ghost vertex") ||
        !acceptsPoint(nextVertex, "ChainShape.CreateChain", "next ghost vertex")) {
        return false;
    }
    shape.Clear();
    shape.CreateChain(vertices, count, prevVertex, nextVertex);
    return true;
}

bool clearChain(b2ChainShape& shape)
{
    if (refuseFixtureChain(shape, "ChainShape.Clear")) {
        return false;
    }
    shape.Clear();
    return true;
}

bool setPrevVertex(b2ChainShape& shape, const b2Vec2& prevVertex)
{
    if (!acceptsPoint(prevVertex, "ChainShape.SetPrevVertex", "ghost vertex")) {
        return false;
    }
    shape.m_prevVertex = prevVertex;
    return true;
}

bool setNextVertex(b2ChainShape& shape, const b2Vec2& nextVertex)
{
    if (!acceptsPoint(nextVertex, "ChainShape.SetNextVertex", "ghost vertex")) {
        return false;
    }
    shape.m_nextVertex = nextVertex;
    return true;
}

bool chainHasPrevVertex(const b2ChainShape& shape)
{
    return shape.m_count > 0 && shape.m_prevVertex != shape.m_vertices[0];
}

bool chainHasNextVertex(const b2ChainShape& shape)
{
    return shape.m_count > 0 && shape.m_nextVertex != shape.m_vertices[shape.m_count - 1];
}

int32 chainVertexCount(const b2ChainShape& shape)
{
    return shape.m_count;
}

b2Vec2 chainVertex(const b2ChainShape& shape, int32 index)
{
    if (index < 0 || index >= shape.m_count) {
        logRefusal("Box2D: ChainShape.GetVertex refused: index %d outside [0, %d)", static_cast<int>(index),
                   static_cast<int>(shape.m_count));
        return b2Vec2(0.0f, 0.0f);
    }
    return shape.m_vertices[index];
}

bool chainChildEdge(const b2ChainShape& shape, b2EdgeShape* edge, int32 index)
{
    if (!edge || index < 0 || index >= shape.m_count - 1) {
        logRefusal("Box2D: ChainShape.GetChildEdge refused: index %d outside [0, %d)", static_cast<int>(index),
                   static_cast<int>(shape.m_count - 1));
        return false;
    }
    shape.GetChildEdge(edge, index);
    return true;
}

bool acceptsClone(const b2Shape& shape)
{
    if (shape.GetType() == b2Shape::e_chain && static_cast<const b2ChainShape&>(shape).m_count < 2) {
        logRefusal("Box2D: ChainShape.Clone refused: the chain has no points");
        return false;
    }
    return true;
}

bool validFixtureShape(const b2Shape* shape)
{
    constexpr const char* what = "CreateFixture";
    if (!shape) {
        logRefusal("Box2D: CreateFixture refused: no shape");
        return false;
    }
    if (!acceptsLength(shape->m_radius, what, "shape's radius")) {
        return false;
    }
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        return acceptsPoint(static_cast<const b2CircleShape*>(shape)->m_p, what, "circle's position");
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        return acceptsPoint(edge->m_vertex0, what, "edge's ghost vertex") &&
               acceptsPoint(edge->m_vertex1, what, "edge's point 1") &&
               acceptsPoint(edge->m_vertex2, what, "edge's point 2") &&
               acceptsPoint(edge->m_vertex3, what, "edge's ghost vertex");
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        return validPolygonPoints(polygon->m_vertices, polygon->m_count, what);
    }
    case b2Shape::e_chain: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        if (!chain->m_vertices || chain->m_count < 2) {
            logRefusal("Box2D: CreateFixture refused: the chain has no points");
            return false;
        }
        return acceptsPoints(chain->m_vertices, chain->m_count, what) &&
               acceptsPoint(chain->m_prevVertex, what, "chain's previous ghost vertex") &&
               acceptsPoint(chain->m_nextVertex, what, "chain's next ghost vertex");
    }
    default:
        logRefusal("Box2D: CreateFixture refused: unknown shape type %d", static_cast<int>(shape->GetType()));
        return false;
    }
}

void markFixtureShape(const b2Shape* shape)
{
    static const bool watching = (addDestroyObserver(forgetFixtureShape, nullptr), true);
    (void)watching;
    fixtureShapes().insert(shape);
}

} // namespace qf::box2d
