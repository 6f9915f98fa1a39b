/*
 * Wraps Box2D calls on bodies, fixtures, joints and their definitions so that unsuitable arguments
 * end in a logged refusal before the library is reached. A typical change tests the world lock
 * where that matters, then the arguments, then the mass that would result, and only then calls
 * Box2D, so a refusal leaves the body as it was. Mass tests start from massAsItIs and override
 * just the fields the call affects. Calls that recompute a mass end with keepUnitMass, and changes
 * that can set off notices go through runOrDefer, so their effect may come after the function has
 * returned.
 */
#include "BodyOperations.h"

#include "BridgeLog.h"
#include "ChangeQueue.h"
#include "DestroyNotice.h"
#include "Magnitudes.h"
#include "MassCheck.h"
#include "ShapeCompat.h"

#include <cmath>
#include <cstring>

namespace qf::box2d {
namespace {

bool finite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

// Infinity and NaN fail as well as negatives; 0 passes, which the callers need for sensors without
// density and for undamped bodies.
bool nonNegative(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Precondition test for operations Box2D forbids during a step, such as those called from a
// contact callback. It also covers a null body, so callers can dereference the body once this
// returns true; what names the operation in the log line.
bool unlocked(const b2Body* body, const char* what)
{
    if (!body) {
        logRefusal("Box2D: %s refused: no body", what);
        return false;
    }
    if (body->GetWorld()->IsLocked()) {
        logRefusal("Box2D: %s refused: the world is locked inside its step", what);
        return false;
    }
    return true;
}

b2ContactManager& contactManagerOf(b2Body* body)
{
    // The world's own contact manager, only handed out read-only; b2ContactManager::Destroy is the
    // path every contact takes to be freed.
    return const_cast<b2ContactManager&>(body->GetWorld()->GetContactManager());
}

// Whether ResetMassData finds a mass in the body's fixtures (it skips those of density 0).
bool fixturesGiveMass(const b2Body* body)
{
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        if (fixture->GetDensity() == 0.0f) {
            continue;
        }
        b2MassData mass;
        fixture->GetMassData(&mass);
        // A density alone is not enough: edges, chains and circles of radius 0 give a mass of 0
        // whatever their density, so the search goes on to the next fixture.
        if (mass.mass > 0.0f) {
            return true;
        }
    }
    return false;
}

} // namespace

void keepUnitMass(b2Body* body)
{
    // A body that already has a mass is left alone, so calling this repeatedly changes nothing
    // further. The lock test matters because SetMassData may not run inside a step;
    // setFixedRotation queues its own call for that case.
    if (body->GetType() != b2_dynamicBody || body->GetMass() > 0.0f || body->GetWorld()->IsLocked()) {
        return;
    }
    // SetMassData gives a mass of 0 the 1 kg; the centre and the inertia are those just worked out,
    // the inertia about the origin being the one about the centre (the centre is the origin).
    b2MassData data;
    data.mass = 0.0f;
    data.center = body->GetLocalCenter();
    data.I = body->GetInertia();
    body->SetMassData(&data);
}

bool acceptsFixture(const b2Body* body, const b2FixtureDef* def)
{
    if (!def) {
        logRefusal("Box2D: CreateFixture refused: no definition");
        return false;
    }
    // Finiteness is tested before the magnitude checks below, so those only ever see ordinary
    // numbers.
    if (!nonNegative(def->density) || !std::isfinite(def->friction) || !std::isfinite(def->restitution) ||
        !std::isfinite(def->restitutionThreshold)) {
        logRefusal("Box2D: CreateFixture refused: density must be a finite number >= 0, friction and "
                   "restitution finite");
        return false;
    }
    if (!acceptsDensity(def->density) || !acceptsFriction(def->friction, "CreateFixture")) {
        return false;
    }
    // The shape must be accepted before massAccepted below, which is handed that same shape to
    // work with.
    if (!validFixtureShape(def->shape)) {
        return false;
    }
    // Box2D recomputes the mass only for a fixture with a density.
    MassChange change = massAsItIs(body);
    change.arriving = def->shape;
    change.arrivingDensity = def->density;
    // With density 0 the mass test is skipped: a static-like sensor can be added even where the
    // body's mass could not be recomputed, because its mass stays as it is.
    return def->density <= 0.0f || massAccepted(body, change, "CreateFixture");
}

b2Fixture* createFixture(b2Body* body, const b2FixtureDef* def)
{
    if (!unlocked(body, "CreateFixture") || !acceptsFixture(body, def)) {
        return nullptr;
    }
    b2Fixture* fixture = body->CreateFixture(def);
    // Box2D clones the definition's shape, so the mark goes on the fixture's own copy and not on
    // the caller's shape.
    markFixtureShape(fixture->GetShape());
    keepUnitMass(body);
    return fixture;
}

// Fills in only shape and density; friction, restitution, filter and the rest keep the defaults of
// b2FixtureDef. A null shape is left to the checks of the other overload.
b2Fixture* createFixture(b2Body* body, const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return createFixture(body, &def);
}

bool acceptsFixtureRemoval(const b2Body* body, const b2Fixture* fixture)
{
    // The owner is compared before any mass is worked out, since removing a fixture from a body
    // that does not hold it would trip Box2D's assertion.
    if (!body || !fixture || fixture->GetBody() != body) {
        logRefusal("Box2D: DestroyFixture refused: the fixture does not belong to the body");
        return false;
    }
    MassChange change = massAsItIs(body);
    change.leaving = fixture;
    return massAccepted(body, change, "DestroyFixture");
}

void destroyFixture(b2Body* body, b2Fixture* fixture)
{
    if (!unlocked(body, "DestroyFixture") || !acceptsFixtureRemoval(body, fixture)) {
        return;
    }
    // The checks above run at the time of the call, but this block may wait for another change to
    // return. It captures plain pointers, so both body and fixture have to stay alive until it has
    // run.
    runOrDefer(fixture, [body, fixture] {
        b2ContactManager& contacts = contactManagerOf(body);
        for (b2ContactEdge* edge = body->GetContactList(); edge;) {
            b2Contact* contact = edge->contact;
            // The next edge is read before Destroy, because the edge is stored inside the contact
            // and is freed with it.
            edge = edge->next;
            if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture) {
                contacts.Destroy(contact);
            }
        }
        // Announced after the contacts are gone and before the fixture is freed, so a listener can
        // still read the fixture but finds no contact of it left on the body.
        announceFixture(fixture);
        body->DestroyFixture(fixture);
        keepUnitMass(body);
    });
}

// Takes an int and not a b2BodyType so that a number outside the enumeration can be tested before
// setType casts it.
bool acceptsBodyType(const b2Body* body, int type)
{
    if (type != b2_staticBody && type != b2_kinematicBody && type != b2_dynamicBody) {
        logRefusal("Box2D: SetType refused: unknown body type %d", type);
        return false;
    }
    MassChange change = massAsItIs(body);
    // The mass is judged for the type asked for, not the present one: turning a static body
    // dynamic is refused if its fixtures would give a mass that massAccepted rejects.
    change.dynamic = type == b2_dynamicBody;
    return massAccepted(body, change, "SetType");
}

bool setType(b2Body* body, int type)
{
    if (!unlocked(body, "SetType") || !acceptsBodyType(body, type)) {
        return false;
    }
    runOrDefer(body, [body, type] {
        body->SetType(static_cast<b2BodyType>(type));
        keepUnitMass(body);
    });
    // True means the change was accepted. When it has been deferred, GetType still gives the old
    // type at this point.
    return true;
}

bool acceptsFixedRotation(const b2Body* body, bool flag)
{
    MassChange change = massAsItIs(body);
    change.fixedRotation = flag;
    return massAccepted(body, change, "SetFixedRotation");
}

bool setFixedRotation(b2Body* body, bool flag)
{
    // There is no unlocked test here, unlike in setType: the flag may be changed inside a step,
    // and the branch below handles the one case that has to wait.
    if (!body || !acceptsFixedRotation(body, flag)) {
        return false;
    }
    if (body->GetWorld()->IsLocked() && body->GetType() == b2_dynamicBody && !fixturesGiveMass(body)) {
        // Box2D would work out a mass of 0 that the locked world cannot make 2.3's 1 kg; the body
        // turns no more at once, as in 2.3 (without fixture mass it has no inertia to turn by), and
        // takes the flag with its mass when the step returns.
        if (flag != body->IsFixedRotation()) {
            body->SetAngularVelocity(0.0f);
        }
        // Until this runs, IsFixedRotation still reports the old flag, although the function has
        // returned true.
        runAfterStep(body->GetWorld(), [body, flag] {
            body->SetFixedRotation(flag);
            keepUnitMass(body);
        });
        return true;
    }
    body->SetFixedRotation(flag);
    // Does nothing on a locked world. That is enough here, since the branch above has already
    // taken the dynamic bodies whose fixtures give no mass.
    keepUnitMass(body);
    return true;
}

bool acceptsMassReset(const b2Body* body)
{
    // The description goes in unedited, because a reset changes no fixture, type or flag.
    return massAccepted(body, massAsItIs(body), "ResetMassData");
}

bool resetMassData(b2Body* body)
{
    if (!unlocked(body, "ResetMassData") || !acceptsMassReset(body)) {
        return false;
    }
    body->ResetMassData();
    keepUnitMass(body);
    return true;
}

bool setTransform(b2Body* body, const b2Vec2& position, float angle)
{
    if (!unlocked(body, "SetTransform")) {
        return false;
    }
    // The finite test comes first so that acceptsTransform compares real numbers; a NaN would make
    // a plain range comparison meaningless.
    if (!finite(position) || !std::isfinite(angle)) {
        logRefusal("Box2D: SetTransform refused: position and angle must be finite numbers");
        return false;
    }
    if (!acceptsTransform(position, angle)) {
        return false;
    }
    body->SetTransform(position, angle);
    return true;
}

bool setMassData(b2Body* body, const b2MassData* data)
{
    if (!unlocked(body, "SetMassData")) {
        return false;
    }
    if (!data || !nonNegative(data->mass) || !nonNegative(data->I) || !finite(data->center)) {
        logRefusal("Box2D: SetMassData refused: mass and inertia must be finite numbers >= 0, centre finite");
        return false;
    }
    // Mirrors the substitution Box2D makes, so that the inertia below is computed with the mass
    // the body will really get.
    const float mass = data->mass > 0.0f ? data->mass : 1.0f;
    // Parallel axis theorem: the given inertia is about the body's origin, and Box2D keeps the one
    // about the centre of mass. With mass 2 and centre (1, 0), an inertia of 3 leaves 1 and is
    // accepted, while 2 leaves 0 and is refused.
    const float centred = data->I - mass * b2Dot(data->center, data->center);
    // An inertia of 0 or a fixed rotation skips the test, as Box2D then ignores the inertia. The
    // reciprocal is tested too, because Box2D stores it and a tiny positive value would overflow
    // to infinity.
    if (data->I > 0.0f && !body->IsFixedRotation() && !(centred > 0.0f && std::isfinite(1.0f / centred))) {
        logRefusal("Box2D: SetMassData refused: the inertia %g about the origin leaves none about the centre (%g, "
                   "%g) for a mass of %g",
                   double{data->I}, double{data->center.x}, double{data->center.y}, double{mass});
        return false;
    }
    // The same guard for the inverse mass: a positive mass can be so small that 1 / mass is no
    // longer finite.
    if (!std::isfinite(1.0f / mass) || !acceptsMass(mass, "SetMassData")) {
        return false;
    }
    body->SetMassData(data);
    return true;
}

bool setDensity(b2Fixture* fixture, float density)
{
    if (!fixture || !nonNegative(density)) {
        logRefusal("Box2D: SetDensity refused: the density must be a finite number >= 0");
        return false;
    }
    if (!acceptsDensity(density)) {
        return false;
    }
    // Box2D does not update the body's mass here; the new density counts once the mass is next
    // recomputed, for example by resetMassData.
    fixture->SetDensity(density);
    return true;
}

// Allowed inside a step, so the lock is not tested. A static body also gives true, though Box2D
// leaves its velocity at zero.
bool setLinearVelocity(b2Body* body, const b2Vec2& velocity)
{
    if (!body || !finite(velocity)) {
        logRefusal("Box2D: SetLinearVelocity refused: not a finite velocity");
        return false;
    }
    if (!acceptsVelocity(velocity)) {
        return false;
    }
    body->SetLinearVelocity(velocity);
    return true;
}

bool setAngularVelocity(b2Body* body, float omega)
{
    if (!body || !std::isfinite(omega)) {
        logRefusal("Box2D: SetAngularVelocity refused: not a finite velocity");
        return false;
    }
    if (!acceptsAngularVelocity(omega)) {
        return false;
    }
    body->SetAngularVelocity(omega);
    return true;
}

bool isActive(const b2Body* body)
{
    return body && body->IsEnabled();
}

bool setActive(b2Body* body, bool active)
{
    if (!unlocked(body, "SetActive")) {
        return false;
    }
    // Deferred like setType, because disabling a body destroys its contacts and so sets off
    // callbacks. True again means accepted, not yet done.
    runOrDefer(body, [body, active] { body->SetEnabled(active); });
    return true;
}

void setActive(b2BodyDef& def, bool active)
{
    def.enabled = active;
}

// Box2D keeps the value as a uintptr_t, hence the casts here and in the overloads below. The
// const_cast only serves to reach GetUserData; nothing is written.
void* getUserData(const b2Body* body)
{
    return reinterpret_cast<void*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

void setUserData(b2Body* body, void* data)
{
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
}

void* getUserData(const b2Fixture* fixture)
{
    return reinterpret_cast<void*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

void setUserData(b2Fixture* fixture, void* data)
{
    fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
}

void* getUserData(const b2Joint* joint)
{
    return reinterpret_cast<void*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

void setUserData(b2Joint* joint, void* data)
{
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
}

void setUserData(b2BodyDef& def, void* data)
{
    def.userData.pointer = reinterpret_cast<uintptr_t>(data);
}

void setUserData(b2FixtureDef& def, void* data)
{
    def.userData.pointer = reinterpret_cast<uintptr_t>(data);
}

void setUserData(b2JointDef& def, void* data)
{
    def.userData.pointer = reinterpret_cast<uintptr_t>(data);
}

bool hasProxy(const b2Fixture* fixture, int32 childIndex)
{
    // The order matters: the null test guards the shape access, and the index is checked against
    // the child count, so a circle or polygon accepts only 0 while a chain of five vertices
    // accepts 0 to 3.
    if (!fixture || childIndex < 0 || childIndex >= fixture->GetShape()->GetChildCount() ||
        !fixture->GetBody()->IsEnabled()) {
        logRefusal("Box2D: Fixture.GetAABB refused: child index %d outside the fixture's proxies",
                   static_cast<int>(childIndex));
        return false;
    }
    return true;
}

b2AABB fixtureAABB(const b2Fixture* fixture, int32 childIndex)
{
    if (!hasProxy(fixture, childIndex)) {
        // The default constructor of b2AABB leaves its bounds unset, so both are zeroed
        // explicitly.
        b2AABB empty;
        empty.lowerBound.SetZero();
        empty.upperBound.SetZero();
        return empty;
    }
    return fixture->GetAABB(childIndex);
}

bool validBodyDef(const b2BodyDef* def)
{
    if (!def) {
        logRefusal("Box2D: CreateBody refused: no definition");
        return false;
    }
    // Read as the raw integer: loading an enumeration that holds a value outside its range is
    // undefined behaviour, and a caller may have cast any number into the field.
    int type = 0;
    static_assert(sizeof type == sizeof def->type, "b2BodyType is stored as an int");
    std::memcpy(&type, &def->type, sizeof type);
    if (type != b2_staticBody && type != b2_kinematicBody && type != b2_dynamicBody) {
        logRefusal("Box2D: CreateBody refused: unknown body type %d", type);
        return false;
    }
    // Gathers every non-finite or negative value under one message, ahead of the magnitude test,
    // which reports its own limit.
    if (!finite(def->position) || !std::isfinite(def->angle) || !finite(def->linearVelocity) ||
        !std::isfinite(def->angularVelocity) || !nonNegative(def->linearDamping) ||
        !nonNegative(def->angularDamping) || !std::isfinite(def->gravityScale)) {
        logRefusal("Box2D: CreateBody refused: position, angle and velocities must be finite, dampings finite "
                   "and >= 0");
        return false;
    }
    // Dampings are not limited here; they only have to be finite and not negative.
    if (!withinLargestMagnitude(def->position) || !withinLargestMagnitude(def->angle)
        || !withinLargestMagnitude(def->linearVelocity) || !withinLargestMagnitude(def->angularVelocity)
        || !withinLargestMagnitude(def->gravityScale)) {
        logRefusal("Box2D: CreateBody refused: position, angle, velocities and gravity scale must lie within %g",
                   double{kLargestMagnitude});
        return false;
    }
    return true;
}

} // namespace qf::box2d
