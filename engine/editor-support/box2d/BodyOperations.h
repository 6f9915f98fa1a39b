#pragma once

#include <box2d/box2d.h>

// Body and fixture operations in Box2D 2.3 terms that give the destroy notices and refuse (logged,
// nothing changes) what would trip the library's assertions: a world inside its step, fixtures of
// another body, degenerate shapes and masses, non-finite numbers, and numbers beyond the largest
// magnitude (Magnitudes.h). Every operation that works a body's mass out keeps 2.3's unit mass
// (keepUnitMass). The accepts... checks are the
// refusals that depend on the arguments alone (not on a locked world), for callers that report
// them apart. Destroying a fixture, changing a body's type and (de)activating it run through the
// change queue (ChangeQueue.h): asked for while another such change runs, they wait for it to
// return. Main thread only.
namespace qf::box2d {

// Box2D 2.3 gives a dynamic body whose fixtures add up to no mass (it has none, or only fixtures of
// density 0, circles of radius 0, edges, chains) a mass of 1 kg at its origin, with the rotational
// inertia its fixtures give (none); 2.4 leaves its mass 0, so that the body hangs in the air and
// ignores impulses. Gives such a body 2.3's mass; nothing for any other body, or on a locked world.
// Run after each call that works a mass out: CreateBody, creating and destroying a fixture, SetType,
// SetFixedRotation, ResetMassData (and, through World's contact listener, before the end of a contact
// that SetType frees is reported).
void keepUnitMass(b2Body* body);

// A definition Box2D accepts for the body: finite friction and restitution, a density >= 0, a shape
// validFixtureShape accepts and a mass the body can take (MassCheck.h).
bool acceptsFixture(const b2Body* body, const b2FixtureDef* def);
// Null when refused.
b2Fixture* createFixture(b2Body* body, const b2FixtureDef* def);
b2Fixture* createFixture(b2Body* body, const b2Shape* shape, float density);
// A fixture of the body whose removal leaves a mass the body can take.
bool acceptsFixtureRemoval(const b2Body* body, const b2Fixture* fixture);
// The fixture's contacts go first (each after EndContact when touching, then its notice), then the
// fixture's shape notice and its own notice, then the fixture.
void destroyFixture(b2Body* body, b2Fixture* fixture);

// One of b2BodyType's three values (given as a plain number, so that any number may be asked
// about), with a mass the body can take as that type.
bool acceptsBodyType(const b2Body* body, int type);
bool setType(b2Body* body, int type);
// Letting a body rotate again recomputes its rotational inertia. Inside a step (the world locked),
// a dynamic body without fixture mass stops turning at once and takes the flag, with 2.3's 1 kg,
// when the step returns.
bool acceptsFixedRotation(const b2Body* body, bool flag);
bool setFixedRotation(b2Body* body, bool flag);
bool acceptsMassReset(const b2Body* body);
bool resetMassData(b2Body* body);
bool setTransform(b2Body* body, const b2Vec2& position, float angle);
// A mass of 0 is 1 kg (Box2D's rule, 2.3's too); refused: an inertia about the centre of mass that
// would not be positive, and a mass beyond the largest magnitude.
bool setMassData(b2Body* body, const b2MassData* data);
bool setDensity(b2Fixture* fixture, float density);
bool setLinearVelocity(b2Body* body, const b2Vec2& velocity);
bool setAngularVelocity(b2Body* body, float omega);

// Active in 2.3 is enabled in 2.4. Deactivating frees the body's contacts (with their notices).
bool isActive(const b2Body* body);
bool setActive(b2Body* body, bool active);
void setActive(b2BodyDef& def, bool active);

// User data as 2.3's single pointer.
void* getUserData(const b2Body* body);
void setUserData(b2Body* body, void* data);
void* getUserData(const b2Fixture* fixture);
void setUserData(b2Fixture* fixture, void* data);
void* getUserData(const b2Joint* joint);
void setUserData(b2Joint* joint, void* data);
void setUserData(b2BodyDef& def, void* data);
void setUserData(b2FixtureDef& def, void* data);
void setUserData(b2JointDef& def, void* data);

// Whether the fixture has a proxy of that child index (none while its body is inactive).
bool hasProxy(const b2Fixture* fixture, int32 childIndex);
// Child index outside the fixture's proxies: logged, an empty box at the origin.
b2AABB fixtureAABB(const b2Fixture* fixture, int32 childIndex);

// Body definitions the library accepts: position, angle, velocities and gravity scale finite and
// within the largest magnitude (Magnitudes.h), dampings >= 0, a known type. Logs and returns false
// otherwise.
bool validBodyDef(const b2BodyDef* def);

} // namespace qf::box2d
