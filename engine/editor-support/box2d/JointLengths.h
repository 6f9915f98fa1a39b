#pragma once

#include <box2d/box2d.h>

// Box2D 2.3's distance and rope joints on Box2D 2.4's distance joint. A rope joint is a distance
// joint whose length may shrink freely but not grow past its maximum length; a distance joint
// without a spring is a rigid rod; one with a spring (JointSprings.h) is free between a length of 0
// and 2.4's largest one. 2.3 corrects a rigid rod off its length, and a rope stretched past its
// maximum, by at most b2_maxLinearCorrection (0.2 m) a position iteration, where 2.4 corrects all of
// it at once; so refreshLength gives 2.4's joint, before each step, the length that 2.3 reaches
// within that step's position iterations. Main thread only.
namespace qf::box2d {

// The limit states of 2.3's joints.
enum LimitState : int32 { e_inactiveLimit = 0, e_atLowerLimit = 1, e_atUpperLimit = 2, e_equalLimits = 3 };

// Gives a distance joint World::CreateJoint has just made its length (a rope joint, made from
// RopeJointDef, JointCompat.h, its maximum length).
void keepLength(b2Joint* joint, float length, bool rope);
bool isRopeJoint(const b2Joint* joint);

// A length the solver can step: finite, not negative, within the largest magnitude (Magnitudes.h).
// Logs "Box2D: <what> refused: ..." otherwise.
bool acceptsLength(float length, const char* what);

// 2.3's distance-joint SetLength and GetLength: the rod's or the spring's rest length (a rod pulls
// its bodies to it). Wakes no body, as in 2.3. Refused (logged): a joint of another kind, a length
// acceptsLength refuses.
bool setLength(b2Joint* distance, float length);
float length(const b2Joint* distance);

// Rope joints (null or another kind: 0 / nothing, logged). SetMaxLength wakes no body, as in 2.3.
float ropeMaxLength(const b2Joint* rope);
bool setRopeMaxLength(b2Joint* rope, float length);
// 2.3's limit state, worked out before the step the joint was last solved in: at the upper limit
// when the rope was then stretched past its maximum length, else inactive (a rope just taut).
LimitState ropeLimitState(const b2Joint* rope);

// Before a step of that many position iterations: the lengths 2.4's joint holds this step (and
// the rope's limit state, when its bodies are awake).
void refreshLength(b2Joint* joint, int32 positionIterations);

void forgetLengths(const b2Joint* joint);

} // namespace qf::box2d
