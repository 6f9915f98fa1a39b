#pragma once

#include <box2d/box2d.h>

// Box2D 2.3's limits of revolute and prismatic joints on Box2D 2.4's. 2.3 finds a limit's state
// before each step: a joint past its lower or upper limit is held there for the step (its bodies
// may not move further past it, and are corrected back to within the slop, b2_angularSlop or
// b2_linearSlop, of it), a joint between its limits is free for the step. 2.4 instead stops a joint
// about to reach its limit exactly on it. refreshLimits gives 2.4's joint, before each step, limits
// that do what 2.3's do in that step, so that a joint comes to rest up to a slop past its limit as in
// 2.3; the 2.3 limits are what the getters read. Main thread only.
namespace qf::box2d {

// Remembers the 2.3 limits of a revolute or prismatic joint World::CreateJoint has just made.
void keepLimits(b2Joint* joint);

// Revolute and prismatic joints (and wheel joints, which take 2.4's limits as they are): refused
// (logged, nothing changes) for limits that are not finite numbers within the largest magnitude
// (Magnitudes.h) or lower > upper, and for a joint of another kind. New limits or a change of
// EnableLimit wake both bodies, as in 2.3.
bool setLimits(b2Joint* joint, float lower, float upper);
bool enableLimit(b2Joint* joint, bool flag);
bool isLimitEnabled(const b2Joint* joint);
float lowerLimit(const b2Joint* joint);
float upperLimit(const b2Joint* joint);

// 2.3's GetReactionTorque of any joint: a revolute joint's is its limit's alone (its motor's is
// GetMotorTorque), every other kind's is Box2D's.
float reactionTorque(b2Joint* joint, float inverseTimeStep);

// Before a step: the limits 2.4's joint holds this step, when its bodies are awake.
void refreshLimits(b2Joint* joint);

void forgetLimits(const b2Joint* joint);

} // namespace qf::box2d
