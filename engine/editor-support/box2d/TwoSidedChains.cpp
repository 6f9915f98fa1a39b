#include "TwoSidedChains.h"

#include <new>
#include <utility>

namespace qf::box2d {
namespace {

b2Vec2 centreOf(const b2CircleShape& circle)
{
    return circle.m_p;
}

b2Vec2 centreOf(const b2PolygonShape& polygon)
{
    return polygon.m_centroid;
}

// Whether point is on the solid side (the right) of the line through start and end.
bool onRightOf(const b2Vec2& start, const b2Vec2& end, const b2Vec2& point)
{
    return b2Cross(end - start, point - start) <= 0.0f;
}

// A circle collides with an edge from either side alike, but for the ghost vertices: the side of
// the edge's own line its centre is on is the side it meets.
bool meetsRightSide(const b2EdgeShape& edge, const b2Vec2& point, const b2CircleShape&)
{
    return onRightOf(edge.m_vertex1, edge.m_vertex2, point);
}

// A polygon's side is decided with the neighbouring edges too, as the chain's surface turns at each
// vertex: on a corner that is convex on the right, being right of either line puts the centroid on
// the right; on a concave one, it must be right of both. A plank whose centroid has passed over a
// crest is above the next slope yet below the line of the slope it came from, and must not be taken
// for one below the ground.
bool meetsRightSide(const b2EdgeShape& edge, const b2Vec2& point, const b2PolygonShape&)
{
    const b2Vec2& v0 = edge.m_vertex0;
    const b2Vec2& v1 = edge.m_vertex1;
    const b2Vec2& v2 = edge.m_vertex2;
    const b2Vec2& v3 = edge.m_vertex3;
    const bool right1 = onRightOf(v1, v2, point);
    // A ghost vertex placed on the chain's end is no neighbour: the edge's own line stands for it.
    const bool right0 = v0 == v1 ? right1 : onRightOf(v0, v1, point);
    const bool right2 = v2 == v3 ? right1 : onRightOf(v2, v3, point);
    const bool convex1 = b2Cross(v1 - v0, v2 - v1) >= 0.0f;
    const bool convex2 = b2Cross(v2 - v1, v3 - v2) > 0.0f;
    if (convex1 && convex2) {
        return right0 || right1 || right2;
    }
    if (convex1) {
        return right0 || (right1 && right2);
    }
    if (convex2) {
        return right2 || (right0 && right1);
    }
    return right0 && right1 && right2;
}

// The child edge as it collides with a shape whose centre is at point (in the chain's frame).
template <typename Other>
b2EdgeShape chainEdgeFacing(const b2ChainShape& chain, int32 index, const b2Vec2& point, const Other& other)
{
    b2EdgeShape edge;
    chain.GetChildEdge(&edge, index);
    // The solid side of a one-sided edge is on the right of vertex1 -> vertex2.
    if (!meetsRightSide(edge, point, other)) {
        std::swap(edge.m_vertex1, edge.m_vertex2);
        std::swap(edge.m_vertex0, edge.m_vertex3);
    }
    return edge;
}

// A contact of a chain (fixture A) with a circle or a polygon (fixture B), as the library's own
// chain contacts are made and freed, with the child edge facing the other shape.
template <typename Other, b2Shape::Type otherType,
          void (*collide)(b2Manifold*, const b2EdgeShape*, const b2Transform&, const Other*, const b2Transform&)>
class ChainContact final : public b2Contact {
public:
    ChainContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
        : b2Contact(fixtureA, indexA, fixtureB, indexB)
    {
    }

    static b2Contact* create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB,
                             b2BlockAllocator* allocator)
    {
        return new (allocator->Allocate(sizeof(ChainContact))) ChainContact(fixtureA, indexA, fixtureB, indexB);
    }

    static void destroy(b2Contact* contact, b2BlockAllocator* allocator)
    {
        static_cast<ChainContact*>(contact)->~ChainContact();
        allocator->Free(contact, sizeof(ChainContact));
    }

    static void install(ContactRegisterTable& registers)
    {
        registers[b2Shape::e_chain][otherType] = {create, destroy, true};
        registers[otherType][b2Shape::e_chain] = {create, destroy, false};
    }

    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const auto* chain = static_cast<const b2ChainShape*>(m_fixtureA->GetShape());
        const auto* other = static_cast<const Other*>(m_fixtureB->GetShape());
        const b2Vec2 centre = b2MulT(xfA, b2Mul(xfB, centreOf(*other)));
        const b2EdgeShape edge = chainEdgeFacing(*chain, m_indexA, centre, *other);
        collide(manifold, &edge, xfA, other, xfB);
    }
};

} // namespace

void installTwoSidedChainContacts(ContactRegisterTable& registers)
{
    ChainContact<b2CircleShape, b2Shape::e_circle, b2CollideEdgeAndCircle>::install(registers);
    ChainContact<b2PolygonShape, b2Shape::e_polygon, b2CollideEdgeAndPolygon>::install(registers);
}

} // namespace qf::box2d
