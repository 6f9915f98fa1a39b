#pragma once

#include <box2d/box2d.h>

// The destroy notice: one process-wide callback told just before a contact, a fixture's shape, a
// fixture, a joint or a body is freed, while the object is still whole. Notices come from the
// operations of qf::box2d::World and BodyOperations.h, and from the contact manager (contacts that
// Box2D frees on its own). Main thread only, like every Box2D call.

enum b2ObjectType : int32 {
    b2ObjectType_contact = 0,
    b2ObjectType_circleShape = 1,
    b2ObjectType_edgeShape = 2,
    b2ObjectType_polygonShape = 3,
    b2ObjectType_chainShape = 4,
    b2ObjectType_fixture = 5,
    b2ObjectType_joint = 6,
    b2ObjectType_body = 7,
};

using b2ObjectDestroyCallback = void (*)(void* object, b2ObjectType type, const char* typeName);

// Replaces the callback; null empties the slot.
void b2SetObjectDestroyCallback(b2ObjectDestroyCallback callback);
// Calls the callback when one is set, then the native observers below.
void b2NotifyObjectDestroy(void* object, b2ObjectType type, const char* typeName);

namespace qf::box2d {

// Deleting a world gives the destroy notice for each fixture's shape and each fixture only. Its
// contacts, joints and bodies go with the world's memory without a destroy notice; this second
// callback is told of each of them (contacts, then joints, then bodies, in list order) after the
// fixture notices and before any memory is returned, so that whoever keeps their addresses can
// forget them. Null empties the slot.
void setWorldReleaseCallback(b2ObjectDestroyCallback callback);
void notifyWorldRelease(void* object, b2ObjectType type, const char* typeName);

// Native observers, told after the callbacks of both kinds of notice (worldDeleted tells which).
// An observer may not destroy Box2D objects. Adding the same pair twice adds it once.
using DestroyObserver = void (*)(void* context, void* object, b2ObjectType type, bool worldDeleted);
void addDestroyObserver(DestroyObserver observer, void* context);
void removeDestroyObserver(DestroyObserver observer, void* context);

// Sets the contact registers up as the engine's worlds need them: chains two-sided
// (TwoSidedChains.h), and every destroy function wrapped so that each contact Box2D frees gives its
// notice first. Idempotent; every World does it when made.
void installContactRegisters();

// The notices of one object, as the destroy paths give them.
void announceJoint(b2Joint* joint);
// The shape notice (kind by the shape's type), then the fixture notice.
void announceFixture(b2Fixture* fixture);
void announceBody(b2Body* body);

// The type name a joint is announced and looked up under: its class's type-information name, or
// "11b2RopeJoint" for a rope joint (JointCompat.h).
const char* jointTypeName(const b2Joint* joint);

} // namespace qf::box2d
