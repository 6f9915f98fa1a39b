/*
 * Guards the calls into the library's world and reports what gets destroyed. A call with a bad
 * argument or at a bad moment is logged and returns before the library sees it; otherwise it goes
 * on to the b2World function it hides. Destroying calls pass through runOrDefer to a method ending
 * in Now, which gives the notices while the object is still alive and then frees it. A shared list
 * of live worlds lets a listener or drawer be taken out of the worlds that hold it.
 */
#include "World.h"

#include "BodyOperations.h"
#include "BridgeLog.h"
#include "ChangeQueue.h"
#include "DestroyNotice.h"
#include "Draw.h"
#include "DumpText.h"
#include "JointCompat.h"
#include "Magnitudes.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace qf::box2d {
namespace {

bool finite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

// The distance joint that stands in for a 2.3 rope joint: free to shorten, never longer than
// maxLength, no spring.
b2DistanceJointDef ropeAsDistance(const RopeJointDef& rope)
{
    b2DistanceJointDef def;
    def.userData = rope.userData;
    def.bodyA = rope.bodyA;
    def.bodyB = rope.bodyB;
    def.collideConnected = rope.collideConnected;
    def.localAnchorA = rope.localAnchorA;
    def.localAnchorB = rope.localAnchorB;
    // The joint is held only at its upper limit. With maxLength 5, bodies 3 apart move freely, and
    // at 5 the limit stops them from parting further. The minimum must stay below the maximum,
    // because the library treats equal limits as a rigid rod.
    def.length = rope.maxLength;
    def.minLength = 0.0f;
    def.maxLength = rope.maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return def;
}

// Worlds enter in their constructor and leave in their destructor. Being local to the function,
// the list is built on first use, so a world made during static initialisation finds it ready.
std::vector<World*>& liveWorlds()
{
    static std::vector<World*> worlds;
    return worlds;
}

} // namespace

void World::Listener::SayGoodbye(b2Joint* joint)
{
    if (_world->_callerListener) {
        _world->_callerListener->SayGoodbye(joint);
    }
    announceJoint(joint);
}

void World::Listener::SayGoodbye(b2Fixture* fixture)
{
    if (_world->_callerListener) {
        _world->_callerListener->SayGoodbye(fixture);
    }
    announceFixture(fixture);
}

// The caller pointer is used unchecked here and in the other reports: SetContactListener registers
// the forwarder with the library only while there is a caller. The masses are put right first, so
// that the caller already reads the corrected values.
void World::ContactForwarder::EndContact(b2Contact* contact)
{
    keepUnitMass(contact->GetFixtureA()->GetBody());
    keepUnitMass(contact->GetFixtureB()->GetBody());
    caller->EndContact(contact);
}

World::World(const b2Vec2& gravity) : b2World(gravity)
{
    installContactRegisters();
    // The qualified call matters: World's own SetDestructionListener would only store the pointer
    // as the caller's listener.
    b2World::SetDestructionListener(&_listener);
    liveWorlds().push_back(this);
}

// The world leaves the live list first, so the forget functions no longer reach it. The notices
// must come in this body, because the b2World destructor that runs afterwards frees the fixtures.
// They go straight to announceFixture, so the caller's destruction listener hears nothing of a
// world being deleted.
World::~World()
{
    std::vector<World*>& worlds = liveWorlds();
    worlds.erase(std::find(worlds.begin(), worlds.end(), this));
    for (b2Body* body = GetBodyList(); body; body = body->GetNext()) {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            announceFixture(fixture);
        }
    }
    releaseWithoutNotices();
}

// Unlinks nothing, so the lists can be walked with GetNext throughout; the b2World destructor
// frees the objects later.
void World::releaseWithoutNotices()
{
    for (b2Contact* contact = GetContactList(); contact; contact = contact->GetNext()) {
        notifyWorldRelease(contact, b2ObjectType_contact, typeid(*contact).name());
    }
    for (b2Joint* joint = GetJointList(); joint; joint = joint->GetNext()) {
        notifyWorldRelease(joint, b2ObjectType_joint, jointTypeName(joint));
        forgetJoint(joint);
    }
    for (b2Body* body = GetBodyList(); body; body = body->GetNext()) {
        notifyWorldRelease(body, b2ObjectType_body, "b2Body");
    }
}

// True means refused, so callers return on true; ownsBody and ownsJoint work the other way round,
// with true meaning go on.
bool World::refuseWhenLocked(const char* what) const
{
    if (IsLocked()) {
        logRefusal("Box2D: %s refused: the world is locked inside its step", what);
        return true;
    }
    return false;
}

bool World::ownsBody(const b2Body* body, const char* what) const
{
    if (!body || body->GetWorld() != this) {
        logRefusal("Box2D: %s refused: the body does not belong to this world", what);
        return false;
    }
    return true;
}

bool World::ownsJoint(const b2Joint* joint, const char* what) const
{
    // The cast is needed because b2Joint::GetBodyA has no const form; nothing is changed through
    // it.
    if (!joint || const_cast<b2Joint*>(joint)->GetBodyA()->GetWorld() != this) {
        logRefusal("Box2D: %s refused: the joint does not belong to this world", what);
        return false;
    }
    return true;
}

void World::SetDebugDraw(Draw* draw)
{
    // Kept here as well as in the library because ClearDraw belongs to Draw, and the library knows
    // the drawer only as a b2Draw.
    _debugDraw = draw;
    b2World::SetDebugDraw(draw);
}

void World::SetContactListener(b2ContactListener* listener)
{
    _contacts.caller = listener;
    // Without a listener of its own the library skips the reports (and the impulses it gathers for them).
    b2World::SetContactListener(listener ? &_contacts : nullptr);
}

void World::forgetContactListener(const b2ContactListener* listener)
{
    for (World* world : liveWorlds()) {
        // One given through b2World* stands in the library's own place.
        if (world->_contacts.caller == listener || world->GetContactManager().m_contactListener == listener) {
            world->SetContactListener(nullptr);
        }
    }
}

void World::forgetDebugDraw(const Draw* draw)
{
    for (World* world : liveWorlds()) {
        if (world->_debugDraw == draw) {
            world->SetDebugDraw(nullptr);
        }
    }
}

void World::DrawDebugData()
{
    if (!_debugDraw) {
        return;
    }
    if (refuseWhenLocked("DrawDebugData")) {
        return;
    }
    // Made only after the refusals and alive until the function returns, so it spans both
    // ClearDraw and the library's drawing callbacks.
    const CallingOut call;
    _debugDraw->ClearDraw();
    DebugDraw();
}

b2Body* World::CreateBody(const b2BodyDef* def)
{
    if (refuseWhenLocked("CreateBody") || !validBodyDef(def)) {
        return nullptr;
    }
    b2Body* body = b2World::CreateBody(def);
    keepUnitMass(body);
    return body;
}

void World::DestroyBody(b2Body* body)
{
    if (refuseWhenLocked("DestroyBody") || !ownsBody(body, "DestroyBody")) {
        return;
    }
    // The checks above are made at the time of the call, while the destruction itself may run
    // later; destroyBodyNow does not repeat them.
    runOrDefer(body, [this, body] { destroyBodyNow(body); });
}

void World::destroyBodyNow(b2Body* body)
{
    // The list head is read afresh each round instead of keeping a next pointer: destroying a
    // revolute or prismatic joint can also free gear joints on this same body, and a saved pointer
    // could be one of them.
    while (b2JointEdge* edge = body->GetJointList()) {
        b2Joint* joint = edge->joint;
        if (_callerListener) {
            _callerListener->SayGoodbye(joint);
        }
        destroyJointNow(joint);
    }
    auto& contacts = const_cast<b2ContactManager&>(GetContactManager());
    // Contacts go before fixtures so that an EndContact report still finds both fixtures and the
    // body whole. The library hands out its contact manager as const, hence the cast above.
    while (b2ContactEdge* edge = body->GetContactList()) {
        contacts.Destroy(edge->contact);
    }
    while (b2Fixture* fixture = body->GetFixtureList()) {
        // b2Body::DestroyFixture does not call the destruction listener, so the world's own is
        // called by hand, before the fixture is freed.
        _listener.SayGoodbye(fixture);
        body->DestroyFixture(fixture);
    }
    announceBody(body);
    // The body is bare by now, so the library finds no joint or fixture to report a second time.
    b2World::DestroyBody(body);
}

// The overload is picked by the pointer's static type: a DistanceJointDef passed as a b2JointDef
// pointer lands here, and createJoint gets a default Spring instead of the one in the definition.
b2Joint* World::CreateJoint(const b2JointDef* def)
{
    return refuseWhenLocked("CreateJoint") || !validJointDef(this, def) ? nullptr : createJoint(def, Spring{});
}

b2Joint* World::CreateJoint(const DistanceJointDef* def)
{
    return refuseWhenLocked("CreateJoint") || !validJointDef(this, def) ? nullptr : createJoint(def, def->spring);
}

b2Joint* World::CreateJoint(const MouseJointDef* def)
{
    return refuseWhenLocked("CreateJoint") || !validJointDef(this, def) ? nullptr : createJoint(def, def->spring);
}

b2Joint* World::CreateJoint(const WeldJointDef* def)
{
    return refuseWhenLocked("CreateJoint") || !validJointDef(this, def) ? nullptr : createJoint(def, def->spring);
}

b2Joint* World::CreateJoint(const WheelJointDef* def)
{
    return refuseWhenLocked("CreateJoint") || !validJointDef(this, def) ? nullptr : createJoint(def, def->spring);
}

b2Joint* World::createJoint(const b2JointDef* def, const Spring& spring)
{
    b2Joint* joint = nullptr;
    if (def->type == e_ropeJoint) {
        const b2DistanceJointDef distance = ropeAsDistance(*static_cast<const RopeJointDef*>(def));
        joint = b2World::CreateJoint(&distance);
    } else {
        joint = b2World::CreateJoint(def);
    }
    if (joint) {
        // Takes the caller's definition, not the converted one, so a rope arrives here with type
        // e_ropeJoint although the joint made is a distance joint.
        adoptJoint(joint, def, spring);
    }
    return joint;
}

// A gear joint can couple only revolute and prismatic joints, hence the early return. If gear G
// couples revolute R and prismatic P, destroying R first reports and frees G, and P stays.
void World::destroyCouplingGears(b2Joint* joint)
{
    if (joint->GetType() != e_revoluteJoint && joint->GetType() != e_prismaticJoint) {
        return;
    }
    // Collected first and destroyed afterwards, because freeing a gear during the walk would make
    // its GetNext unreadable.
    std::vector<b2Joint*> gears;
    for (b2Joint* other = GetJointList(); other; other = other->GetNext()) {
        if (other->GetType() == e_gearJoint) {
            auto* gear = static_cast<b2GearJoint*>(other);
            if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
                gears.push_back(gear);
            }
        }
    }
    for (b2Joint* gear : gears) {
        if (_callerListener) {
            _callerListener->SayGoodbye(gear);
        }
        announceJoint(gear);
        b2World::DestroyJoint(gear);
    }
}

void World::DestroyJoint(b2Joint* joint)
{
    if (refuseWhenLocked("DestroyJoint") || !ownsJoint(joint, "DestroyJoint")) {
        return;
    }
    runOrDefer(joint, [this, joint] { destroyJointNow(joint); });
}

void World::destroyJointNow(b2Joint* joint)
{
    destroyCouplingGears(joint);
    announceJoint(joint);
    b2World::DestroyJoint(joint);
}

void World::Step(float timeStep, int32 velocityIterations, int32 positionIterations)
{
    if (refuseWhenLocked("Step")) {
        return;
    }
    if (changeRunning()) {
        logRefusal("Box2D: Step refused: a destroying call is running (from a contact's end report)");
        return;
    }
    // The isfinite test is needed for NaN, which passes a plain comparison with zero. A time step
    // of exactly 0 is accepted.
    if (!std::isfinite(timeStep) || timeStep < 0.0f || velocityIterations < 0 || positionIterations < 0) {
        logRefusal("Box2D: Step refused: time step %g must be a finite number >= 0, iterations >= 0",
                   static_cast<double>(timeStep));
        return;
    }
    if (!acceptsTimeStep(timeStep)) {
        return;
    }
    // The flag silences only the log line; the cut below applies on each step. With 500 velocity
    // and 3 position iterations, the step runs with 100 and 3.
    if ((velocityIterations > MAX_ITERATIONS || positionIterations > MAX_ITERATIONS) && !_iterationsBoundReported) {
        _iterationsBoundReported = true;
        logRefusal("Box2D: Step: %d velocity and %d position iterations are cut to at most %d each (reported once "
                   "per world)",
                   static_cast<int>(velocityIterations), static_cast<int>(positionIterations),
                   static_cast<int>(MAX_ITERATIONS));
    }
    const CallingOut call;
    // Cut before prepareJointsForStep, so that the joints are prepared for the same count the
    // library then runs.
    positionIterations = std::min(positionIterations, MAX_ITERATIONS);
    prepareJointsForStep(this, positionIterations);
    b2World::Step(timeStep, std::min(velocityIterations, MAX_ITERATIONS), positionIterations);
    // Must follow b2World::Step, since the world is unlocked only once that has returned.
    runChangesAfterStep(this);
}

void World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    if (!callback || !finite(aabb.lowerBound) || !finite(aabb.upperBound)) {
        logRefusal("Box2D: QueryAABB refused: needs a callback and a box of finite numbers");
        return;
    }
    const CallingOut call;
    b2World::QueryAABB(callback, aabb);
}

void World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    // Measures the ray by its squared length, as the library's assertion does. Points 1e-23 apart
    // differ, but their squared distance underflows to 0 in a float, so they are refused too.
    if (!callback || !finite(point1) || !finite(point2) || (point2 - point1).LengthSquared() <= 0.0f) {
        logRefusal("Box2D: RayCast refused: needs a callback and two different finite points");
        return;
    }
    const CallingOut call;
    b2World::RayCast(callback, point1, point2);
}

void World::SetGravity(const b2Vec2& gravity)
{
    if (!finite(gravity)) {
        logRefusal("Box2D: SetGravity refused: not a finite vector");
        return;
    }
    if (!acceptsGravity(gravity)) {
        return;
    }
    b2World::SetGravity(gravity);
}

void World::ShiftOrigin(const b2Vec2& newOrigin)
{
    if (refuseWhenLocked("ShiftOrigin")) {
        return;
    }
    if (!finite(newOrigin)) {
        logRefusal("Box2D: ShiftOrigin refused: not a finite point");
        return;
    }
    if (!acceptsOriginShift(this, newOrigin)) {
        return;
    }
    // The library subtracts the new origin from positions: with (100, 0), a body at (105, 20) ends
    // up at (5, 20).
    b2World::ShiftOrigin(newOrigin);
}

void World::Dump()
{
    if (refuseWhenLocked("Dump")) {
        return;
    }
    writeDump(worldDumpText(this));
}

} // namespace qf::box2d
