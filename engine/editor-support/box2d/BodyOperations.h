#pragma once

#include <box2d/box2d.h>

// Body and fixture operations in Box2D 2.3 terms that give the destroy notices and refuse (logged,
// nothing changes) what would trip the library's assertions: a world inside its step, fixtures of
// another body, degenerate shapes, non-finite numbers. Main thread only.
namespace qf::box2d {

// Null when refused.
b2Fixture* createFixture(b2Body* body, const b2FixtureDef* def);
b2Fixture* createFixture(b2Body* body, const b2Shape* shape, float density);
// The fixture's contacts go first (each after EndContact when touching, then its notice), then the
// fixture's shape notice and its own notice, then the fixture.
void destroyFixture(b2Body* body, b2Fixture* fixture);

bool setType(b2Body* body, b2BodyType type);
bool setTransform(b2Body* body, const b2Vec2& position, float angle);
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

// Child index outside the fixture's proxies: logged, an empty box at the origin.
b2AABB fixtureAABB(const b2Fixture* fixture, int32 childIndex);

// Body definitions the library accepts: finite position, angle and velocities, dampings >= 0, a
// known type. Logs and returns false otherwise.
bool validBodyDef(const b2BodyDef* def);

} // namespace qf::box2d
