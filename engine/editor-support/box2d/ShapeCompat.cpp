/*
 * Checks a shape's numbers before Box2D gets them, because the library meets bad geometry with an
 * assertion rather than an error. The setters test their input first and write afterwards, so a
 * refusal logs a line and leaves the shape as it was; a getter given a bad index logs and returns
 * a zero vector or false. validFixtureShape goes over a whole shape for CreateFixture, and
 * markFixtureShape records a fixture's shape in a set that the functions here share. A chain in
 * that set can be neither rebuilt nor cleared through them, until a destroy observer takes its
 * address out again.
 */
#include "ShapeCompat.h"

#include "BridgeLog.h"
#include "DestroyNotice.h"
#include "Magnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <unordered_set>

namespace qf::box2d {
namespace {

std::string formatted(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double{value});
    return text;
}

bool finite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

// A shape's numbers stay within the largest magnitude, as a body's place does: Box2D squares the
// distances between a shape's points and what touches it, and one beyond about 1e19 overflows there
// to an assertion that ends the game as soon as a body lands on the shape.
bool acceptsPoint(const b2Vec2& point, const char* what, const char* name)
{
    // Finiteness is asked first so that the log tells the two cases apart: an infinity is "not a
    // finite point", while 2e9 "lies beyond the largest magnitude".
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

// A box's half-extent may be negative, as Box2D takes it: the box's corners then run the other way.
bool acceptsHalfExtent(float value, const char* name)
{
    // No separate finiteness test is needed: NaN and the infinities fail this one.
    if (withinLargestMagnitude(value)) {
        return true;
    }
    logRefusal("Box2D: PolygonShape.SetAsBox refused: the %s %g must be a finite number from %g to %g", name,
               double{value}, -double{kLargestMagnitude}, double{kLargestMagnitude});
    return false;
}

// What b2PolygonShape::Set does with the points before it asserts, step by step and in its own
// float arithmetic, so that exactly the point sets it cannot take are refused: it welds points
// closer than half the linear slop to an earlier one, wraps the rest in a hull (gift wrapping from
// the rightmost point) and asserts that at least 3 points are left, that the hull closes within 8
// corners, at least 3 and no two at one place, and that its area, summed as its centroid
// computation sums it, is above a float's epsilon. Empty when Set takes the points, else the rule
// they break.
std::string polygonSetProblem(const b2Vec2* vertices, int32 count)
{
    b2Vec2 points[b2_maxPolygonVertices];
    int32 kept = 0;
    // Distances are compared squared: with a linear slop of 0.005 the limit is 0.0025² = 6.25e-6.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32 i = 0; i < count; ++i) {
        // Compared with the points kept so far, not with those already dropped, so the result
        // depends on the order of the points, as it does in Set.
        const bool unique = std::none_of(points, points + kept, [&](const b2Vec2& earlier) {
            return b2DistanceSquared(vertices[i], earlier) < weld;
        });
        if (unique) {
            points[kept++] = vertices[i];
        }
    }
    if (kept < 3) {
        return "fewer than 3 points are left once points closer than half the linear slop (" +
               formatted(0.5f * b2_linearSlop) + ") are welded";
    }
    int32 rightmost = 0;
    for (int32 i = 1; i < kept; ++i) {
        // Among points with the same largest x the lowest is taken, so the start is a true corner
        // and not a point in the middle of a vertical side.
        if (points[i].x > points[rightmost].x ||
            (points[i].x == points[rightmost].x && points[i].y < points[rightmost].y)) {
            rightmost = i;
        }
    }
    b2Vec2 hull[b2_maxPolygonVertices];
    int32 corners = 0;
    for (int32 current = rightmost;;) {
        // Tested before the write below, so it also keeps hull within its bounds when rounding
        // stops the walk from coming back to its start.
        if (corners == b2_maxPolygonVertices) {
            return "its points wrap into no convex hull";
        }
        hull[corners] = points[current];
        int32 next = 0;
        for (int32 j = 1; j < kept; ++j) {
            // The candidate must differ from the current corner, or r would be zero and no cross
            // product could tell the sides apart.
            if (next == current) {
                next = j;
                continue;
            }
            const b2Vec2 r = points[next] - hull[corners];
            const b2Vec2 v = points[j] - hull[corners];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies to the right of the line to next, so next is
            // no hull edge; this walks the hull counter-clockwise. On a tie the farther point
            // wins, which drops points in the middle of a side: for (1, 0), (1, 1), (0, 0) and
            // (0.5, 0.5) the walk goes from (1, 1) straight to (0, 0) and ends with 3 corners.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) {
                next = j;
            }
        }
        ++corners;
        current = next;
        if (next == rightmost) {
            break;
        }
    }
    // Points on one line wrap out and back: (0, 0), (1, 0), (2, 0) give the corners (2, 0) and (0,
    // 0), then the start again, so 2 corners.
    if (corners < 3) {
        return "its points are collinear";
    }
    for (int32 i = 0; i < corners; ++i) {
        if (b2DistanceSquared(hull[i], hull[i + 1 < corners ? i + 1 : 0]) <= b2_epsilon * b2_epsilon) {
            return "two corners of its hull coincide";
        }
    }
    // ComputeCentroid's sum over the hull.
    const float area = fanArea(hull, corners);
    // Three distinct corners can still be too thin: (0, 0), (1, 0), (0.5, 1e-7) span 5e-8, below
    // the epsilon of about 1.19e-7.
    if (area > b2_epsilon) {
        return std::string();
    }
    return "the area of its hull, " + formatted(area) + ", is not above a float's epsilon (" + formatted(b2_epsilon) +
           ")";
}

// The order matters: the count guards the fixed arrays of polygonSetProblem, and the points must
// be finite before its arithmetic can be relied on.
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
    const std::string problem = polygonSetProblem(vertices, count);
    if (problem.empty()) {
        return true;
    }
    logRefusal("Box2D: %s refused: the polygon is degenerate: %s", what, problem.c_str());
    return false;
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
    // The limit here is the whole slop, not half of it as for polygons, and nothing is welded.
    // With a slop of 0.005, neighbours 0.004 apart are refused (1.6e-5 against 2.5e-5) and 0.006
    // apart pass. Points that are not neighbours may coincide.
    const float slop = b2_linearSlop * b2_linearSlop;
    for (int32 i = 1; i < count; ++i) {
        if (b2DistanceSquared(vertices[i - 1], vertices[i]) <= slop) {
            logRefusal("Box2D: %s refused: points %d and %d are too close", what, static_cast<int>(i - 1),
                       static_cast<int>(i));
            return false;
        }
    }
    // CreateLoop adds the closing edge itself, so a caller that repeats the first point at the end
    // would ask for an edge of no length.
    if (loop && b2DistanceSquared(vertices[count - 1], vertices[0]) <= slop) {
        logRefusal("Box2D: %s refused: the last point closes onto the first", what);
        return false;
    }
    return true;
}

// The shapes that belong to fixtures, by address; the set owns none of them. An entry must go when
// its shape does, because the memory may later hold another shape, which would then be taken for a
// fixture's.
std::unordered_set<const b2Shape*>& fixtureShapes()
{
    static std::unordered_set<const b2Shape*> shapes;
    return shapes;
}

void forgetFixtureShape(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    // The range test relies on the shape kinds being numbered in a row from circle to chain. Other
    // objects are passed over.
    if (type >= b2ObjectType_circleShape && type <= b2ObjectType_chainShape) {
        fixtureShapes().erase(static_cast<const b2Shape*>(object));
    }
}

// Returns true when the call must stop, the opposite sense to the accepts functions. A fixture
// makes its broad-phase proxies from the number of edges its chain had at creation, so a chain
// rebuilt or emptied beneath it would no longer match them.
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
    // Set stores the hull and not the list it was given, so polygonVertexCount may be lower than
    // count and the order may differ.
    shape.Set(vertices, count);
    return true;
}

bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight)
{
    return setPolygonAsBox(shape, halfWidth, halfHeight, b2Vec2(0.0f, 0.0f), 0.0f);
}

bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight, const b2Vec2& center, float angle)
{
    // SetAsBox itself takes any numbers: a box too small for a mass, or turned inside out by one
    // negative half-extent, is refused where Box2D needs a mass, when a fixture with a density is
    // made of it on a dynamic body (MassCheck.h).
    if (!acceptsHalfExtent(halfWidth, "half-width") || !acceptsHalfExtent(halfHeight, "half-height") ||
        !acceptsPoint(center, "PolygonShape.SetAsBox", "centre")) {
        return false;
    }
    // The angle needs to be finite but has no largest magnitude, as it goes into a sine and a
    // cosine.
    if (!std::isfinite(angle)) {
        logRefusal("Box2D: PolygonShape.SetAsBox refused: the angle %g is not a finite number", double{angle});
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
        // The same value as a vertex at the origin, so a caller has to compare the index with
        // polygonVertexCount to tell them apart.
        return b2Vec2(0.0f, 0.0f);
    }
    return shape.m_vertices[index];
}

bool setCircle(b2CircleShape& shape, const b2Vec2& position, float radius)
{
    // Both values are tested before either is written, so a bad radius does not leave the circle
    // moved.
    if (!acceptsPoint(position, "CircleShape", "position") || !acceptsLength(radius, "CircleShape", "radius")) {
        return false;
    }
    shape.m_p = position;
    shape.m_radius = radius;
    return true;
}

// Works on any kind of shape. For a circle this is its size; for the others it is the skin around
// their edges.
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

// Gives an edge whose NaN points mean "not set yet", the mark validFixtureShape looks for. setEdge
// takes finite points only, so a successful call removes the mark for good. Returns null when
// memory runs out; otherwise the caller owns the edge.
b2EdgeShape* newEdgeShape()
{
    auto* edge = new (std::nothrow) b2EdgeShape();
    if (edge) {
        const float none = std::numeric_limits<float>::quiet_NaN();
        edge->m_vertex1.Set(none, none);
        edge->m_vertex2.Set(none, none);
    }
    return edge;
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
    // CreateLoop asserts that the chain is empty, so an earlier list must be cleared first. Clear
    // frees that list, so vertices must not point into the shape's own array. The loop then stores
    // the first point again at its end: 4 points give a chainVertexCount of 5.
    shape.Clear();
    shape.CreateLoop(vertices, count);
    return true;
}

bool createChain(b2ChainShape& shape, const b2Vec2* vertices, int32 count)
{
    // Checked here as well as in the overload below, because vertices[0] and vertices[count - 1]
    // are read before that one runs. Using the end points as ghost vertices marks the chain as
    // having none, which is how chainHasPrevVertex and chainHasNextVertex read it.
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
    // Reached once the points and both ghost vertices have passed, so a refused call keeps the old
    // chain. As in createLoop, vertices must not be the shape's own array.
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
    // Does not ask refuseFixtureChain: the number of edges and the array of points stay as they
    // are.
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
    // A ghost vertex equal to the end point counts as none, even if it was set on purpose. The
    // count is tested first because an empty chain has no array to read.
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
    // A chain of n points has n - 1 edges, so 5 points allow the indices 0 to 3. For an empty
    // chain the bound is -1 and no index passes.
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
    // Cloning a chain runs CreateChain on its points, which asserts that there are at least 2.
    // Other kinds of shape pass.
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
    // Asked for each kind of shape, as the radius is a public field that can be written without
    // setRadius.
    if (!acceptsLength(shape->m_radius, what, "shape's radius")) {
        return false;
    }
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        return acceptsPoint(static_cast<const b2CircleShape*>(shape)->m_p, what, "circle's position");
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        // Has to come before the point checks, which would also refuse the NaN but with a message
        // that does not say the points were never given.
        if (std::isnan(edge->m_vertex1.x)) { // as newEdgeShape left it
            logRefusal("Box2D: CreateFixture refused: the edge has no points yet (give them with EdgeShape.Set)");
            return false;
        }
        return acceptsPoint(edge->m_vertex0, what, "edge's ghost vertex") &&
               acceptsPoint(edge->m_vertex1, what, "edge's point 1") &&
               acceptsPoint(edge->m_vertex2, what, "edge's point 2") &&
               acceptsPoint(edge->m_vertex3, what, "edge's ghost vertex");
    }
    case b2Shape::e_polygon: {
        // Set and SetAsBox gave the polygon its points; only their number and magnitude are
        // checked again, for a polygon given its points by hand.
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        if (polygon->m_count < 3 || polygon->m_count > b2_maxPolygonVertices) {
            logRefusal("Box2D: CreateFixture refused: the polygon has %d points, not 3 to %d (give it its points "
                       "with Set or SetAsBox)",
                       static_cast<int>(polygon->m_count), b2_maxPolygonVertices);
            return false;
        }
        return acceptsPoints(polygon->m_vertices, polygon->m_count, what);
    }
    case b2Shape::e_chain: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        // True for a chain never given points as well as for one that was cleared.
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

// The set compares addresses, so the shape to pass is the copy Box2D made for the fixture, not the
// one in the definition.
void markFixtureShape(const b2Shape* shape)
{
    // The comma expression runs once, when the first shape is marked, so the observer is
    // registered a single time and before there is any entry to forget.
    static const bool watching = (addDestroyObserver(forgetFixtureShape, nullptr), true);
    (void)watching;
    fixtureShapes().insert(shape);
}

} // namespace qf::box2d
