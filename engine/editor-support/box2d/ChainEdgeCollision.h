#pragma once

#include <box2d/box2d.h>

// How one edge of a chain collides, as Box2D 2.3 collides it: from either side, with the chain's
// neighbouring vertices deciding which normals a contact may take at each end of the edge. Where
// the chain goes on past an end (a neighbour, or a ghost vertex given to the chain), contacts on
// that end are smoothed into the neighbouring edge; at a free end (none) the end vertex is a corner
// that stops what comes at it from any direction. Box2D 2.4 collides a chain's edges one-sided
// and always as if the chain went on.
namespace qf::box2d {

struct ChainEdge {
    b2Vec2 vertex0; // the neighbour before vertex1, when hasVertex0
    b2Vec2 vertex1;
    b2Vec2 vertex2;
    b2Vec2 vertex3; // the neighbour after vertex2, when hasVertex3
    bool hasVertex0;
    bool hasVertex3;
    float radius;
};

// The index-th edge of the chain (0 <= index < m_count - 1).
ChainEdge chainEdge(const b2ChainShape& chain, int32 index);

// Fill manifold as the library's b2Collide* functions do, the edge being shape A.
void collideChainEdgeAndCircle(b2Manifold* manifold, const ChainEdge& edge, const b2Transform& xfA,
                               const b2CircleShape& circle, const b2Transform& xfB);
void collideChainEdgeAndPolygon(b2Manifold* manifold, const ChainEdge& edge, const b2Transform& xfA,
                                const b2PolygonShape& polygon, const b2Transform& xfB);

} // namespace qf::box2d
