/*
 * Creates worlds without throwing and reports the estimated size of new worlds, bodies and
 * fixtures to NativeMemory.
 */
#include "scripting/js-bindings/manual/box2d/Box2DMemory.h"

#include "core/base/NativeMemory.h"
#include "editor-support/box2d/World.h"

#include <new>

namespace jsb::box2d {

qf::box2d::World* newWorld(const Gravity& gravity)
{
    auto* world = new (std::nothrow) qf::box2d::World(gravity.value);
    if (world) {
        qf::NativeMemory::didAllocate(sizeof(qf::box2d::World));
    }
    return world;
}

void countBody(const b2Body* body)
{
    if (body) {
        qf::NativeMemory::didAllocate(sizeof(b2Body));
    }
}

void countFixture(const b2Fixture* fixture)
{
    if (fixture) {
        const b2Shape* shape = fixture->GetShape();
        const int32 children = shape ? shape->GetChildCount() : 0;
        // The shape is charged as a polygon whatever its type, plus one proxy and one tree node
        // per child: an open chain of four points has three children, so three of each.
        qf::NativeMemory::didAllocate(sizeof(b2Fixture) + sizeof(b2PolygonShape)
                                      + static_cast<size_t>(children) * (sizeof(b2FixtureProxy) + sizeof(b2TreeNode)));
    }
}

} // namespace jsb::box2d
