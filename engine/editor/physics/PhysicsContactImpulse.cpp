/*
 * Keeps a copy of a contact's impulses and hands them out by index, with 0 for an index outside
 * the arrays.
 */
#include "PhysicsContactImpulse.h"

#include "PixelsPerMeter.h"

namespace editor {

void PhysicsContactImpulse::copyFrom(const b2ContactImpulse& impulse)
{
    for (int i = 0; i < b2_maxManifoldPoints; ++i) {
        normalImpulses[i] = impulse.normalImpulses[i];
        tangentImpulses[i] = impulse.tangentImpulses[i];
    }
    count = impulse.count;
}

float PhysicsContactImpulse::getNormalImpulse(int32 i) const
{
    // The bound is the array size, not count.
    return i >= 0 && i < b2_maxManifoldPoints ? normalImpulses[i] * PixelsPerMeter : 0.0f;
}

float PhysicsContactImpulse::getTangentImpulse(int32 i) const
{
    return i >= 0 && i < b2_maxManifoldPoints ? tangentImpulses[i] : 0.0f;
}

} // namespace editor
