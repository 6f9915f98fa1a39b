#include "JointCompat.h"

#include "BridgeLog.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace qf::box2d {
namespace {

// The frequency and damping ratio last given in 2.3 terms, read back as they were given.
struct Spring {
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

std::unordered_set<const b2Joint*>& ropeJoints()
{
    static std::unordered_set<const b2Joint*> joints;
    return joints;
}

std::unordered_map<const b2Joint*, Spring>& springs()
{
    static std::unordered_map<const b2Joint*, Spring> table;
    return table;
}

// The longest length a distance joint takes (Box2D clamps to the same bound).
constexpr float kHugeLength = 100000.0f * b2_lengthUnitsPerMeter;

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
    return std::isfinite(value) && value >= 0.0f;
}

// The mass (or rotational inertia) that b2LinearStiffness / b2AngularStiffness work with.
float springMass(const b2Body* bodyA, const b2Body* bodyB, bool angular)
{
    const float a = angular ? bodyA->GetInertia() : bodyA->GetMass();
    const float b = angular ? bodyB->GetInertia() : bodyB->GetMass();
    if (a > 0.0f && b > 0.0f) {
        return a * b / (a + b);
    }
    return a > 0.0f ? a : b;
}

void toStiffness(float& stiffness, float& damping, const Spring& spring, const b2Body* bodyA, const b2Body* bodyB,
                 bool angular)
{
    if (spring.frequencyHz <= 0.0f) {
        stiffness = 0.0f;
        damping = 0.0f;
        return;
    }
    if (angular) {
        b2AngularStiffness(stiffness, damping, spring.frequencyHz, spring.dampingRatio, bodyA, bodyB);
    } else {
        b2LinearStiffness(stiffness, damping, spring.frequencyHz, spring.dampingRatio, bodyA, bodyB);
    }
}

Spring fromStiffness(const b2Joint* joint, float stiffness, float damping, bool angular)
{
    const auto found = springs().find(joint);
    if (found != springs().end()) {
        return found->second;
    }
    b2Joint* mutableJoint = const_cast<b2Joint*>(joint);
    const float mass = springMass(mutableJoint->GetBodyA(), mutableJoint->GetBodyB(), angular);
    if (mass <= 0.0f || stiffness <= 0.0f) {
        return {};
    }
    const float omega = std::sqrt(stiffness / mass);
    return {omega / (2.0f * b2_pi), damping / (2.0f * mass * omega)};
}

bool validSpring(const char* what, float frequencyHz, float dampingRatio)
{
    if (!nonNegative(frequencyHz) || !nonNegative(dampingRatio)) {
        logRefusal("Box2D: %s: frequency %g and damping ratio %g must be finite and not negative", what,
                   static_cast<double>(frequencyHz), static_cast<double>(dampingRatio));
        return false;
    }
    return true;
}

bool refuse(const char* what, const char* why)
{
    logRefusal("Box2D: %s refused: %s", what, why);
    return false;
}

template <typename Joint>
Joint* ofKind(b2Joint* joint, b2JointType type, const char* what)
{
    if (!joint || joint->GetType() != type) {
        logRefusal("Box2D: %s needs a joint of type %d", what, static_cast<int>(type));
        return nullptr;
    }
    return static_cast<Joint*>(joint);
}

// Distance-joint lengths for a spring (free between the slop and kHugeLength) or a rigid rod.
void applyDistanceMode(b2DistanceJoint* joint, bool spring)
{
    if (spring) {
        joint->SetMaxLength(kHugeLength);
        joint->SetMinLength(0.0f);
    } else {
        const float length = joint->GetLength();
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    }
}

bool validAnchors(const b2Vec2& a, const b2Vec2& b)
{
    return finite(a) && finite(b);
}

bool validAxis(const b2Vec2& axis)
{
    return finite(axis) && axis.LengthSquared() > b2_epsilon * b2_epsilon;
}

bool jointInWorld(const b2Joint* joint, const b2World* world)
{
    return joint && const_cast<b2Joint*>(joint)->GetBodyA()->GetWorld() == world;
}

// What each joint kind's definition needs beyond its bodies.
bool validKindFields(const b2World* world, const b2JointDef* def, const char** why)
{
    switch (def->type) {
    case e_revoluteJoint: {
        const auto* d = static_cast<const b2RevoluteJointDef*>(def);
        *why = "revolute joint: non-finite value or lowerAngle > upperAngle or negative maxMotorTorque";
        return validAnchors(d->localAnchorA, d->localAnchorB) && finite(d->referenceAngle) &&
               finite(d->lowerAngle) && finite(d->upperAngle) && d->lowerAngle <= d->upperAngle &&
               nonNegative(d->maxMotorTorque) && finite(d->motorSpeed);
    }
    case e_prismaticJoint: {
        const auto* d = static_cast<const b2PrismaticJointDef*>(def);
        *why = "prismatic joint: non-finite value, zero axis, lowerTranslation > upperTranslation or negative "
               "maxMotorForce";
        return validAnchors(d->localAnchorA, d->localAnchorB) && validAxis(d->localAxisA) &&
               finite(d->referenceAngle) && finite(d->lowerTranslation) && finite(d->upperTranslation) &&
               d->lowerTranslation <= d->upperTranslation && nonNegative(d->maxMotorForce) && finite(d->motorSpeed);
    }
    case e_distanceJoint: {
        const auto* d = static_cast<const b2DistanceJointDef*>(def);
        *why = "distance joint: non-finite value or negative length, stiffness or damping";
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->length) && nonNegative(d->minLength) &&
               !std::isnan(d->maxLength) && d->maxLength >= 0.0f && nonNegative(d->stiffness) &&
               nonNegative(d->damping);
    }
    case e_pulleyJoint: {
        const auto* d = static_cast<const b2PulleyJointDef*>(def);
        *why = "pulley joint: non-finite value, negative length or ratio not above zero";
        return finite(d->groundAnchorA) && finite(d->groundAnchorB) && validAnchors(d->localAnchorA, d->localAnchorB) &&
               nonNegative(d->lengthA) && nonNegative(d->lengthB) && finite(d->ratio) && d->ratio > b2_epsilon;
    }
    case e_mouseJoint: {
        const auto* d = static_cast<const b2MouseJointDef*>(def);
        *why = "mouse joint: non-finite target or negative maxForce, stiffness or damping";
        return finite(d->target) && nonNegative(d->maxForce) && nonNegative(d->stiffness) && nonNegative(d->damping);
    }
    case e_gearJoint: {
        const auto* d = static_cast<const b2GearJointDef*>(def);
        *why = "gear joint: joint1 and joint2 must be revolute or prismatic joints of this world whose body B "
               "is dynamic, ratio finite";
        const auto coupled = [world](const b2Joint* joint) {
            return jointInWorld(joint, world) && !isRopeJoint(joint) &&
                   (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) &&
                   const_cast<b2Joint*>(joint)->GetBodyB()->GetType() == b2_dynamicBody;
        };
        return coupled(d->joint1) && coupled(d->joint2) && finite(d->ratio);
    }
    case e_wheelJoint: {
        const auto* d = static_cast<const b2WheelJointDef*>(def);
        *why = "wheel joint: non-finite value, zero axis, lowerTranslation > upperTranslation or negative "
               "force, stiffness or damping";
        return validAnchors(d->localAnchorA, d->localAnchorB) && validAxis(d->localAxisA) &&
               finite(d->lowerTranslation) && finite(d->upperTranslation) &&
               d->lowerTranslation <= d->upperTranslation && nonNegative(d->maxMotorTorque) && finite(d->motorSpeed) &&
               nonNegative(d->stiffness) && nonNegative(d->damping);
    }
    case e_weldJoint: {
        const auto* d = static_cast<const b2WeldJointDef*>(def);
        *why = "weld joint: non-finite value or negative stiffness or damping";
        return validAnchors(d->localAnchorA, d->localAnchorB) && finite(d->referenceAngle) &&
               nonNegative(d->stiffness) && nonNegative(d->damping);
    }
    case e_frictionJoint: {
        const auto* d = static_cast<const b2FrictionJointDef*>(def);
        *why = "friction joint: non-finite anchors or negative maxForce or maxTorque";
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->maxForce) && nonNegative(d->maxTorque);
    }
    case e_motorJoint: {
        const auto* d = static_cast<const b2MotorJointDef*>(def);
        *why = "motor joint: non-finite offset, negative maxForce or maxTorque, correctionFactor outside [0, 1]";
        return finite(d->linearOffset) && finite(d->angularOffset) && nonNegative(d->maxForce) &&
               nonNegative(d->maxTorque) && finite(d->correctionFactor) && d->correctionFactor >= 0.0f &&
               d->correctionFactor <= 1.0f;
    }
    case e_ropeJoint: {
        const auto* d = static_cast<const RopeJointDef*>(def);
        *why = "rope joint: non-finite anchors or maxLength, or a negative maxLength";
        return validAnchors(d->localAnchorA, d->localAnchorB) && nonNegative(d->maxLength);
    }
    default:
        *why = "unknown joint type";
        return false;
    }
}

} // namespace

bool isRopeJoint(const b2Joint* joint)
{
    return !ropeJoints().empty() && ropeJoints().count(joint) != 0;
}

void markRopeJoint(b2Joint* joint)
{
    ropeJoints().insert(joint);
}

void forgetRopeJoint(const b2Joint* joint)
{
    if (!ropeJoints().empty()) {
        ropeJoints().erase(joint);
    }
    if (!springs().empty()) {
        springs().erase(joint);
    }
}

b2JointType jointType(const b2Joint* joint)
{
    return isRopeJoint(joint) ? e_ropeJoint : joint->GetType();
}

float ropeMaxLength(const b2Joint* rope)
{
    if (!rope || !isRopeJoint(rope)) {
        logRefusal("Box2D: GetMaxLength needs a rope joint");
        return 0.0f;
    }
    return static_cast<const b2DistanceJoint*>(rope)->GetMaxLength();
}

void setRopeMaxLength(b2Joint* rope, float length)
{
    if (!rope || !isRopeJoint(rope)) {
        logRefusal("Box2D: SetMaxLength needs a rope joint");
        return;
    }
    if (!nonNegative(length)) {
        logRefusal("Box2D: SetMaxLength refused: %g is not a finite length", static_cast<double>(length));
        return;
    }
    auto* distance = static_cast<b2DistanceJoint*>(rope);
    distance->SetLength(length);
    distance->SetMaxLength(length);
    distance->SetMinLength(0.0f);
}

LimitState ropeLimitState(const b2Joint* rope)
{
    if (!rope || !isRopeJoint(rope)) {
        logRefusal("Box2D: GetLimitState needs a rope joint");
        return e_inactiveLimit;
    }
    const auto* distance = static_cast<const b2DistanceJoint*>(rope);
    const b2Vec2 d = const_cast<b2DistanceJoint*>(distance)->GetAnchorB() -
                     const_cast<b2DistanceJoint*>(distance)->GetAnchorA();
    return d.Length() >= distance->GetMaxLength() - b2_linearSlop ? e_atUpperLimit : e_inactiveLimit;
}

void distanceJointDefSetSpring(b2DistanceJointDef& def, float frequencyHz, float dampingRatio)
{
    if (!validSpring("distance joint", frequencyHz, dampingRatio)) {
        return;
    }
    if (!def.bodyA || !def.bodyB) {
        logRefusal("Box2D: distance joint spring needs both bodies set first");
        return;
    }
    toStiffness(def.stiffness, def.damping, {frequencyHz, dampingRatio}, def.bodyA, def.bodyB, false);
    if (frequencyHz > 0.0f) {
        def.minLength = 0.0f;
        def.maxLength = kHugeLength;
    } else {
        def.minLength = def.length;
        def.maxLength = def.length;
    }
}

namespace {

template <typename Joint, typename SetStiffness, typename SetDamping>
void setSpring(Joint* joint, Spring spring, bool angular, SetStiffness setStiffness, SetDamping setDamping)
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    toStiffness(stiffness, damping, spring, joint->GetBodyA(), joint->GetBodyB(), angular);
    setStiffness(joint, stiffness);
    setDamping(joint, damping);
    springs()[joint] = spring;
}

template <typename Joint>
Spring springOf(const Joint* joint, bool angular)
{
    return fromStiffness(joint, joint->GetStiffness(), joint->GetDamping(), angular);
}

template <typename Joint>
void setFrequencyOf(Joint* joint, const char* what, float frequencyHz, bool angular)
{
    if (!joint) {
        logRefusal("Box2D: %s: no joint", what);
        return;
    }
    Spring spring = springOf(joint, angular);
    if (!validSpring(what, frequencyHz, spring.dampingRatio)) {
        return;
    }
    spring.frequencyHz = frequencyHz;
    setSpring(
        joint, spring, angular, [](Joint* j, float k) { j->SetStiffness(k); },
        [](Joint* j, float d) { j->SetDamping(d); });
}

template <typename Joint>
void setDampingRatioOf(Joint* joint, const char* what, float dampingRatio, bool angular)
{
    if (!joint) {
        logRefusal("Box2D: %s: no joint", what);
        return;
    }
    Spring spring = springOf(joint, angular);
    if (!validSpring(what, spring.frequencyHz, dampingRatio)) {
        return;
    }
    spring.dampingRatio = dampingRatio;
    setSpring(
        joint, spring, angular, [](Joint* j, float k) { j->SetStiffness(k); },
        [](Joint* j, float d) { j->SetDamping(d); });
}

template <typename Def>
void defSpring(Def& def, const char* what, float frequencyHz, float dampingRatio, bool angular)
{
    if (!validSpring(what, frequencyHz, dampingRatio)) {
        return;
    }
    if (!def.bodyA || !def.bodyB) {
        logRefusal("Box2D: %s spring needs both bodies set first", what);
        return;
    }
    toStiffness(def.stiffness, def.damping, {frequencyHz, dampingRatio}, def.bodyA, def.bodyB, angular);
}

} // namespace

void setDistanceFrequency(b2DistanceJoint* joint, float frequencyHz)
{
    setFrequencyOf(joint, "distance joint", frequencyHz, false);
    if (joint && nonNegative(frequencyHz) && !isRopeJoint(joint)) {
        applyDistanceMode(joint, frequencyHz > 0.0f);
    }
}

float distanceFrequency(const b2DistanceJoint* joint)
{
    return joint ? springOf(joint, false).frequencyHz : 0.0f;
}

void setDistanceDampingRatio(b2DistanceJoint* joint, float dampingRatio)
{
    setDampingRatioOf(joint, "distance joint", dampingRatio, false);
}

float distanceDampingRatio(const b2DistanceJoint* joint)
{
    return joint ? springOf(joint, false).dampingRatio : 0.0f;
}

void mouseJointDefSetSpring(b2MouseJointDef& def, float frequencyHz, float dampingRatio)
{
    defSpring(def, "mouse joint", frequencyHz, dampingRatio, false);
}

void setMouseFrequency(b2MouseJoint* joint, float frequencyHz)
{
    setFrequencyOf(joint, "mouse joint", frequencyHz, false);
}

float mouseFrequency(const b2MouseJoint* joint)
{
    return joint ? springOf(joint, false).frequencyHz : 0.0f;
}

void setMouseDampingRatio(b2MouseJoint* joint, float dampingRatio)
{
    setDampingRatioOf(joint, "mouse joint", dampingRatio, false);
}

float mouseDampingRatio(const b2MouseJoint* joint)
{
    return joint ? springOf(joint, false).dampingRatio : 0.0f;
}

void weldJointDefSetSpring(b2WeldJointDef& def, float frequencyHz, float dampingRatio)
{
    defSpring(def, "weld joint", frequencyHz, dampingRatio, true);
}

void setWeldFrequency(b2WeldJoint* joint, float frequencyHz)
{
    setFrequencyOf(joint, "weld joint", frequencyHz, true);
}

float weldFrequency(const b2WeldJoint* joint)
{
    return joint ? springOf(joint, true).frequencyHz : 0.0f;
}

void setWeldDampingRatio(b2WeldJoint* joint, float dampingRatio)
{
    setDampingRatioOf(joint, "weld joint", dampingRatio, true);
}

float weldDampingRatio(const b2WeldJoint* joint)
{
    return joint ? springOf(joint, true).dampingRatio : 0.0f;
}

void wheelJointDefSetSpring(b2WheelJointDef& def, float frequencyHz, float dampingRatio)
{
    defSpring(def, "wheel joint", frequencyHz, dampingRatio, false);
}

void setWheelFrequency(b2WheelJoint* joint, float frequencyHz)
{
    setFrequencyOf(joint, "wheel joint", frequencyHz, false);
}

float wheelFrequency(const b2WheelJoint* joint)
{
    return joint ? springOf(joint, false).frequencyHz : 0.0f;
}

void setWheelDampingRatio(b2WheelJoint* joint, float dampingRatio)
{
    setDampingRatioOf(joint, "wheel joint", dampingRatio, false);
}

float wheelDampingRatio(const b2WheelJoint* joint)
{
    return joint ? springOf(joint, false).dampingRatio : 0.0f;
}

bool isActive(const b2Joint* joint)
{
    return joint && joint->IsEnabled();
}

bool setLimits(b2Joint* joint, float lower, float upper)
{
    if (!joint) {
        return refuse("SetLimits", "no joint");
    }
    if (!finite(lower) || !finite(upper) || lower > upper) {
        logRefusal("Box2D: SetLimits refused: lower %g and upper %g must be finite with lower <= upper",
                   static_cast<double>(lower), static_cast<double>(upper));
        return false;
    }
    switch (jointType(joint)) {
    case e_revoluteJoint:
        static_cast<b2RevoluteJoint*>(joint)->SetLimits(lower, upper);
        return true;
    case e_prismaticJoint:
        static_cast<b2PrismaticJoint*>(joint)->SetLimits(lower, upper);
        return true;
    case e_wheelJoint:
        static_cast<b2WheelJoint*>(joint)->SetLimits(lower, upper);
        return true;
    default:
        return refuse("SetLimits", "the joint has no limits");
    }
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
    if (!finite(target)) {
        return refuse("SetTarget", "the target is not a finite point");
    }
    joint->SetTarget(target);
    return true;
}

bool validJointDef(const b2World* world, const b2JointDef* def)
{
    if (!def) {
        return refuse("CreateJoint", "no definition");
    }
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

} // namespace qf::box2d
