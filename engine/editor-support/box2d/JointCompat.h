#pragma once

#include <box2d/box2d.h>

// The joint interface of Box2D 2.3 on top of 2.4: the rope joint (a distance joint with only a
// maximum length), springs given as frequency and damping ratio instead of stiffness and damping,
// and setters that refuse (logged) what would trip an assertion. Main thread only.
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

// The 2.3 limit states.
enum LimitState : int32 { e_inactiveLimit = 0, e_atLowerLimit = 1, e_atUpperLimit = 2, e_equalLimits = 3 };

bool isRopeJoint(const b2Joint* joint);
void markRopeJoint(b2Joint* joint);
void forgetRopeJoint(const b2Joint* joint);
// The 2.3 joint type: e_ropeJoint for a rope joint, else Box2D's.
b2JointType jointType(const b2Joint* joint);

// Rope joints (null or another kind: 0 / nothing, logged).
float ropeMaxLength(const b2Joint* rope);
void setRopeMaxLength(b2Joint* rope, float length);
// At the upper limit when the anchors are at least maxLength minus the linear slop apart.
LimitState ropeLimitState(const b2Joint* rope);

// Distance joints in 2.3 terms: frequency 0 makes a rigid rod at the joint's length; a positive
// frequency a spring of that frequency around it. Stiffness and damping are worked out from the
// bodies' masses at the time of the call (b2LinearStiffness) and read back the same way.
void distanceJointDefSetSpring(b2DistanceJointDef& def, float frequencyHz, float dampingRatio);
void setDistanceFrequency(b2DistanceJoint* joint, float frequencyHz);
float distanceFrequency(const b2DistanceJoint* joint);
void setDistanceDampingRatio(b2DistanceJoint* joint, float dampingRatio);
float distanceDampingRatio(const b2DistanceJoint* joint);

// Mouse, weld (angular) and wheel springs in 2.3 terms, the same way. A frequency of 0 turns the
// spring off (weld: rigid; wheel: no suspension spring).
void mouseJointDefSetSpring(b2MouseJointDef& def, float frequencyHz, float dampingRatio);
void setMouseFrequency(b2MouseJoint* joint, float frequencyHz);
float mouseFrequency(const b2MouseJoint* joint);
void setMouseDampingRatio(b2MouseJoint* joint, float dampingRatio);
float mouseDampingRatio(const b2MouseJoint* joint);
void weldJointDefSetSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio);
void setWeldFrequency(b2WeldJoint* joint, float frequencyHz);
float weldFrequency(const b2WeldJoint* joint);
void setWeldDampingRatio(b2WeldJoint* joint, float dampingRatio);
float weldDampingRatio(const b2WeldJoint* joint);
void wheelJointDefSetSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio);
void setWheelFrequency(b2WheelJoint* joint, float frequencyHz);
float wheelFrequency(const b2WheelJoint* joint);
void setWheelDampingRatio(b2WheelJoint* joint, float dampingRatio);
float wheelDampingRatio(const b2WheelJoint* joint);

// Active in 2.3 is enabled in 2.4.
bool isActive(const b2Joint* joint);

// Setters with assertions behind them; each refuses (logged, nothing changes) non-finite values,
// lower > upper, negative forces and torques, a correction factor outside [0, 1], and a joint
// whose world is inside a step where Box2D forbids it. false when refused.
bool setLimits(b2Joint* joint, float lower, float upper); // revolute, prismatic, wheel
bool setMaxForce(b2Joint* joint, float force);             // friction, motor, mouse
bool setMaxTorque(b2Joint* joint, float torque);           // friction, motor
bool setCorrectionFactor(b2MotorJoint* joint, float factor);
bool setGearRatio(b2GearJoint* joint, float ratio);
bool setMouseTarget(b2MouseJoint* joint, const b2Vec2& target);

// Checks a joint definition before b2World::CreateJoint sees it; logs and returns false for
// anything the library would assert on or that is not a finite number.
bool validJointDef(const b2World* world, const b2JointDef* def);

} // namespace qf::box2d
