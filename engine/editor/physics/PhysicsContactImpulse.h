#pragma once

#include <box2d/box2d.h>

namespace editor {

// A copy of Box2D's solver impulses of one contact, handed to post-solve callbacks.
class PhysicsContactImpulse {
public:
    PhysicsContactImpulse() {}
    ~PhysicsContactImpulse() {}

    void copyFrom(const b2ContactImpulse& impulse);

    int32 getCount() const { return count; }
    // Index outside 0 and 1: 0 (the record holds two points).
    // The normal impulse in pixel units (× PixelsPerMeter).
    float getNormalImpulse(int32 i) const;
    // The tangent impulse as Box2D gives it.
    float getTangentImpulse(int32 i) const;

    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    int32 count;
};

} // namespace editor
