#pragma once

#include "JointSprings.h"

#include <box2d/box2d.h>

namespace qf::box2d {

class Draw;

// A Box2D world that gives the destroy notices (DestroyNotice.h) and refuses, with a log line and
// without calling the library, what would trip one of its assertions or overflow in its step (a
// gravity, origin shift or time step beyond the largest magnitude, Magnitudes.h). b2World's functions are not
// virtual: go through World* for the operations below, never through b2World*.
//
// Notices:
// - DestroyBody: each attached joint (the caller's destruction listener first, then the joint's
//   notice), each contact (EndContact first when touching), each fixture (listener, shape, fixture),
//   then the body.
// - DestroyJoint: gear joints coupling the joint first (the caller's listener told of each), then
//   the joint. Box2D leaves a gear joint pointing at the joint it couples otherwise.
// DestroyBody and DestroyJoint go through the change queue (ChangeQueue.h): asked for while another
// destroying call runs (from the end report of a contact it frees), they run once it has returned,
// and a time step asked for meanwhile is refused.
// - The destructor: the shape and fixture notice of every fixture, then the world-release notice of
//   every contact, joint and body (they are freed with the world's memory).
// Step, QueryAABB, RayCast, DrawDebugData and the changes call out; deleting a world from what they
// call must go through deleteWhenIdle (ChangeQueue.h). The world owns no listener, debug draw or
// callback passed to it; a contact listener or drawer that is deleted while a world holds it must
// leave it (forgetContactListener, forgetDebugDraw). A dynamic body keeps 2.3's unit mass
// (BodyOperations.h: keepUnitMass) from CreateBody on. Main thread only.
class World : public b2World {
public:
    explicit World(const b2Vec2& gravity);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The caller's listener is chained behind the world's own; null removes it.
    void SetDestructionListener(b2DestructionListener* listener) { _callerListener = listener; }
    b2DestructionListener* GetDestructionListener() const { return _callerListener; }
    // The caller's contact listener hears every report through the world's own, which first gives
    // the bodies of a contact whose end SetType reports 2.3's unit mass (Box2D works the mass out
    // before it frees their contacts); null removes it.
    void SetContactListener(b2ContactListener* listener);
    b2ContactListener* GetContactListener() const { return _contacts.caller; }

    void SetDebugDraw(Draw* draw);
    Draw* GetDebugDraw() const { return _debugDraw; }
    // ClearDraw on the debug draw, then Box2D's drawing of what its flags select; nothing without one.
    void DrawDebugData();

    // Null when refused (locked world, bad definition).
    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    // Takes RopeJointDef (JointCompat.h) too, and the definitions of JointSprings.h for the joints
    // with a spring (a spring kind made from Box2D's own definition has no spring). Null when refused.
    b2Joint* CreateJoint(const b2JointDef* def);
    b2Joint* CreateJoint(const DistanceJointDef* def);
    b2Joint* CreateJoint(const MouseJointDef* def);
    b2Joint* CreateJoint(const WeldJointDef* def);
    b2Joint* CreateJoint(const WheelJointDef* def);
    void DestroyJoint(b2Joint* joint);

    // Iterations beyond MAX_ITERATIONS are cut to it, with a line the first time for this world: each
    // one walks every contact and joint, and a count of a billion holds the game for a minute.
    static constexpr int32 MAX_ITERATIONS = 100;
    // Each joint first takes what 2.3 makes of it for the bodies as they are (JointCompat.h:
    // prepareJointsForStep); the changes asked for inside the step that must wait for it run once it
    // has returned (ChangeQueue.h: runAfterStep).
    void Step(float timeStep, int32 velocityIterations, int32 positionIterations);
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    // Refuses a ray of zero length (the library asserts on it).
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;
    void SetGravity(const b2Vec2& gravity);
    void ShiftOrigin(const b2Vec2& newOrigin);
    // The world's dump text on standard output (DumpText.h).
    void Dump();

    // Every live world that holds the listener or drawer lets go of it.
    static void forgetContactListener(const b2ContactListener* listener);
    static void forgetDebugDraw(const Draw* draw);

private:
    class Listener : public b2DestructionListener {
    public:
        explicit Listener(World* world) : _world(world) {}
        void SayGoodbye(b2Joint* joint) override;
        void SayGoodbye(b2Fixture* fixture) override;

    private:
        World* _world;
    };

    b2Joint* createJoint(const b2JointDef* def, const Spring& spring);
    void destroyBodyNow(b2Body* body);
    void destroyJointNow(b2Joint* joint);
    bool refuseWhenLocked(const char* what) const;
    bool ownsBody(const b2Body* body, const char* what) const;
    bool ownsJoint(const b2Joint* joint, const char* what) const;
    void destroyCouplingGears(b2Joint* joint);
    void releaseWithoutNotices();

    class ContactForwarder : public b2ContactListener {
    public:
        void BeginContact(b2Contact* contact) override { caller->BeginContact(contact); }
        void EndContact(b2Contact* contact) override;
        void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
        {
            caller->PreSolve(contact, oldManifold);
        }
        void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
        {
            caller->PostSolve(contact, impulse);
        }

        b2ContactListener* caller = nullptr;
    };

    Listener _listener{this};
    ContactForwarder _contacts;
    b2DestructionListener* _callerListener = nullptr;
    Draw* _debugDraw = nullptr;
    bool _iterationsBoundReported = false;
};

} // namespace qf::box2d
