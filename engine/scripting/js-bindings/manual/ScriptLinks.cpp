#include "scripting/js-bindings/manual/ScriptLinks.h"

#include "scene/Node.h"
#include "scene/ProtectedNode.h"
#include "scene/Scene.h"
#include "scene/components/Component.h"
#include "scene/particles/ParticleBatchNode.h"
#include "scene/particles/ParticleSystem.h"
#include "scene/sprites/Sprite.h"
#include "scene/sprites/SpriteBatchNode.h"
#include "scripting/script-engine/NativeConversions.h"

namespace jsb {

namespace {

// Takes child out of parent without a cleanup.
void leaveParent(qf::Node* child, qf::Node* parent)
{
    if (parent->getChildren().contains(child)) {
        parent->removeChild(child, false);
    } else if (auto* protectedParent = dynamic_cast<qf::ProtectedNode*>(parent)) {
        protectedParent->removeProtectedChild(child, false);
    }
    // A parent set from script holds no child.
    if (child->getParent() == parent) {
        child->setParent(nullptr);
    }
}

// The holder while script can reach it; else the branch of piece's ancestors (piece included) that
// holder holds leaves it, unlink drops what is left of the link (one set from script, which holds no
// child), and the answer is null.
template <class Holder, class Unlink>
Holder* holderForScript(qf::Node* piece, Holder* holder, Unlink unlink)
{
    if (!holder || !native_conversion::isGoneForScript(holder)) {
        return holder;
    }
    qf::Node* branch = piece;
    while (branch && branch->getParent() != holder) {
        branch = branch->getParent();
    }
    if (branch) {
        leaveParent(branch, holder);
    }
    unlink();
    return nullptr;
}

} // namespace

qf::Node* parentForScript(qf::Node* child)
{
    return holderForScript(child, child->getParent(), [] {});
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

qf::SpriteBatchNode* batchNodeForScript(qf::Sprite* sprite)
{
    return holderForScript(sprite, sprite->getBatchNode(), [sprite] {
        if (sprite->getBatchNode()) {
            sprite->setBatchNode(nullptr);
        }
    });
}

qf::ParticleBatchNode* batchNodeForScript(qf::ParticleSystem* system)
{
    return holderForScript(system, system->getBatchNode(), [system] {
        if (system->getBatchNode()) {
            system->setBatchNode(nullptr);
        }
    });
}

qf::Scene* sceneForScript(qf::Node* node)
{
    return holderForScript(node, node->getScene(), [] {});
}

} // namespace jsb
