#pragma once

#include <box2d/box2d.h>

namespace qf {
class Node;
}

// The node a body carries for PhysicsUtils::syncNode, set as the body's user data. The body holds a
// reference to the node while it is the user data, so that a sync never reaches a node that is gone;
// the reference is given back when the user data is set again or when Box2D frees the body (or its
// world). Main thread only.
namespace editor {

void setBodyNode(b2Body* body, qf::Node* node);
// Any other user data (null included): the body carries no node.
void setBodyUserData(b2Body* body, void* data);
// The node the body carries, or null when its user data is not one that setBodyNode set.
qf::Node* bodyNode(const b2Body* body);
// One log line the first time a body whose user data is not a node is skipped.
void reportUserDataNotANode(const b2Body* body);

} // namespace editor
