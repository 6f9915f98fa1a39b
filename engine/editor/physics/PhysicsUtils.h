#pragma once

#include "PhysicsManifoldWrappers.h"

#include <box2d/box2d.h>

#include <vector>

namespace editor {

// Copies the position and angle of registered bodies onto the nodes they carry (PhysicsBodyNode.h), from
// metres and radians to pixels (× PixelsPerMeter) and the nodes' clockwise degrees, in the space of
// each node's parent. The list does not own the bodies; a body that Box2D destroys (or that goes with
// its world) leaves every list at once. Main thread only.
class PhysicsUtils {
public:
    PhysicsUtils();
    ~PhysicsUtils();
    PhysicsUtils(const PhysicsUtils&) = delete;
    PhysicsUtils& operator=(const PhysicsUtils&) = delete;

    // Appends, duplicates included.
    void addB2Body(b2Body* body);
    // Removes the first entry for the body, if any.
    void removeB2Body(b2Body* body);
    // Bodies without a node are skipped; one whose user data is something else is logged once.
    void syncNode();

    const std::vector<b2Body*>& getBodies() const { return _bodies; }

    // Bind the one process-wide wrapper to the contact and return it; a wrapper obtained earlier then
    // shows this contact. The contact must be alive at each read of the wrapper.
    static PhysicsWorldManifoldWrapper* getContactWorldManifoldWrapper(b2Contact* contact);
    static PhysicsManifoldWrapper* getContactManifoldWrapper(b2Contact* contact);

private:
    static void forgetBody(void* utils, void* object, b2ObjectType type, bool worldDeleted);

    std::vector<b2Body*> _bodies;
};

} // namespace editor
