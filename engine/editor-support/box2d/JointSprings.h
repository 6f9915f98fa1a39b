#pragma once

#include <box2d/box2d.h>

// Box2D 2.3's springs on Box2D 2.4's joints. 2.3 gives a spring as a frequency and a damping ratio
// and works its stiffness k = m·ω² and damping c = 2·m·ζ·ω (ω = 2π·frequency) out at every step from
// the bodies as they are then, m being the mass the constraint moves: along the joint's axis for a
// distance and a wheel joint (the bodies' turning about the anchors counts), the inertias about the
// centres of mass for a weld joint, body B's mass for a mouse joint. 2.4 keeps a stiffness and a
// damping instead; refreshSpring sets them before each step (World::Step does). A frequency of 0 is no
// spring: a rigid rod (distance joint), a rigid weld, no suspension (wheel joint). Main thread only.
namespace qf::box2d {

struct Spring {
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// 2.3's definitions of the joints with a spring, with 2.3's defaults. World::CreateJoint takes them
// (a spring kind made from Box2D's own definition has no spring).
struct DistanceJointDef : b2DistanceJointDef {
    Spring spring;
};
struct MouseJointDef : b2MouseJointDef {
    Spring spring{5.0f, 0.7f};
};
struct WeldJointDef : b2WeldJointDef {
    Spring spring;
};
struct WheelJointDef : b2WheelJointDef {
    Spring spring{2.0f, 0.7f};
};

// A spring the solver can step: frequency and damping ratio finite, not negative and within the
// largest magnitude (Magnitudes.h). Logs "Box2D: <what> refused: ..." otherwise.
bool acceptsSpring(const Spring& spring, const char* what);

// Whether the joint is of a kind with a spring (a distance joint that is not a rope, a mouse, weld
// or wheel joint).
bool hasSpring(const b2Joint* joint);

// Gives a joint World::CreateJoint has just made its spring.
void keepSpring(b2Joint* joint, const Spring& spring);
// What the joint's spring was given as (0 Hz for a joint without one).
Spring springOf(const b2Joint* joint);

// The spring's setters (SetFrequency, SetDampingRatio; the wheel joint's SetSpringFrequencyHz and
// SetSpringDampingRatio). They wake no body, as in 2.3. Refused (logged, nothing changes): a joint of
// another kind, a value acceptsSpring refuses. A distance joint given 0 Hz becomes a rigid rod at its
// length, and one given a frequency a spring around it.
bool setFrequency(b2Joint* joint, float frequencyHz);
bool setDampingRatio(b2Joint* joint, float dampingRatio);

// The joint's stiffness and damping for the bodies as they are now.
void refreshSpring(b2Joint* joint);

void forgetSpring(const b2Joint* joint);

} // namespace qf::box2d
