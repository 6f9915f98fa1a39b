#pragma once

#include <box2d/box2d.h>

// Box2D works out a dynamic body's mass from its fixtures (b2Body::ResetMassData, run by
// CreateFixture, DestroyFixture, SetType, SetFixedRotation and ResetMassData) and asserts that a
// polygon's area is above b2_epsilon and that the rotational inertia about the centre of mass stays
// positive. Shapes of extreme size break either (a circle of radius 1e20, or of radius 1e-20 off
// the body's origin). This check goes through the same sums in the same order before the library
// does, so that an operation that would trip them is refused instead; so is a mass or inertia
// whose inverse is not a finite number, and a mass beyond the largest magnitude (Magnitudes.h).
// Main thread only.
namespace qf::box2d {

// The body's fixtures and flags as an operation would leave them for ResetMassData.
struct MassChange {
    const b2Fixture* leaving = nullptr; // left out of the fixture list
    const b2Shape* arriving = nullptr;  // put first in the list, as CreateFixture does
    float arrivingDensity = 0.0f;
    bool dynamic = false;
    bool fixedRotation = false;
};

// The body as it is now.
MassChange massAsItIs(const b2Body* body);

// Whether ResetMassData passes its assertions after the change; logs "Box2D: <what> refused: ..."
// and returns false otherwise.
bool massAccepted(const b2Body* body, const MassChange& change, const char* what);

} // namespace qf::box2d
