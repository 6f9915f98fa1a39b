/*
 * Filters Box2D's contact events by fixture and hands those that pass to callbacks. A contact
 * enters the map of tracked contacts at its begin, if one of its fixtures is registered, and the
 * later events look it up there by its address alone. Destroy notices reach the live listeners
 * through a process-wide list, so that a freed contact is dropped from their maps.
 */
#include "PhysicsContactListener.h"

#include "editor-support/box2d/DestroyNotice.h"
#include "editor-support/box2d/World.h"

#include <algorithm>

namespace editor {
namespace {

// Fixture notices drop one entry per listener; contact notices (and contacts freed with their world)
// end the tracking, so that a contact later made at the same address is not taken for this one.
void forgetDestroyed(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type == b2ObjectType_fixture) {
        for (PhysicsContactListener* listener : PhysicsContactListener::getAllListeners()) {
            listener->unregisterContactFixture(static_cast<b2Fixture*>(object));
        }
    } else if (type == b2ObjectType_contact) {
        for (PhysicsContactListener* listener : PhysicsContactListener::getAllListeners()) {
            listener->forgetContact(static_cast<b2Contact*>(object));
        }
    }
}

} // namespace

std::vector<PhysicsContactListener*>& PhysicsContactListener::getAllListeners()
{
    // The vector is made on first use and never freed, so a listener destroyed while the program
    // exits can still take itself out of it.
    static auto* listeners = new std::vector<PhysicsContactListener*>();
    return *listeners;
}

PhysicsContactListener::PhysicsContactListener()
{
    getAllListeners().push_back(this);
    qf::box2d::addDestroyObserver(forgetDestroyed, nullptr);
}

PhysicsContactListener::~PhysicsContactListener()
{
    qf::box2d::World::forgetContactListener(this);
    auto& listeners = getAllListeners();
    const auto it = std::find(listeners.begin(), listeners.end(), this);
    if (it != listeners.end()) {
        listeners.erase(it);
    }
}

void PhysicsContactListener::registerContactFixture(b2Fixture* fixture)
{
    _fixtures.push_back(fixture);
}

void PhysicsContactListener::unregisterContactFixture(b2Fixture* fixture)
{
    const auto it = std::find(_fixtures.begin(), _fixtures.end(), fixture);
    if (it != _fixtures.end()) {
        _fixtures.erase(it);
    }
}

bool PhysicsContactListener::isRegistered(b2Fixture* fixture) const
{
    return std::find(_fixtures.begin(), _fixtures.end(), fixture) != _fixtures.end();
}

void PhysicsContactListener::BeginContact(b2Contact* contact)
{
    // A contact that begins while no begin callback is set is not added to the map, so its end and
    // solve events are not reported either.
    if (!_beginContact) {
        return;
    }
    if (!isRegistered(contact->GetFixtureA()) && !isRegistered(contact->GetFixtureB())) {
        return;
    }
    _contacts[contact] = true;
    _beginContact(contact);
}

void PhysicsContactListener::EndContact(b2Contact* contact)
{
    if (!_endContact) {
        return;
    }
    const auto it = _contacts.find(contact);
    if (it == _contacts.end()) {
        return;
    }
    _endContact(contact);
    // Erased by key and not through the iterator, which the callback may have made invalid, for
    // example by calling forgetContact.
    _contacts.erase(contact);
}

void PhysicsContactListener::PreSolve(b2Contact* contact, const b2Manifold* /*oldManifold*/)
{
    if (_preSolve && _contacts.count(contact) != 0) {
        _preSolve(contact);
    }
}

void PhysicsContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    if (!_postSolve || _contacts.count(contact) == 0) {
        return;
    }
    // One record is reused for each call, so a callback that needs the impulses later must copy
    // them.
    _impulse.copyFrom(*impulse);
    _postSolve(contact, &_impulse);
}

} // namespace editor
