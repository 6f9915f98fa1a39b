/*
 * Keeps a side table from body to retained node, next to the user data pointer that Box2D stores.
 * The setters change both together, the lookup trusts an entry only while the two agree, and a
 * destroy observer drops the entry of a freed body.
 */
#include "PhysicsBodyNode.h"

#include "core/base/Log.h"
#include "core/base/RefPtr.h"
#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/DestroyNotice.h"
#include "scene/Node.h"

#include <unordered_map>

namespace editor {
namespace {

struct Carried {
    qf::RefPtr<qf::Node> node;
    bool reported = false;
};

std::unordered_map<const b2Body*, Carried>& carried()
{
    // Never destroyed, so a body freed during program exit can still reach the table.
    static auto* bodies = new std::unordered_map<const b2Body*, Carried>();
    return *bodies;
}

void forgetFreedBody(void* /*context*/, void* object, b2ObjectType type, bool /*worldDeleted*/)
{
    if (type == b2ObjectType_body) {
        carried().erase(static_cast<const b2Body*>(object));
    }
}

Carried& entryOf(const b2Body* body)
{
    static const bool watching = (qf::box2d::addDestroyObserver(forgetFreedBody, nullptr), true);
    (void)watching;
    return carried()[body];
}

} // namespace

void setBodyNode(b2Body* body, qf::Node* node)
{
    if (!node) {
        setBodyUserData(body, nullptr);
        return;
    }
    // The new reference is taken before the old one is released, so setting the same node again
    // cannot free it.
    entryOf(body) = Carried{qf::RefPtr<qf::Node>(node), false};
    qf::box2d::setUserData(body, node);
}

void setBodyUserData(b2Body* body, void* data)
{
    carried().erase(body);
    qf::box2d::setUserData(body, data);
}

qf::Node* bodyNode(const b2Body* body)
{
    const auto found = carried().find(body);
    if (found == carried().end() || !found->second.node) {
        return nullptr;
    }
    qf::Node* node = found->second.node.get();
    // A mismatch means the user data was set without going through these functions.
    return node == qf::box2d::getUserData(body) ? node : nullptr;
}

void reportUserDataNotANode(const b2Body* body)
{
    // May create an entry without a node, which bodyNode treats as none.
    Carried& entry = entryOf(body);
    if (!entry.reported) {
        entry.reported = true;
        qf::log("PhysicsUtils.syncNode: a body whose user data is not a node is skipped");
    }
}

} // namespace editor
