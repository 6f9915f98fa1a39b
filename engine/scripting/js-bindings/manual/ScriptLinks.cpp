#include "scripting/js-bindings/manual/ScriptLinks.h"

#include "scene/Node.h"
#include "scene/ProtectedNode.h"
#include "scene/components/Component.h"
#include "scripting/script-engine/NativeConversions.h"

namespace jsb {

qf::Node* parentForScript(qf::Node* child)
{
    qf::Node* parent = child->getParent();
    if (!parent || !native_conversion::isGoneForScript(parent)) {
        return parent;
    }
    if (parent->getChildren().contains(child)) {
        parent->removeChild(child, false);
    } else if (auto* protectedParent = dynamic_cast<qf::ProtectedNode*>(parent)) {
        protectedParent->removeProtectedChild(child, false);
    }
    // A parent set from script holds no child.
    if (child->getParent() == parent) {
        child->setParent(nullptr);
    }
    return nullptr;
}

qf::Node* ownerForScript(qf::Component* component)
{
    qf::Node* owner = component->getOwner();
    if (!owner || !native_conversion::isGoneForScript(owner)) {
        return owner;
    }
    if (!owner->removeComponent(component)) {
        // An owner set from script holds no component.
        component->setOwner(nullptr);
    }
    return nullptr;
}

} // namespace jsb
