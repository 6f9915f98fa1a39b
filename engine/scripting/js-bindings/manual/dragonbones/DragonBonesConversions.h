#pragma once

// How DragonBones values cross into script. The runtime's objects (data, armatures, bones, slots,
// animations, states, events, transforms, matrices) get one rooted script object each, made on first
// sight from the class of their dynamic type and unbound by the pool hook (DragonBonesPoolHook.h)
// when the runtime pools or deletes them. Displays and sprites are reference-counted engine objects
// and convert as such. A bone or a slot is accepted where a transform object is expected.
// Main thread only.

#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/NativeConversions.h"

#include "dragonBones/runtime/animation/Animation.h"
#include "dragonBones/runtime/animation/AnimationState.h"
#include "dragonBones/runtime/animation/WorldClock.h"
#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/Bone.h"
#include "dragonBones/runtime/armature/Slot.h"
#include "dragonBones/runtime/events/EventObject.h"
#include "dragonBones/runtime/model/AnimationData.h"
#include "dragonBones/runtime/model/ArmatureData.h"
#include "dragonBones/runtime/model/DragonBonesData.h"
#include "dragonBones/runtime/model/TextureAtlasData.h"

namespace dragonBones {
class QFArmatureDisplay;
class QFFactory;
} // namespace dragonBones

namespace jsb {

namespace dragonbones {

// A transform object's global matrix as script sets it: never null, since the runtime writes every
// update through it.
struct MatrixRef {
    dragonBones::Matrix* pointer = nullptr;
    MatrixRef() = default;
    MatrixRef(dragonBones::Matrix* matrix) : pointer(matrix) {}
    operator dragonBones::Matrix*() const { return pointer; }
};

// The bone or slot a script object stands for; null for anything else.
dragonBones::TransformObject* transformObjectOf(const se::Value& value, bool* ok);

// The static factory as script receives it: a rooted singleton.
Singleton<dragonBones::QFFactory> staticFactory();

// The runtime's shared sound-event display, which lives for the process: its script object is kept
// by the static factory's (the rooted singleton, made then when script has not asked for it yet),
// whichever factory script asked.
dragonBones::QFArmatureDisplay* keptSoundEventDisplay(dragonBones::QFArmatureDisplay* display);

} // namespace dragonbones

template <typename T>
struct RootedDragonBonesResult {
    static bool convert(T* v, se::Value* out) { return native_ptr_to_rooted_seval(v, out); }
};

#define QF_DRAGONBONES_ROOTED(Type)                                                                \
    template <>                                                                                    \
    struct ResultConverter<dragonBones::Type*> : RootedDragonBonesResult<dragonBones::Type> {}

QF_DRAGONBONES_ROOTED(BaseObject);
QF_DRAGONBONES_ROOTED(TextureData);
QF_DRAGONBONES_ROOTED(TextureAtlasData);
QF_DRAGONBONES_ROOTED(BoneData);
QF_DRAGONBONES_ROOTED(SlotData);
QF_DRAGONBONES_ROOTED(SkinData);
QF_DRAGONBONES_ROOTED(AnimationData);
QF_DRAGONBONES_ROOTED(ArmatureData);
QF_DRAGONBONES_ROOTED(DragonBonesData);
QF_DRAGONBONES_ROOTED(EventObject);
QF_DRAGONBONES_ROOTED(Armature);
QF_DRAGONBONES_ROOTED(Animation);
QF_DRAGONBONES_ROOTED(AnimationState);
QF_DRAGONBONES_ROOTED(TransformObject);
QF_DRAGONBONES_ROOTED(Bone);
QF_DRAGONBONES_ROOTED(Slot);
QF_DRAGONBONES_ROOTED(Matrix);
QF_DRAGONBONES_ROOTED(Transform);
QF_DRAGONBONES_ROOTED(WorldClock);

#undef QF_DRAGONBONES_ROOTED

template <>
struct ResultConverter<dragonbones::MatrixRef> {
    static bool convert(const dragonbones::MatrixRef& v, se::Value* out) { return native_ptr_to_rooted_seval(v.pointer, out); }
};

template <>
struct ArgConverter<dragonbones::MatrixRef> {
    static bool convert(se::State&, const se::Value& v, dragonbones::MatrixRef* out)
    {
        return seval_to_native_ptr<dragonBones::Matrix*>(v, &out->pointer) && out->pointer != nullptr;
    }
};

template <>
struct ArgConverter<dragonBones::TransformObject*> {
    static bool convert(se::State&, const se::Value& v, dragonBones::TransformObject** out)
    {
        bool ok = false;
        *out = dragonbones::transformObjectOf(v, &ok);
        return ok;
    }
};

} // namespace jsb
