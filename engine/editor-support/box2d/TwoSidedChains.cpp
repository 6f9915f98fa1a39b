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

// The child edge as it collides with a shape whose centre is at point (in the chain's frame).
b2EdgeShape chainEdgeFacing(const b2ChainShape& chain, int32 index, const b2Vec2& point)
{
    b2EdgeShape edge;
    chain.GetChildEdge(&edge, index);
    // The solid side of a one-sided edge is on the right of vertex1 -> vertex2.
    if (b2Cross(edge.m_vertex2 - edge.m_vertex1, point - edge.m_vertex1) > 0.0f) {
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
        const b2EdgeShape edge = chainEdgeFacing(*chain, m_indexA, centre);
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
