/*
 * Replaces the library's contact factories for a chain against a circle and a chain against a
 * polygon. One template supplies the contact class with its pooled creation and destruction, and
 * each pairing plugs in its own collide function. The library calls create when the boxes of two
 * fixtures begin to overlap, Evaluate when it recomputes the pair's manifold, and destroy when the
 * pair ends.
 */
#include "TwoSidedChains.h"

#include "ChainEdgeCollision.h"

#include <new>

namespace qf::box2d {
namespace {

// A contact of a chain (fixture A) with a circle or a polygon (fixture B), made and freed as the
// library's own chain contacts are.
template <typename Other, b2Shape::Type otherType,
          void (*collide)(b2Manifold*, const ChainEdge&, const b2Transform&, const Other&, const b2Transform&)>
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
        // The block allocator is told the size instead of storing it, so this must match the size
        // given to Allocate in create.
        allocator->Free(contact, sizeof(ChainContact));
    }

    static void install(ContactRegisterTable& registers)
    {
        registers[b2Shape::e_chain][otherType] = {create, destroy, true};
        // The false flag marks the swapped order: the library then exchanges the fixtures before
        // calling create, so the chain is still fixture A, as the casts in Evaluate require.
        registers[otherType][b2Shape::e_chain] = {create, destroy, false};
    }

    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const auto* chain = static_cast<const b2ChainShape*>(m_fixtureA->GetShape());
        const auto* other = static_cast<const Other*>(m_fixtureB->GetShape());
        collide(manifold, chainEdge(*chain, m_indexA), xfA, *other, xfB);
    }
};

} // namespace

void installTwoSidedChainContacts(ContactRegisterTable& registers)
{
    ChainContact<b2CircleShape, b2Shape::e_circle, collideChainEdgeAndCircle>::install(registers);
    ChainContact<b2PolygonShape, b2Shape::e_polygon, collideChainEdgeAndPolygon>::install(registers);
}

} // namespace qf::box2d
