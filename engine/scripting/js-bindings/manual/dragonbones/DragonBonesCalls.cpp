/*
 * Guards two runtime operations that script may ask for. returnToPoolFromScript pools an object
 * only when a chain of dynamic casts finds no holder for it, and setParentFromScript checks a new
 * parent before it reaches the runtime's _setParent. A refused call just returns, so script gets
 * no sign of it.
 */
#include "scripting/js-bindings/manual/dragonbones/DragonBonesCalls.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/animation/AnimationState.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/events/EventObject.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"
#include "scripting/js-bindings/manual/dragonbones/DragonBonesPoolHook.h"

namespace jsb::dragonbones {

namespace {

// Whether something besides script still holds the object (and would pool or use it later).
bool isOwned(dragonBones::BaseObject* object)
{
    using namespace dragonBones;
    // An armature with an owner slot belongs to that slot, and a locked one is still in use;
    // either alone counts as owned.
    if (auto* armature = dynamic_cast<Armature*>(object)) {
        return armature->_isLocked() || armature->getOwnerSlot() != nullptr;
    }
    if (auto* transformObject = dynamic_cast<TransformObject*>(object)) {
        return transformObject->getArmature() != nullptr;
    }
    if (auto* texture = dynamic_cast<TextureData*>(object)) {
        return texture->parent != nullptr;
    }
    if (auto* armatureData = dynamic_cast<ArmatureData*>(object)) {
        return armatureData->parent != nullptr;
    }
    // Owned by their armature, animation, armature data or factory for as long as they are live.
    return dynamic_cast<Animation*>(object) != nullptr || dynamic_cast<AnimationState*>(object) != nullptr
           || dynamic_cast<BoneData*>(object) != nullptr || dynamic_cast<SlotData*>(object) != nullptr
           || dynamic_cast<SkinData*>(object) != nullptr || dynamic_cast<AnimationData*>(object) != nullptr
           || dynamic_cast<DragonBonesData*>(object) != nullptr || dynamic_cast<TextureAtlasData*>(object) != nullptr;
}

} // namespace

void returnToPoolFromScript(dragonBones::BaseObject* object)
{
    // Tested before isOwned, which knows no events and would answer false: the event would be
    // pooled here and then again by its armature.
    if (auto* event = dynamic_cast<dragonBones::EventObject*>(object)) {
        if (event->armature != nullptr && event->armature->_isLocked()) {
            // Being delivered: the armature pools it right after the delivery.
            unbindPooledObject(event);
            return;
        }
    }
    if (!isOwned(object)) {
        object->returnToPool();
    }
}

void setParentFromScript(dragonBones::TransformObject* object, dragonBones::Bone* parent)
{
    // A null parent skips the checks, so script can always detach an object.
    if (parent != nullptr) {
        auto* bone = dynamic_cast<dragonBones::Bone*>(object);
        // With A the parent of B, making B the parent of A is refused because A contains B; the
        // chain of parents would otherwise become a loop.
        if (parent->getArmature() != object->getArmature() || parent == bone || (bone != nullptr && bone->contains(parent))) {
            return;
        }
    }
    object->_setParent(parent);
}

} // namespace jsb::dragonbones
