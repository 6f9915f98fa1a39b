#pragma once

#include "PhysicsContactImpulse.h"

#include <box2d/box2d.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace editor {

// A contact listener that passes Box2D's four contact events on to callbacks, only for contacts in
// which at least one registered fixture takes part (checked at begin; a begun contact is reported
// until its end). The listener owns neither the fixtures nor the callbacks' targets. Every live
// listener is in getAllListeners(). When Box2D frees a fixture, each live listener loses one entry
// for it; when it frees a contact, no listener tracks it any longer (its address is reused at once).
// A listener being deleted leaves every world that holds it. Main thread only; BeginContact,
// PreSolve and PostSolve come inside a step, with the world locked.
class PhysicsContactListener : public b2ContactListener {
public:
    using ContactCallback = std::function<void(b2Contact*)>;
    using PostSolveCallback = std::function<void(b2Contact*, const PhysicsContactImpulse*)>;

    PhysicsContactListener();
    ~PhysicsContactListener() override;
    PhysicsContactListener(const PhysicsContactListener&) = delete;
    PhysicsContactListener& operator=(const PhysicsContactListener&) = delete;

    // An empty function switches the event off.
    void setBeginContact(ContactCallback callback) { _beginContact = std::move(callback); }
    void setEndContact(ContactCallback callback) { _endContact = std::move(callback); }
    void setPreSolve(ContactCallback callback) { _preSolve = std::move(callback); }
    void setPostSolve(PostSolveCallback callback) { _postSolve = std::move(callback); }

    // Appends, duplicates included.
    void registerContactFixture(b2Fixture* fixture);
    // Removes the first entry for the fixture, if any.
    void unregisterContactFixture(b2Fixture* fixture);

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    static std::vector<PhysicsContactListener*>& getAllListeners();

    const std::vector<b2Fixture*>& getRegisteredFixtures() const { return _fixtures; }
    bool isTracked(b2Contact* contact) const { return _contacts.count(contact) != 0; }
    // Called when Box2D frees the contact.
    void forgetContact(b2Contact* contact) { _contacts.erase(contact); }

private:
    bool isRegistered(b2Fixture* fixture) const;

    ContactCallback _beginContact;
    ContactCallback _endContact;
    ContactCallback _preSolve;
    PostSolveCallback _postSolve;
    std::vector<b2Fixture*> _fixtures;
    PhysicsContactImpulse _impulse;
    std::unordered_map<b2Contact*, bool> _contacts;
};

} // namespace editor
