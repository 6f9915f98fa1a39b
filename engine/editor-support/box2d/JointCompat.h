#pragma once

#include "JointLengths.h"
#include "JointLimits.h"
#include "JointSprings.h"

#include <box2d/box2d.h>

// The joint interface of Box2D 2.3 on top of 2.4: the rope joint (a distance joint with only a
// maximum length, JointLengths.h), springs given as frequency and damping ratio (JointSprings.h),
// 2.3's limits (JointLimits.h), the getters that read what 2.3's read, and setters that refuse
// (logged) what would trip an assertion or what the solver cannot step. Main thread only.
namespace qf::box2d {

inline constexpr const char* kRopeJointTypeName = "11b2RopeJoint";

// The 2.3 rope joint definition. World::CreateJoint makes a distance joint from it whose length may
// shrink freely but never grow past maxLength; the joint is then known as a rope joint.
struct RopeJointDef : b2JointDef {
    RopeJointDef() { type = e_ropeJoint; }
    b2Vec2 localAnchorA{-1.0f, 0.0f};
    b2Vec2 localAnchorB{1.0f, 0.0f};
    float maxLength = 0.0f;
};

// The 2.3 joint type: e_ropeJoint for a rope joint, else Box2D's.
b2JointType jointType(const b2Joint* joint);

// Active in 2.3 is enabled in 2.4.
bool isActive(const b2Joint* joint);

// 2.3's wheel joint speed: the wheel's turning speed relative to body A (ωB - ωA), in radians per second.
float wheelJointSpeed(const b2WheelJoint* joint);

// Setters with assertions behind them; each refuses (logged, nothing changes) non-finite values,
// negative forces and torques, a correction factor outside [0, 1], and a target or offset beyond the
// largest magnitude (Magnitudes.h). false when refused.
bool setMaxForce(b2Joint* joint, float force);             // friction, motor, mouse
bool setMaxTorque(b2Joint* joint, float torque);           // friction, motor
bool setCorrectionFactor(b2MotorJoint* joint, float factor);
bool setGearRatio(b2GearJoint* joint, float ratio);
bool setMouseTarget(b2MouseJoint* joint, const b2Vec2& target);
// Both wake the bodies when the offset changes, as in 2.3.
bool setLinearOffset(b2MotorJoint* joint, const b2Vec2& offset);
bool setAngularOffset(b2MotorJoint* joint, float offset);

// Checks a joint definition before b2World::CreateJoint sees it; logs and returns false for
// anything the library would assert on, that is not a finite number or that the solver cannot
// step. A joint with a spring takes it from 2.3's definition (JointSprings.h): Box2D's own
// definition of one may give no stiffness or damping.
bool validJointDef(const b2World* world, const b2JointDef* def);
bool validJointDef(const b2World* world, const DistanceJointDef* def);
bool validJointDef(const b2World* world, const MouseJointDef* def);
bool validJointDef(const b2World* world, const WeldJointDef* def);
bool validJointDef(const b2World* world, const WheelJointDef* def);

// What 2.3 keeps of a joint that World::CreateJoint has just made from the definition, and its spring.
void adoptJoint(b2Joint* joint, const b2JointDef* def, const Spring& spring);
// Before each step of the world (World::Step): every joint's springs, limits and lengths as 2.3 has
// them for the bodies as they are (JointSprings.h, JointLimits.h, JointLengths.h).
void prepareJointsForStep(b2World* world, int32 positionIterations);
// Forgets what was kept of a joint that is freed.
void forgetJoint(const b2Joint* joint);

} // namespace qf::box2d
