#pragma once

// What Box2D objects made from script cost natively, counted for the script machine's collector
// (qf::NativeMemory) as they are made: a world (its stack allocator alone is 100 KB), each body,
// each fixture with its shape and broad-phase proxies. Main thread only.

#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"

namespace qf::box2d {
class World;
}

namespace jsb::box2d {

// A new world of that gravity, counted; null when memory runs out.
qf::box2d::World* newWorld(const Gravity& gravity);
// Counts a body or fixture just made; null counts nothing.
void countBody(const b2Body* body);
void countFixture(const b2Fixture* fixture);

} // namespace jsb::box2d
