/*
 * Checks joint definitions and setter arguments before they reach Box2D, and keeps the layer's own
 * joint data in step with a joint's life. validJointDef tests the bodies, then the fields of the
 * joint's kind, then the spring for the four definitions that carry one. For a new joint
 * adoptJoint stores its length, spring and limits as its kind needs, prepareJointsForStep
 * refreshes them for a step, and forgetJoint drops them. A refused setter call is logged and
 * returns false, leaving the joint as it was.
 */
#include "JointCompat.h"

#include "BridgeLog.h"
#include "Magnitudes.h"

#include <cmath>

namespace qf::box2d {
namespace {

bool finite(float value)
{
    return std::isfinite(value);
}

bool finite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

bool nonNegative(float value)
{
    // NaN and infinity fail as well as negatives; zero passes.
    return std::isfinite(value) && value >= 0.0f;
}

// A spring kind's Box2D definition carries no spring: 2.3's definitions give it (JointSprings.h).
bool noBox2DSpring(float stiffness, float damping)
{
    // The test is exact, since zero is what Box2D's definitions hold in these fields until they
    // are set.
    return stiffness == 0.0f && damping == 0.0f;
}

bool refuse(const char* what, const char* why)
{
    logRefusal("Box2D: %s refused: %s", what, why);
    return false;
}

template <typename Joint>
Joint* ofKind(b2Joint* joint, b2JointType type, const char* what)
{
    // Compares Box2D's own type, and on a mismatch logs and returns null. The setters below use
    // the result as a yes or no and go on with the pointer they were given.
    if (!joint || joint->GetType() != type) {
        logRefusal("Box2D: %s needs a joint of type %d", what, static_cast<int>(type));
        return nullptr;
    }
    return static_cast<Joint*>(joint);
}

bool validAnchors(const b2Vec2& a, const b2Vec2& b)
{
    return finite(a) && finite(b);
}

bool validAxis(const b2Vec2& axis)
{
    // Squared lengths are compared, which avoids a square root. The axis need not be a unit
    // vector: (2, 0) passes and (0, 0) fails.
    return finite(axis) && axis.LengthSquared() > b2_epsilon * b2_epsilon;
}

bool jointInWorld(const b2Joint* joint, const b2World* world)
{
    // Box2D's GetBodyA is not const, hence the cast; nothing is changed through it. A null joint
    // gives false, which the gear check below relies on.
    return joint && const_cast<b2Joint*>(joint)->GetBodyA()->GetWorld() == world;
}

// What each joint kind's definition needs beyond its bodies.
bool validKindFields(const b2World* world, const b2JointDef* def, const char** why)
{
    // Each case sets why before it tests, so the message is ready if the test fails; validJointDef
    // ignores it on success. The casts rely on def->type, so a definition must be of the class its
    // type names.
    switch (def->type) {
    case e_revoluteJoint: {
        const auto* d = static_cast<const b2RevoluteJointDef*>(def);
        *why = "revolute joint: non-finite value, limits beyond the largest magnitude, lowerAngle > upperAngle or "
               "negative maxMotorTorque";
        // The limits are tested even when enableLimit is false. Equal limits pass, so 0 and 0 is
        // accepted while 1 and 0.5 is refused.
        return validAnchors(d->localAnchorA, d->localAnchorB) && finite(d->referenceAngle) &&
               withinLargestMagnitude(d->lowerAngle) && withinLargestMagnitude(d->upperAngle) && d->lowerAngle <= d->upperAngle &&
               nonNegative(d->maxMotorTorque) && finite(d->motorSpeed);
    }
    case e_prismaticJoint: {
        const auto* d = static_cast<const b2PrismaticJointDef*>(def);
        *why = "prismatic joint: non-finite value, zero axis, limits beyond the largest magnitude, lowerTranslation > "
               "upperTranslation or negative maxMotorForce";
        return validAnchors(d->localAnchorA, d->localAnchorB) && validAxis(d->localAxisA) &&
               finite(d->referenceAngle) && withinLargestMagnitude(d->lowerTranslation) && withinLargestMagnitude(d->upperTranslation) &&
               d->lowerTranslation <= d->upperTranslation && nonNegative(d->maxMotorForce) && finite(d->motorSpeed);
    }
    case e_distanceJoint: {
        const auto* d = static_cast<const b2DistanceJointDef*>(def);
        *why = "distance joint: non-finite anchors, a length that is negative or beyond the largest magnitude, or a "
               "stiffness or damping (its spring is given as a frequency and a damping ratio)";
        // Zero length is accepted. Only length is looked at, not the definition's minLength and
        // maxLength.
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->length) && withinLargestMagnitude(d->length) &&
               noBox2DSpring(d->stiffness, d->damping);
    }
    case e_pulleyJoint: {
        const auto* d = static_cast<const b2PulleyJointDef*>(def);
        *why = "pulley joint: non-finite value, negative length or ratio not above zero";
        // A ratio of zero would take side B out of the pulley's total, lengthA plus ratio times
        // lengthB, so it must exceed b2_epsilon.
        return finite(d->groundAnchorA) && finite(d->groundAnchorB) && validAnchors(d->localAnchorA, d->localAnchorB) &&
               nonNegative(d->lengthA) && nonNegative(d->lengthB) && finite(d->ratio) && d->ratio > b2_epsilon;
    }
    case e_mouseJoint: {
        const auto* d = static_cast<const b2MouseJointDef*>(def);
        *why = "mouse joint: a target beyond the largest magnitude, a negative maxForce, or a stiffness or damping "
               "(its spring is given as a frequency and a damping ratio)";
        // There are no anchors to test: Box2D's mouse joint works out its anchor on body B from
        // the target.
        return withinLargestMagnitude(d->target) && nonNegative(d->maxForce) && noBox2DSpring(d->stiffness, d->damping);
    }
    case e_gearJoint: {
        const auto* d = static_cast<const b2GearJointDef*>(def);
        *why = "gear joint: joint1 and joint2 must be revolute or prismatic joints of this world whose body B "
               "is dynamic, ratio finite";
        // jointInWorld comes first because it stops a null joint before its type is read. The
        // const cast only reaches a getter that Box2D did not declare const.
        const auto coupled = [world](const b2Joint* joint) {
            return jointInWorld(joint, world) && !isRopeJoint(joint) &&
                   (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) &&
                   const_cast<b2Joint*>(joint)->GetBodyB()->GetType() == b2_dynamicBody;
        };
        return coupled(d->joint1) && coupled(d->joint2) && finite(d->ratio);
    }
    case e_wheelJoint: {
        const auto* d = static_cast<const b2WheelJointDef*>(def);
        *why = "wheel joint: non-finite value, zero axis, lowerTranslation > upperTranslation, negative "
               "maxMotorTorque, or a stiffness or damping (its spring is given as a frequency and a damping ratio)";
        // The translations need only be finite and in order here; the prismatic joint also bounds
        // them by the largest magnitude.
        return validAnchors(d->localAnchorA, d->localAnchorB) && validAxis(d->localAxisA) &&
               finite(d->lowerTranslation) && finite(d->upperTranslation) &&
               d->lowerTranslation <= d->upperTranslation && nonNegative(d->maxMotorTorque) && finite(d->motorSpeed) &&
               noBox2DSpring(d->stiffness, d->damping);
    }
    case e_weldJoint: {
        const auto* d = static_cast<const b2WeldJointDef*>(def);
        *why = "weld joint: non-finite value, or a stiffness or damping (its spring is given as a frequency and a "
               "damping ratio)";
        return validAnchors(d->localAnchorA, d->localAnchorB) && finite(d->referenceAngle) &&
               noBox2DSpring(d->stiffness, d->damping);
    }
    case e_frictionJoint: {
        const auto* d = static_cast<const b2FrictionJointDef*>(def);
        *why = "friction joint: non-finite anchors or negative maxForce or maxTorque";
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->maxForce) && nonNegative(d->maxTorque);
    }
    case e_motorJoint: {
        const auto* d = static_cast<const b2MotorJointDef*>(def);
        *why = "motor joint: an offset beyond the largest magnitude, negative maxForce or maxTorque, "
               "correctionFactor outside [0, 1]";
        return withinLargestMagnitude(d->linearOffset) && withinLargestMagnitude(d->angularOffset) && nonNegative(d->maxForce) &&
               nonNegative(d->maxTorque) && finite(d->correctionFactor) && d->correctionFactor >= 0.0f &&
               d->correctionFactor <= 1.0f;
    }
    case e_ropeJoint: {
        // The rope definition is the layer's own type, told from the others by the e_ropeJoint
        // tag.
        const auto* d = static_cast<const RopeJointDef*>(def);
        *why = "rope joint: non-finite anchors, or a maxLength that is negative or beyond the largest magnitude";
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->maxLength) && withinLargestMagnitude(d->maxLength);
    }
    default:
        *why = "unknown joint type";
        // Kinds without a case are refused rather than let through unchecked.
        return false;
    }
}

} // namespace

b2JointType jointType(const b2Joint* joint)
{
    // A rope joint is a Box2D distance joint underneath, so GetType alone would report
    // e_distanceJoint.
    return isRopeJoint(joint) ? e_ropeJoint : joint->GetType();
}

bool isActive(const b2Joint* joint)
{
    // Box2D's IsEnabled is true when both bodies are enabled, so a joint with one disabled body is
    // not active.
    return joint && joint->IsEnabled();
}

float wheelJointSpeed(const b2WheelJoint* joint)
{
    return joint->GetJointAngularSpeed();
}

bool setMaxForce(b2Joint* joint, float force)
{
    if (!joint) {
        return refuse("SetMaxForce", "no joint");
    }
    if (!nonNegative(force)) {
        logRefusal("Box2D: SetMaxForce refused: %g is not a finite force >= 0", static_cast<double>(force));
        return false;
    }
    // b2Joint has no common setter for the maximum force, so the kind picks the class to cast to.
    // Other kinds are refused and stay untouched.
    switch (jointType(joint)) {
    case e_frictionJoint:
        static_cast<b2FrictionJoint*>(joint)->SetMaxForce(force);
        return true;
    case e_motorJoint:
        static_cast<b2MotorJoint*>(joint)->SetMaxForce(force);
        return true;
    case e_mouseJoint:
        static_cast<b2MouseJoint*>(joint)->SetMaxForce(force);
        return true;
    default:
        return refuse("SetMaxForce", "the joint has no maximum force");
    }
}

bool setMaxTorque(b2Joint* joint, float torque)
{
    if (!joint) {
        return refuse("SetMaxTorque", "no joint");
    }
    if (!nonNegative(torque)) {
        logRefusal("Box2D: SetMaxTorque refused: %g is not a finite torque >= 0", static_cast<double>(torque));
        return false;
    }
    switch (jointType(joint)) {
    case e_frictionJoint:
        static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(torque);
        return true;
    case e_motorJoint:
        static_cast<b2MotorJoint*>(joint)->SetMaxTorque(torque);
        return true;
    default:
        return refuse("SetMaxTorque", "the joint has no maximum torque");
    }
}

bool setCorrectionFactor(b2MotorJoint* joint, float factor)
{
    if (!ofKind<b2MotorJoint>(joint, e_motorJoint, "SetCorrectionFactor")) {
        return false;
    }
    // The finite test is needed because NaN compares false with both bounds and would otherwise
    // get through.
    if (!finite(factor) || factor < 0.0f || factor > 1.0f) {
        logRefusal("Box2D: SetCorrectionFactor refused: %g is outside [0, 1]", static_cast<double>(factor));
        return false;
    }
    joint->SetCorrectionFactor(factor);
    return true;
}

bool setGearRatio(b2GearJoint* joint, float ratio)
{
    if (!ofKind<b2GearJoint>(joint, e_gearJoint, "SetRatio")) {
        return false;
    }
    // Zero and negative ratios pass, as they do for a gear definition in validKindFields.
    if (!finite(ratio)) {
        return refuse("SetRatio", "the ratio is not a finite number");
    }
    joint->SetRatio(ratio);
    return true;
}

bool setMouseTarget(b2MouseJoint* joint, const b2Vec2& target)
{
    if (!ofKind<b2MouseJoint>(joint, e_mouseJoint, "SetTarget")) {
        return false;
    }
    // The same bound as for the target in a definition, so a joint can't be given a target it
    // could not have been created with.
    if (!withinLargestMagnitude(target)) {
        logRefusal("Box2D: SetTarget refused: the target is not a finite point within %g", double{kLargestMagnitude});
        return false;
    }
    joint->SetTarget(target);
    return true;
}

bool setLinearOffset(b2MotorJoint* joint, const b2Vec2& offset)
{
    if (!ofKind<b2MotorJoint>(joint, e_motorJoint, "SetLinearOffset")) {
        return false;
    }
    if (!withinLargestMagnitude(offset)) {
        logRefusal("Box2D: SetLinearOffset refused: the offset is not a finite vector within %g",
                   double{kLargestMagnitude});
        return false;
    }
    joint->SetLinearOffset(offset);
    return true;
}

bool setAngularOffset(b2MotorJoint* joint, float offset)
{
    if (!ofKind<b2MotorJoint>(joint, e_motorJoint, "SetAngularOffset")) {
        return false;
    }
    if (!withinLargestMagnitude(offset)) {
        logRefusal("Box2D: SetAngularOffset refused: the offset %g is not a finite number within %g",
                   static_cast<double>(offset), double{kLargestMagnitude});
        return false;
    }
    joint->SetAngularOffset(offset);
    return true;
}

bool validJointDef(const b2World* world, const b2JointDef* def)
{
    if (!def) {
        return refuse("CreateJoint", "no definition");
    }
    // Both pointers are tested before GetWorld is called on them below.
    if (!def->bodyA || !def->bodyB) {
        return refuse("CreateJoint", "bodyA and bodyB must both be set");
    }
    if (def->bodyA == def->bodyB) {
        return refuse("CreateJoint", "a joint needs two different bodies");
    }
    if (def->bodyA->GetWorld() != world || def->bodyB->GetWorld() != world) {
        return refuse("CreateJoint", "both bodies must belong to this world");
    }
    const char* why = "";
    if (!validKindFields(world, def, &why)) {
        return refuse("CreateJoint", why);
    }
    return true;
}

bool validJointDef(const b2World* world, const DistanceJointDef* def)
{
    // The cast selects the general overload above; without it the call would pick this one again
    // and never end. The spring is tested only when the rest has passed.
    return validJointDef(world, static_cast<const b2JointDef*>(def)) && acceptsSpring(def->spring, "CreateJoint");
}

bool validJointDef(const b2World* world, const MouseJointDef* def)
{
    return validJointDef(world, static_cast<const b2JointDef*>(def)) && acceptsSpring(def->spring, "CreateJoint");
}

bool validJointDef(const b2World* world, const WeldJointDef* def)
{
    return validJointDef(world, static_cast<const b2JointDef*>(def)) && acceptsSpring(def->spring, "CreateJoint");
}

bool validJointDef(const b2World* world, const WheelJointDef* def)
{
    return validJointDef(world, static_cast<const b2JointDef*>(def)) && acceptsSpring(def->spring, "CreateJoint");
}

void adoptJoint(b2Joint* joint, const b2JointDef* def, const Spring& spring)
{
    // Nothing of a joint freed at the same address before may stay.
    forgetJoint(joint);
    // The definition's type is asked, since a rope joint and a distance joint have the same Box2D
    // type. The last argument marks the rope.
    if (def->type == e_ropeJoint) {
        keepLength(joint, static_cast<const RopeJointDef*>(def)->maxLength, true);
    } else if (def->type == e_distanceJoint) {
        keepLength(joint, static_cast<const b2DistanceJointDef*>(def)->length, false);
    }
    // For a kind without a spring the spring argument has no effect.
    if (hasSpring(joint)) {
        keepSpring(joint, spring);
    }
    keepLimits(joint);
}

void prepareJointsForStep(b2World* world, int32 positionIterations)
{
    // Each joint in the world's list is refreshed; of the three refreshes, only the length's takes
    // the number of position iterations.
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        refreshSpring(joint);
        refreshLimits(joint);
        refreshLength(joint, positionIterations);
    }
}

void forgetJoint(const b2Joint* joint)
{
    // Reached from announceJoint after the notice and from adoptJoint for a joint just made, so
    // each of these calls must accept a joint that has no records.
    forgetSpring(joint);
    forgetLimits(joint);
    forgetLengths(joint);
}

} // namespace qf::box2d
