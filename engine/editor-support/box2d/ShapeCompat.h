#pragma once

#include <box2d/box2d.h>

// Shapes in Box2D 2.3 terms, with the checks that keep the library's assertions from tripping: the
// vertex getters 2.4 removed, chains with optional ghost vertices, two-sided edges, and geometry
// setters that refuse (logged, shape unchanged, false) degenerate or non-finite input, and points,
// radii and half-extents beyond the largest magnitude (Magnitudes.h), on which Box2D's collision
// overflows.
namespace qf::box2d {

// Polygons: Set refuses fewer than 3 or more than b2_maxPolygonVertices points, non-finite points,
// and exactly the point sets on which b2PolygonShape::Set asserts (fewer than 3 left once points
// closer than half the linear slop are welded, a collinear hull, a hull's area not above b2_epsilon);
// the line names the rule broken.
bool setPolygon(b2PolygonShape& shape, const b2Vec2* vertices, int32 count);
// Refuses half-extents that are not finite numbers within the largest magnitude, and a non-finite
// centre or angle; a box of any size within them is taken, as Box2D (2.3 too) takes it (a mass needs
// an area above b2_epsilon: MassCheck.h). A negative half-extent turns the box's sides inwards: what
// falls on it passes through, as in 2.3, and one negative half-extent gives it a negative area.
bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight);
bool setPolygonAsBox(b2PolygonShape& shape, float halfWidth, float halfHeight, const b2Vec2& center, float angle);
int32 polygonVertexCount(const b2PolygonShape& shape);
// Index outside [0, count): logged, (0, 0).
b2Vec2 polygonVertex(const b2PolygonShape& shape, int32 index);

// Circles: a radius that is not a finite number >= 0 or a position that is not finite is refused.
bool setCircle(b2CircleShape& shape, const b2Vec2& position, float radius);
bool setCirclePosition(b2CircleShape& shape, const b2Vec2& position);
// Any shape's skin (a circle's size).
bool setRadius(b2Shape& shape, float radius);

// Edges: the 2.3 Set is a two-sided edge. A script's new edge is made by newEdgeShape (null when
// out of memory; the caller owns it): its points are NaN until Set gives them, so that a fixture of
// an edge never set is refused instead of built on whatever the memory held.
b2EdgeShape* newEdgeShape();
bool setEdge(b2EdgeShape& shape, const b2Vec2& v1, const b2Vec2& v2);

// Chains. Both clear what the chain held before (2.4 asserts on a second creation). They refuse
// non-finite points, too few points (loop 3, chain 2) and neighbours closer than the linear slop,
// and so does clearChain, a chain that a fixture made by createFixture owns: its proxies stay made
// for the points it had.
bool createLoop(b2ChainShape& shape, const b2Vec2* vertices, int32 count);
// A chain made without ghost vertices has free ends, as a 2.3 chain: each end vertex is a corner
// (TwoSidedChains.h). 2.4 keeps no flag for a missing ghost vertex, so a free end holds its end
// vertex itself as its ghost: a ghost on its own end vertex is none, and the shape's copies keep it.
bool createChain(b2ChainShape& shape, const b2Vec2* vertices, int32 count);
bool createChain(b2ChainShape& shape, const b2Vec2* vertices, int32 count, const b2Vec2& prevVertex,
                 const b2Vec2& nextVertex);
bool clearChain(b2ChainShape& shape);
// The 2.3 ghost-vertex setters (after creation): the chain goes on past that end.
bool setPrevVertex(b2ChainShape& shape, const b2Vec2& prevVertex);
bool setNextVertex(b2ChainShape& shape, const b2Vec2& nextVertex);
// Whether the chain goes on past its first or last vertex: a loop, or a ghost vertex given.
bool chainHasPrevVertex(const b2ChainShape& shape);
bool chainHasNextVertex(const b2ChainShape& shape);
int32 chainVertexCount(const b2ChainShape& shape);
b2Vec2 chainVertex(const b2ChainShape& shape, int32 index);
// Index outside [0, count - 1): logged, the edge unchanged, false.
bool chainChildEdge(const b2ChainShape& shape, b2EdgeShape* edge, int32 index);

// Whether the library can copy the shape (Clone): not a chain that has no points (it asserts on
// one). Logs the refusal.
bool acceptsClone(const b2Shape& shape);

// What a fixture may be made of: a shape whose geometry the library accepts without an assertion
// (a polygon of 3 to 8 points, an edge that was set, a chain of at least 2 points, finite numbers
// within the largest magnitude). A polygon's area matters only for a mass (MassCheck.h).
bool validFixtureShape(const b2Shape* shape);
// Records the shape as a fixture's until its destroy notice.
void markFixtureShape(const b2Shape* shape);

} // namespace qf::box2d
