/*
 * Decides whether a number is small enough for Box2D to step with, and changes no body or world
 * itself. The accepts functions hand either the argument or the value Box2D would make of it to
 * within or to a test of their own, which logs the refusal; withinLargestMagnitude is the silent
 * test beneath. Resulting velocities, torques and positions are worked out in double, so the check
 * does not overflow where a float would. fanArea stays in float on purpose, to reach the sum Box2D
 * reaches.
 */
#include "Magnitudes.h"

#include "BridgeLog.h"

#include <cmath>

namespace qf::box2d {
namespace {

bool within(double value, const char* what, const char* quantity)
{
    if (withinLargestMagnitude(value)) {
        return true;
    }
    logRefusal("Box2D: %s refused: the %s %g is beyond %g", what, quantity, value, double{kLargestMagnitude});
    return false;
}

bool within(const b2Vec2& value, const char* what, const char* quantity)
{
    // The && stops at x, so a vector out of range in both coordinates logs one line.
    return within(value.x, what, quantity) && within(value.y, what, quantity);
}

double cross(const b2Vec2& a, const b2Vec2& b)
{
    // Widened before multiplying: 1e30 times 1e30 is infinite as a float but an ordinary 1e60 as a
    // double.
    return double{a.x} * b.y - double{a.y} * b.x;
}

// What Box2D multiplies an impulse by; 0 for a body that impulses do not move.
double inverseMass(const b2Body* body)
{
    return body->GetType() == b2_dynamicBody && body->GetMass() > 0.0f ? 1.0 / body->GetMass() : 0.0;
}

// With mass 2, local centre (3, 0) and 20 about the origin, 20 - 2·9 = 2 is left about the centre,
// so the result is 0.5. A fixed rotation gives 0, since an impulse cannot turn such a body.
double inverseInertia(const b2Body* body)
{
    // GetInertia is about the body's origin; Box2D turns by the inertia about the centre of mass.
    const double centred =
        double{body->GetInertia()} - double{body->GetMass()} * b2Dot(body->GetLocalCenter(), body->GetLocalCenter());
    return body->GetType() == b2_dynamicBody && !body->IsFixedRotation() && centred > 0.0 ? 1.0 / centred : 0.0;
}

} // namespace

bool withinLargestMagnitude(double value)
{
    // Written as <= so that NaN, which fails every ordering comparison, comes out as false.
    return std::fabs(value) <= kLargestMagnitude;
}

bool withinLargestMagnitude(const b2Vec2& value)
{
    return withinLargestMagnitude(value.x) && withinLargestMagnitude(value.y);
}

bool acceptsVelocity(const b2Vec2& velocity)
{
    return within(velocity, "SetLinearVelocity", "velocity");
}

bool acceptsAngularVelocity(float omega)
{
    return within(omega, "SetAngularVelocity", "angular velocity");
}

bool acceptsLinearImpulse(const b2Body* body, const b2Vec2& impulse, const b2Vec2& point)
{
    const b2Vec2& velocity = body->GetLinearVelocity();
    const char* what = "ApplyLinearImpulse";
    // For mass 2, velocity 3 and impulse 10 the number tested is 3 + 10 / 2 = 8. Where an inverse
    // is 0 the present velocity is tested instead.
    return within(velocity.x + inverseMass(body) * impulse.x, what, "velocity it gives")
           && within(velocity.y + inverseMass(body) * impulse.y, what, "velocity it gives")
           && within(body->GetAngularVelocity() + inverseInertia(body) * cross(point - body->GetWorldCenter(), impulse),
                     what, "angular velocity it gives");
}

bool acceptsAngularImpulse(const b2Body* body, float impulse)
{
    return within(body->GetAngularVelocity() + inverseInertia(body) * impulse, "ApplyAngularImpulse",
                  "angular velocity it gives");
}

bool acceptsForce(const b2Body* body, const b2Vec2& force, const b2Vec2& point)
{
    // A force in range can still give too large a torque: 1e6 acting across a lever of 1e4 makes
    // 1e10 and is refused.
    return within(force, "ApplyForce", "force")
           && within(cross(point - body->GetWorldCenter(), force), "ApplyForce", "torque it gives");
}

bool acceptsTorque(float torque)
{
    return within(torque, "ApplyTorque", "torque");
}

bool acceptsGravityScale(float scale)
{
    return within(scale, "SetGravityScale", "gravity scale");
}

bool acceptsTransform(const b2Vec2& position, float angle)
{
    return within(position, "SetTransform", "position") && within(angle, "SetTransform", "angle");
}

bool acceptsGravity(const b2Vec2& gravity)
{
    return within(gravity, "World gravity", "gravity");
}

bool acceptsOriginShift(const b2World* world, const b2Vec2& newOrigin)
{
    if (!within(newOrigin, "ShiftOrigin", "shift")) {
        return false;
    }
    // A shift of -6e8 and a body at 6e8 are each in range, yet the body would land at 1.2e9, so
    // the difference is tested too.
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const b2Vec2& position = body->GetPosition();
        if (!within(double{position.x} - newOrigin.x, "ShiftOrigin", "position it gives")
            || !within(double{position.y} - newOrigin.y, "ShiftOrigin", "position it gives")) {
            return false;
        }
    }
    return true;
}

// Counter-clockwise points give a positive area, clockwise ones a negative one. The unit square
// from (0, 0) adds 0, 0.5, 0.5 and 0: the first and last triangles have a side of length zero.
float fanArea(const b2Vec2* vertices, int32 count)
{
    float area = 0.0f;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2 e1 = vertices[i] - vertices[0];
        const b2Vec2 e2 = (i + 1 < count ? vertices[i + 1] : vertices[0]) - vertices[0];
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

bool timeStepInRange(float timeStep)
{
    // The lower bound is 1e-9. Negative steps and NaN fail both alternatives.
    return timeStep == 0.0f || (timeStep >= 1.0f / kLargestMagnitude && timeStep <= kLargestMagnitude);
}

bool acceptsTimeStep(float timeStep)
{
    if (timeStepInRange(timeStep)) {
        return true;
    }
    logRefusal("Box2D: Step refused: the time step %g must be 0 or from %g to %g", double{timeStep},
               double{1.0f / kLargestMagnitude}, double{kLargestMagnitude});
    return false;
}

bool acceptsDensity(float density)
{
    return within(density, "Density", "density");
}

bool acceptsFriction(float friction, const char* what)
{
    // NaN is not below 0, so it passes here and is refused by within.
    if (friction < 0.0f) {
        logRefusal("Box2D: %s refused: the friction %g is below 0", what, double{friction});
        return false;
    }
    return within(friction, what, "friction");
}

bool acceptsMass(float mass, const char* what)
{
    return within(mass, what, "body's mass");
}

bool acceptsAmount(float value, const char* what, const char* quantity)
{
    if (std::isfinite(value) && value >= 0.0f && withinLargestMagnitude(value)) {
        return true;
    }
    logRefusal("Box2D: %s refused: the %s %g must be a finite number from 0 to %g", what, quantity,
               static_cast<double>(value), double{kLargestMagnitude});
    return false;
}

} // namespace qf::box2d
