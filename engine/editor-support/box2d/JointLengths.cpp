#include "JointLengths.h"

#include "BridgeLog.h"
#include "JointRecords.h"
#include "JointSprings.h"
#include "Magnitudes.h"

#include <algorithm>

namespace qf::box2d {
namespace {

// The longest length a spring's distance joint takes (Box2D bounds its lengths alike).
constexpr float kHugeLength = 100000.0f * b2_lengthUnitsPerMeter;

// A distance joint as 2.3 has it: its length (a rope's maximum length), and a rope's limit state.
struct Lengths {
    float length = 0.0f;
    bool rope = false;
    LimitState limitState = e_inactiveLimit;
};

JointRecords<Lengths>& lengths()
{
    static JointRecords<Lengths> records;
    return records;
}

Lengths* lengthsOf(const b2Joint* joint)
{
    return lengths().find(joint);
}

Lengths* ropeOf(const b2Joint* joint, const char* what)
{
    Lengths* kept = lengthsOf(joint);
    if (!kept || !kept->rope) {
        logRefusal("Box2D: %s needs a rope joint", what);
        return nullptr;
    }
    return kept;
}

// The distance between the anchors as the solver works it out at the start of a step: from the
// bodies' centres of mass.
float solverLength(const b2DistanceJoint* joint)
{
    const b2Body* a = const_cast<b2DistanceJoint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2DistanceJoint*>(joint)->GetBodyB();
    const b2Vec2 rA = b2Mul(a->GetTransform().q, joint->GetLocalAnchorA() - a->GetLocalCenter());
    const b2Vec2 rB = b2Mul(b->GetTransform().q, joint->GetLocalAnchorB() - b->GetLocalCenter());
    return (b->GetWorldCenter() + rB - a->GetWorldCenter() - rA).Length();
}

// Whether the step solves the joint: one of its bodies is awake (the other then wakes with it).
bool solvedThisStep(b2Joint* joint)
{
    return joint->GetBodyA()->IsAwake() || joint->GetBodyB()->IsAwake();
}

// Box2D keeps a distance joint's lengths at least b2_linearSlop, and each change of one forgets
// that bound's impulse: only what changed is set.
void holdBetween(b2DistanceJoint* joint, float minLength, float maxLength)
{
    minLength = std::max(minLength, b2_linearSlop);
    maxLength = std::max(maxLength, minLength);
    if (joint->GetMinLength() != minLength) {
        if (minLength > joint->GetMaxLength()) {
            joint->SetMaxLength(minLength);
        }
        joint->SetMinLength(minLength);
    }
    if (joint->GetMaxLength() != maxLength) {
        joint->SetMaxLength(maxLength);
    }
}

} // namespace

bool isRopeJoint(const b2Joint* joint)
{
    const Lengths* kept = lengthsOf(joint);
    return kept && kept->rope;
}

void keepLength(b2Joint* joint, float length, bool rope)
{
    lengths().keep(joint, Lengths{length, rope, e_inactiveLimit});
}

bool acceptsLength(float length, const char* what)
{
    return acceptsAmount(length, what, "length");
}

bool setLength(b2Joint* distance, float length)
{
    Lengths* kept = lengthsOf(distance);
    if (!kept || kept->rope) {
        logRefusal("Box2D: SetLength needs a distance joint");
        return false;
    }
    if (!acceptsLength(length, "SetLength")) {
        return false;
    }
    kept->length = length;
    return true;
}

float length(const b2Joint* distance)
{
    const Lengths* kept = lengthsOf(distance);
    if (!kept || kept->rope) {
        logRefusal("Box2D: GetLength needs a distance joint");
        return 0.0f;
    }
    return kept->length;
}

float ropeMaxLength(const b2Joint* rope)
{
    const Lengths* kept = ropeOf(rope, "GetMaxLength");
    return kept ? kept->length : 0.0f;
}

bool setRopeMaxLength(b2Joint* rope, float length)
{
    Lengths* kept = ropeOf(rope, "SetMaxLength");
    if (!kept || !acceptsLength(length, "SetMaxLength")) {
        return false;
    }
    kept->length = length;
    return true;
}

LimitState ropeLimitState(const b2Joint* rope)
{
    const Lengths* kept = ropeOf(rope, "GetLimitState");
    return kept ? kept->limitState : e_inactiveLimit;
}

void refreshLength(b2Joint* joint, int32 positionIterations)
{
    Lengths* kept = lengthsOf(joint);
    if (!kept || joint->GetType() != e_distanceJoint) {
        return;
    }
    auto* distance = static_cast<b2DistanceJoint*>(joint);
    // What 2.3's position iterations can correct within the step.
    const float reach = static_cast<float>(positionIterations) * b2_maxLinearCorrection;
    const bool solved = solvedThisStep(joint);
    if (kept->rope) {
        const float stretch = solverLength(distance) - kept->length;
        if (solved) {
            kept->limitState = stretch > 0.0f ? e_atUpperLimit : e_inactiveLimit;
        }
        holdBetween(distance, 0.0f, kept->length + std::max(stretch - reach, 0.0f));
        return;
    }
    if (springOf(joint).frequencyHz > 0.0f) {
        // Setting the rest length forgets the spring's impulse: done only when the step solves the
        // joint, so that a sleeping joint keeps reading the force it last held, as in 2.3.
        if (solved && distance->GetLength() != std::max(kept->length, b2_linearSlop)) {
            distance->SetLength(kept->length);
        }
        holdBetween(distance, 0.0f, kHugeLength);
        return;
    }
    const float current = solverLength(distance);
    const float held = b2Clamp(kept->length, current - reach, current + reach);
    holdBetween(distance, held, held);
}

void forgetLengths(const b2Joint* joint)
{
    lengths().forget(joint);
}

} // namespace qf::box2d
