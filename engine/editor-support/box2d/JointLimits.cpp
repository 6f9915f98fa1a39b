/*
 * Keeps the limits a caller gave a revolute or prismatic joint in a record of their own, because
 * the limits inside Box2D's joint are rewritten to suit the coming step. keepLimits fills the
 * record from a new joint, the setters change it, and both finish in refreshLimits, which works
 * out Box2D's limits from the record and the joint's present position. The getters answer from the
 * record, so they don't show those temporary values. A wheel joint gets no record, and its calls
 * go straight to Box2D.
 */
#include "JointLimits.h"

#include "BridgeLog.h"
#include "JointRecords.h"
#include "Magnitudes.h"

#include <cmath>

namespace qf::box2d {
namespace {

// The limits as the caller set them. Box2D's joint may differ from them for a step: its flag is
// off between the limits, and a prismatic bound may lie up to a slop further out.
struct Limits {
    bool enabled = false;
    float lower = 0.0f;
    float upper = 0.0f;
};

JointRecords<Limits>& limits()
{
    static JointRecords<Limits> records;
    return records;
}

// Null for a wheel joint, which keepLimits passes over; the setters and getters take that as the
// sign to use Box2D's own limits.
Limits* limitsOf(const b2Joint* joint)
{
    return limits().find(joint);
}

bool revolute(const b2Joint* joint)
{
    return joint->GetType() == e_revoluteJoint;
}

// Box2D's own limits of the three kinds that have them.
struct Box2DLimits {
    bool enabled;
    float lower;
    float upper;
};

// The default case casts to a wheel joint unchecked, so the caller must first have passed
// hasLimits or hold a record for the joint.
Box2DLimits box2DLimits(const b2Joint* joint)
{
    switch (joint->GetType()) {
    case e_revoluteJoint: {
        const auto* j = static_cast<const b2RevoluteJoint*>(joint);
        return {j->IsLimitEnabled(), j->GetLowerLimit(), j->GetUpperLimit()};
    }
    case e_prismaticJoint: {
        const auto* j = static_cast<const b2PrismaticJoint*>(joint);
        return {j->IsLimitEnabled(), j->GetLowerLimit(), j->GetUpperLimit()};
    }
    default: {
        const auto* j = static_cast<const b2WheelJoint*>(joint);
        return {j->IsLimitEnabled(), j->GetLowerLimit(), j->GetUpperLimit()};
    }
    }
}

// Each of these wakes both bodies when it changes something, and forgets the limit's impulses.
void setBox2DLimits(b2Joint* joint, float lower, float upper)
{
    switch (joint->GetType()) {
    case e_revoluteJoint:
        static_cast<b2RevoluteJoint*>(joint)->SetLimits(lower, upper);
        break;
    case e_prismaticJoint:
        static_cast<b2PrismaticJoint*>(joint)->SetLimits(lower, upper);
        break;
    default:
        static_cast<b2WheelJoint*>(joint)->SetLimits(lower, upper);
        break;
    }
}

void enableBox2DLimit(b2Joint* joint, bool flag)
{
    switch (joint->GetType()) {
    case e_revoluteJoint:
        static_cast<b2RevoluteJoint*>(joint)->EnableLimit(flag);
        break;
    case e_prismaticJoint:
        static_cast<b2PrismaticJoint*>(joint)->EnableLimit(flag);
        break;
    default:
        static_cast<b2WheelJoint*>(joint)->EnableLimit(flag);
        break;
    }
}

bool hasLimits(const b2Joint* joint, const char* what)
{
    // A null joint counts as e_unknownJoint and is refused like any other kind without limits.
    const b2JointType type = joint ? joint->GetType() : e_unknownJoint;
    if (type != e_revoluteJoint && type != e_prismaticJoint && type != e_wheelJoint) {
        logRefusal("Box2D: %s refused: the joint has no limits", what);
        return false;
    }
    return true;
}

// A prismatic joint past its limit. 2.3 holds it where it is (it may not go further) and corrects
// it back to the slop past the limit; 2.4 corrects it onto its limit, which is therefore put where
// 2.3 holds it: where the joint is, within the slop. The limit stays where it was while the joint
// has not moved off it by more than the solver's rounding (changing it wakes the bodies).
float heldAt(float position, float first, float last, float current)
{
    // With a lower limit of 0 and a slop of 0.005 the range is -0.005 to 0: a joint at -0.003 is
    // held at -0.003, one at -0.02 at -0.005, which leaves 0.015 to correct.
    const float held = b2Clamp(position, first, last);
    constexpr float kRounding = 1e-5f;
    // Returning current itself, not a value close to it, lets the exact comparison in
    // refreshLimits find no change.
    return std::fabs(held - current) <= kRounding ? current : held;
}

void wakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

} // namespace

void keepLimits(b2Joint* joint)
{
    if (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint) {
        // Read before refreshLimits runs, which may overwrite these very values in Box2D's joint.
        const Box2DLimits given = box2DLimits(joint);
        limits().keep(joint, Limits{given.enabled, given.lower, given.upper});
        refreshLimits(joint);
    }
}

bool setLimits(b2Joint* joint, float lower, float upper)
{
    if (!hasLimits(joint, "SetLimits")) {
        return false;
    }
    // NaN would slip through lower > upper, since comparisons with it are false, hence the
    // isfinite tests. Equal limits are accepted.
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper || !withinLargestMagnitude(lower)
        || !withinLargestMagnitude(upper)) {
        logRefusal("Box2D: SetLimits refused: lower %g and upper %g must be finite numbers within %g with lower <= "
                   "upper",
                   static_cast<double>(lower), static_cast<double>(upper), double{kLargestMagnitude});
        return false;
    }
    Limits* kept = limitsOf(joint);
    if (!kept) {
        setBox2DLimits(joint, lower, upper);
        return true;
    }
    if (lower != kept->lower || upper != kept->upper) {
        // Must come before refreshLimits, which does nothing while both bodies sleep. If the limit
        // is disabled, the new values stay in the record until enableLimit turns it on.
        wakeBodies(joint);
        kept->lower = lower;
        kept->upper = upper;
        refreshLimits(joint);
    }
    return true;
}

bool enableLimit(b2Joint* joint, bool flag)
{
    if (!hasLimits(joint, "EnableLimit")) {
        return false;
    }
    Limits* kept = limitsOf(joint);
    if (!kept) {
        enableBox2DLimit(joint, flag);
        return true;
    }
    if (flag != kept->enabled) {
        wakeBodies(joint);
        kept->enabled = flag;
        // Needed for switching off: refreshLimits returns at once for a disabled limit and would
        // leave Box2D's flag set.
        enableBox2DLimit(joint, flag);
        refreshLimits(joint);
    }
    return true;
}

bool isLimitEnabled(const b2Joint* joint)
{
    if (!hasLimits(joint, "IsLimitEnabled")) {
        return false;
    }
    const Limits* kept = limitsOf(joint);
    // Box2D's flag won't do for a joint with a record, as refreshLimits clears it whenever the
    // joint is between its limits.
    return kept ? kept->enabled : box2DLimits(joint).enabled;
}

float lowerLimit(const b2Joint* joint)
{
    if (!hasLimits(joint, "GetLowerLimit")) {
        return 0.0f;
    }
    const Limits* kept = limitsOf(joint);
    return kept ? kept->lower : box2DLimits(joint).lower;
}

float upperLimit(const b2Joint* joint)
{
    if (!hasLimits(joint, "GetUpperLimit")) {
        return 0.0f;
    }
    const Limits* kept = limitsOf(joint);
    return kept ? kept->upper : box2DLimits(joint).upper;
}

float reactionTorque(b2Joint* joint, float inverseTimeStep)
{
    const float torque = joint->GetReactionTorque(inverseTimeStep);
    if (!revolute(joint)) {
        return torque;
    }
    // Box2D's figure for a revolute joint includes the motor: 12 in all with 5 from the motor
    // leaves 7 for the limit.
    return torque - static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(inverseTimeStep);
}

void refreshLimits(b2Joint* joint)
{
    const Limits* kept = limitsOf(joint);
    // Sleeping joints are left alone because changing Box2D's limits would wake their bodies.
    if (!kept || !kept->enabled || !(joint->GetBodyA()->IsAwake() || joint->GetBodyB()->IsAwake())) {
        return;
    }
    // 2.3's limit state for this step, from where the joint is now.
    const bool turning = revolute(joint);
    const float slop = turning ? b2_angularSlop : b2_linearSlop;
    // The cast to a prismatic joint holds because keepLimits makes records for these two kinds
    // only.
    const float position = turning ? static_cast<b2RevoluteJoint*>(joint)->GetJointAngle()
                                   : static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation();
    float lower = kept->lower;
    float upper = kept->upper;
    const Box2DLimits now = box2DLimits(joint);
    // With a slop of 0.005, limits of 0 and 0.008 count as equal, being less than 0.01 apart.
    if (std::fabs(upper - lower) < 2.0f * slop) {
        // Equal limits: held at them, as in 2.4.
    } else if (position <= lower) {
        // Only the bound that was reached moves, and only outwards, so lower stays below upper. A
        // revolute joint keeps its bound as given.
        lower = turning ? lower : heldAt(position, lower - slop, lower, now.lower);
    } else if (position >= upper) {
        upper = turning ? upper : heldAt(position, upper, upper + slop, now.upper);
    } else {
        // Box2D's bounds keep their last values here; the comparison below corrects them once a
        // limit is reached again.
        enableBox2DLimit(joint, false);
        return;
    }
    enableBox2DLimit(joint, true);
    // Setting limits forgets their impulses, so a joint resting at an unchanged bound carries its
    // impulse over to the next step.
    if (now.lower != lower || now.upper != upper) {
        setBox2DLimits(joint, lower, upper);
    }
}

void forgetLimits(const b2Joint* joint)
{
    limits().forget(joint);
}

} // namespace qf::box2d
