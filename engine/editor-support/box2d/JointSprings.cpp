/*
 * Turns a spring's frequency and damping ratio into the stiffness and damping Box2D 2.4 takes. The
 * conversion needs the mass the spring moves, which for distance and wheel joints changes with the
 * bodies' positions, so the two given values are kept by joint and refreshSpring converts them
 * anew each time it is called. A setter goes through changeSpring, which checks the changed spring
 * and hands it to keepSpring to store and convert. JointLengths.cpp reads the kept frequency to
 * tell a sprung distance joint from a rigid rod.
 */
#include "JointSprings.h"

#include "BridgeLog.h"
#include "JointLengths.h"
#include "JointRecords.h"
#include "Magnitudes.h"


namespace qf::box2d {
namespace {

JointRecords<Spring>& springs()
{
    static JointRecords<Spring> records;
    return records;
}

// The inverse mass and rotational inertia (about the centre of mass) the solver moves a body by.
float inverseMass(const b2Body* body)
{
    // Static and kinematic bodies count as immovable, with an inverse mass of 0.
    return body->GetType() == b2_dynamicBody && body->GetMass() > 0.0f ? 1.0f / body->GetMass() : 0.0f;
}

float inverseInertia(const b2Body* body)
{
    if (body->GetType() != b2_dynamicBody || body->IsFixedRotation()) {
        return 0.0f;
    }
    const b2Vec2 centre = body->GetLocalCenter();
    // GetInertia is taken about the body's origin, so the share due to the centre's offset comes
    // off: inertia 5, mass 2 and a centre 1 away give 5 - 2 = 3. The test below guards against a
    // result of 0 or less.
    const float inertia = body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
    return inertia > 0.0f ? 1.0f / inertia : 0.0f;
}

// The body's arm from its centre of mass to a local point, in world axes.
b2Vec2 arm(const b2Body* body, const b2Vec2& localPoint)
{
    return b2Mul(body->GetTransform().q, localPoint - body->GetLocalCenter());
}

// The mass each kind's spring moves, worked out as 2.3 works it out at the start of a step.
float distanceSpringMass(const b2DistanceJoint* joint)
{
    // The casts are there because Box2D's body getters are not const; nothing is changed through
    // them.
    const b2Body* a = const_cast<b2DistanceJoint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2DistanceJoint*>(joint)->GetBodyB();
    const b2Vec2 rA = arm(a, joint->GetLocalAnchorA());
    const b2Vec2 rB = arm(b, joint->GetLocalAnchorB());
    b2Vec2 u = b->GetWorldCenter() + rB - a->GetWorldCenter() - rA;
    const float length = u.Length();
    if (length > b2_linearSlop) {
        u *= 1.0f / length;
    } else {
        // Anchors this close give no dependable direction. With u at zero the rotational terms
        // vanish and only the two inverse masses count.
        u.SetZero();
    }
    const float crAu = b2Cross(rA, u);
    const float crBu = b2Cross(rB, u);
    const float invMass = inverseMass(a) + inverseInertia(a) * crAu * crAu + inverseMass(b) + inverseInertia(b) * crBu * crBu;
    // Two bodies of mass 2 whose arms lie along u give 0.5 + 0.5 = 1, so a mass of 1. If neither
    // body can move, the mass is 0, and so are the stiffness and damping.
    return invMass != 0.0f ? 1.0f / invMass : 0.0f;
}

float wheelSpringMass(const b2WheelJoint* joint)
{
    const b2Body* a = const_cast<b2WheelJoint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2WheelJoint*>(joint)->GetBodyB();
    const b2Vec2 rA = arm(a, joint->GetLocalAnchorA());
    const b2Vec2 rB = arm(b, joint->GetLocalAnchorB());
    const b2Vec2 d = b->GetWorldCenter() + rB - a->GetWorldCenter() - rA;
    const b2Vec2 axis = b2Mul(a->GetTransform().q, joint->GetLocalAxisA());
    // Body A's arm runs to B's anchor, not to its own, because the axis turns with A.
    const float sAx = b2Cross(d + rA, axis);
    const float sBx = b2Cross(rB, axis);
    const float invMass = inverseMass(a) + inverseMass(b) + inverseInertia(a) * sAx * sAx + inverseInertia(b) * sBx * sBx;
    return invMass > 0.0f ? 1.0f / invMass : 0.0f;
}

float weldSpringMass(const b2WeldJoint* joint)
{
    // A weld's spring resists turning only, so inertia stands in for mass and the anchors play no
    // part.
    const float invI = inverseInertia(const_cast<b2WeldJoint*>(joint)->GetBodyA())
                       + inverseInertia(const_cast<b2WeldJoint*>(joint)->GetBodyB());
    return invI > 0.0f ? 1.0f / invI : 0.0f;
}

// 2.3's stiffness and damping for a spring moving that mass (in 2.3's order of operations).
template <typename Joint>
void setStiffness(Joint* joint, const Spring& spring, float mass)
{
    // A frequency of 0 means no spring, whatever the damping ratio or mass.
    if (spring.frequencyHz <= 0.0f) {
        joint->SetStiffness(0.0f);
        joint->SetDamping(0.0f);
        return;
    }
    // For mass 1, 1 Hz and ratio 0.5, omega is about 6.28, the damping 6.28 and the stiffness
    // 39.5.
    const float omega = 2.0f * b2_pi * spring.frequencyHz;
    joint->SetDamping(2.0f * mass * spring.dampingRatio * omega);
    joint->SetStiffness(mass * omega * omega);
}

// One part of the joint's spring, changed (refused, logged: a joint without a spring, a value
// acceptsSpring refuses).
bool changeSpring(b2Joint* joint, const char* what, float Spring::*part, float value)
{
    if (!joint || !hasSpring(joint)) {
        logRefusal("Box2D: %s refused: the joint has no spring", what);
        return false;
    }
    // Works on a copy, so a refused value leaves the kept spring as it was.
    Spring spring = springOf(joint);
    spring.*part = value;
    if (!acceptsSpring(spring, what)) {
        return false;
    }
    keepSpring(joint, spring);
    return true;
}

} // namespace

bool acceptsSpring(const Spring& spring, const char* what)
{
    return acceptsAmount(spring.frequencyHz, what, "frequency") && acceptsAmount(spring.dampingRatio, what, "damping ratio");
}

bool hasSpring(const b2Joint* joint)
{
    switch (joint->GetType()) {
    case e_distanceJoint:
        // Box2D sees a rope as a distance joint too; only the record made by keepLength tells them
        // apart, so that must exist first.
        return !isRopeJoint(joint);
    case e_mouseJoint:
    case e_weldJoint:
    case e_wheelJoint:
        return true;
    default:
        return false;
    }
}

void keepSpring(b2Joint* joint, const Spring& spring)
{
    // Stored first, since refreshSpring reads the spring back from the record.
    springs().keep(joint, spring);
    refreshSpring(joint);
}

Spring springOf(const b2Joint* joint)
{
    const Spring* kept = springs().find(joint);
    return kept ? *kept : Spring{};
}

bool setFrequency(b2Joint* joint, float frequencyHz)
{
    return changeSpring(joint, "SetFrequency", &Spring::frequencyHz, frequencyHz);
}

bool setDampingRatio(b2Joint* joint, float dampingRatio)
{
    return changeSpring(joint, "SetDampingRatio", &Spring::dampingRatio, dampingRatio);
}

void refreshSpring(b2Joint* joint)
{
    const Spring* kept = springs().find(joint);
    if (!kept) {
        return;
    }
    const Spring spring = *kept;
    switch (joint->GetType()) {
    case e_distanceJoint: {
        auto* distance = static_cast<b2DistanceJoint*>(joint);
        setStiffness(distance, spring, distanceSpringMass(distance));
        break;
    }
    case e_wheelJoint: {
        auto* wheel = static_cast<b2WheelJoint*>(joint);
        setStiffness(wheel, spring, wheelSpringMass(wheel));
        break;
    }
    case e_weldJoint: {
        auto* weld = static_cast<b2WeldJoint*>(joint);
        setStiffness(weld, spring, weldSpringMass(weld));
        break;
    }
    case e_mouseJoint: {
        auto* mouse = static_cast<b2MouseJoint*>(joint);
        if (spring.frequencyHz <= 0.0f) {
            // The mass of 0 is never used, as setStiffness returns early at this frequency.
            setStiffness(mouse, spring, 0.0f);
            break;
        }
        // 2.3 multiplies the mass by ω² worked out first.
        const float mass = mouse->GetBodyB()->GetMass();
        // A mouse joint pulls body B alone, and its whole mass counts wherever the target is. The
        // grouping of the product matters because float rounding can differ in the last digit.
        const float omega = 2.0f * b2_pi * spring.frequencyHz;
        mouse->SetDamping(2.0f * mass * spring.dampingRatio * omega);
        mouse->SetStiffness(mass * (omega * omega));
        break;
    }
    default:
        break;
    }
}

void forgetSpring(const b2Joint* joint)
{
    // Records are found by address, so one left behind could be taken for that of a later joint at
    // the same address.
    springs().forget(joint);
}

} // namespace qf::box2d
