/*
 * Moves the results of a Box2D step onto scene nodes and lends out two shared contact wrappers.
 * Bodies are added to a list, and syncNode, called after the world has stepped, places their nodes
 * in the space of each node's parent. Destroy observers guard both halves: one for each
 * PhysicsUtils clears freed bodies from its list, and one for the process lets go of a freed
 * contact.
 */
#include "PhysicsUtils.h"

#include "PhysicsBodyNode.h"
#include "PixelsPerMeter.h"

#include "editor-support/box2d/BodyOperations.h"
#include "scene/Node.h"

#include <algorithm>

namespace editor {
namespace {

// Box2D's angles grow counterclockwise and the nodes' clockwise, hence the minus: a body at pi/2
// gives -90 degrees.
constexpr float kRadiansToNodeDegrees = static_cast<float>(-180.0 / 3.14159265358979323846);

PhysicsWorldManifoldWrapper& sharedWorldManifoldWrapper()
{
    static PhysicsWorldManifoldWrapper wrapper;
    return wrapper;
}

PhysicsManifoldWrapper& sharedManifoldWrapper()
{
    static PhysicsManifoldWrapper wrapper;
    return wrapper;
}

// A shared wrapper never outlives its contact: when Box2D frees it, the wrapper reads as unbound.
void unbindFreedContact(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type != b2ObjectType_contact) {
        return;
    }
    if (sharedWorldManifoldWrapper().contact == object) {
        sharedWorldManifoldWrapper().contact = nullptr;
    }
    if (sharedManifoldWrapper().contact == object) {
        sharedManifoldWrapper().bind(nullptr);
    }
}

void watchSharedWrappers()
{
    // The initializer of a function's static runs once, so only the first call adds the observer;
    // the comma expression merely supplies a value to store.
    static const bool watching = (qf::box2d::addDestroyObserver(unbindFreedContact, nullptr), true);
    (void)watching;
}

} // namespace

PhysicsUtils::PhysicsUtils()
{
    qf::box2d::addDestroyObserver(forgetBody, this);
}

PhysicsUtils::~PhysicsUtils()
{
    qf::box2d::removeDestroyObserver(forgetBody, this);
}

void PhysicsUtils::forgetBody(void* utils, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type != b2ObjectType_body) {
        return;
    }
    auto& bodies = static_cast<PhysicsUtils*>(utils)->_bodies;
    // Removes duplicates too, unlike removeB2Body, since an entry left behind would be a dangling
    // pointer for syncNode.
    bodies.erase(std::remove(bodies.begin(), bodies.end(), static_cast<b2Body*>(object)), bodies.end());
}

void PhysicsUtils::addB2Body(b2Body* body)
{
    _bodies.push_back(body);
}

void PhysicsUtils::removeB2Body(b2Body* body)
{
    const auto it = std::find(_bodies.begin(), _bodies.end(), body);
    if (it != _bodies.end()) {
        _bodies.erase(it);
    }
}

void PhysicsUtils::syncNode()
{
    for (b2Body* body : _bodies) {
        qf::Node* node = bodyNode(body);
        if (!node) {
            // Null user data just means a body without a node and passes silently.
            if (qf::box2d::getUserData(body)) {
                reportUserDataNotANode(body);
            }
            continue;
        }
        const b2Vec2& position = body->GetPosition();
        const qf::Vec2 p(position.x * PixelsPerMeter, position.y * PixelsPerMeter);
        const float angle = body->GetAngle() * kRadiansToNodeDegrees;
        qf::Node* parent = node->getParent();
        // A parent with no parent of its own is the root, whose space is taken to be the world's
        // in pixels, so nothing is converted.
        if (parent && parent->getParent()) {
            node->setPosition(parent->isIgnoreAnchorPointForPosition() ? parent->convertToNodeSpace(p)
                                                                       : parent->convertToNodeSpaceAR(p));
            float rotation = angle - parent->getRotation();
            // Rotations add up down the tree, so those of the ancestors are taken off, except the
            // root's. With a body angle of -90, a parent at 30 and below the root a grandparent at
            // 10, the node gets -130. The test above guarantees that the first ancestor is not
            // null.
            for (qf::Node* ancestor = parent->getParent(); ancestor->getParent(); ancestor = ancestor->getParent()) {
                rotation -= ancestor->getRotation();
            }
            node->setRotation(rotation);
        } else {
            node->setPosition(p);
            node->setRotation(angle);
        }
    }
}

PhysicsWorldManifoldWrapper* PhysicsUtils::getContactWorldManifoldWrapper(b2Contact* contact)
{
    watchSharedWrappers();
    PhysicsWorldManifoldWrapper& wrapper = sharedWorldManifoldWrapper();
    wrapper.bind(contact);
    return &wrapper;
}

PhysicsManifoldWrapper* PhysicsUtils::getContactManifoldWrapper(b2Contact* contact)
{
    watchSharedWrappers();
    PhysicsManifoldWrapper& wrapper = sharedManifoldWrapper();
    wrapper.bind(contact);
    return &wrapper;
}

} // namespace editor
