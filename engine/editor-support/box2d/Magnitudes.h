#pragma once

#include <box2d/box2d.h>

// Box2D multiplies up to four numbers of a world together within a step (a time step, a gravity
// scale, a gravity and a mass, say) and squares positions and velocities, so a finite number can
// still overflow there and leave every body of the world, the static ground included, non-finite.
// What makes up a body's motion, place and mass and a world's gravity, origin and time step is
// therefore kept within ±kLargestMagnitude, whose fourth power (1e36) is still a float; a call is
// refused (logged, nothing changes) when a number it takes, or what it would make of one (a
// velocity after an impulse, a torque from a force off the centre, a position after an origin
// shift, a mass from a density), lies beyond. Main thread only.
namespace qf::box2d {

inline constexpr float kLargestMagnitude = 1e9f;

// False for NaN too.
bool withinLargestMagnitude(double value);
bool withinLargestMagnitude(const b2Vec2& value);

bool acceptsVelocity(const b2Vec2& velocity);
bool acceptsAngularVelocity(float omega);
// The body's velocities after the impulse.
bool acceptsLinearImpulse(const b2Body* body, const b2Vec2& impulse, const b2Vec2& point);
bool acceptsAngularImpulse(const b2Body* body, float impulse);
// The force and the torque it adds about the body's centre of mass.
bool acceptsForce(const b2Body* body, const b2Vec2& force, const b2Vec2& point);
bool acceptsTorque(float torque);
bool acceptsGravityScale(float scale);
bool acceptsTransform(const b2Vec2& position, float angle);
bool acceptsGravity(const b2Vec2& gravity);
// The shift and every body's position after it.
bool acceptsOriginShift(const b2World* world, const b2Vec2& newOrigin);
// 0, or a step from 1 / kLargestMagnitude to kLargestMagnitude (Box2D divides by it); the first
// logs nothing.
// The area b2PolygonShape::ComputeMass sums: triangles fanned out of the first vertex, relative to it.
float fanArea(const b2Vec2* vertices, int32 count);

bool timeStepInRange(float timeStep);
bool acceptsTimeStep(float timeStep);
bool acceptsDensity(float density);
// Box2D mixes the frictions of two fixtures by the square root of their product, so one below 0
// makes every contact it takes part in, and then the world, NaN.
bool acceptsFriction(float friction, const char* what);
// A body's mass (MassCheck.h).
bool acceptsMass(float mass, const char* what);
// An amount from 0 to the largest magnitude (a joint's length, a spring's frequency); logs "Box2D:
// <what> refused: the <quantity> V must be a finite number from 0 to 1e+09" otherwise.
bool acceptsAmount(float value, const char* what, const char* quantity);

} // namespace qf::box2d
