#pragma once

// What an object that is not reference counted keeps for as long as it lives (a debug draw its
// drawer, the DragonBones factory the shared sound-event display): no tie can name such an owner, so
// the getter that hands the held object to script keeps its script object by the owner's, which the
// collector traces. The held object's script object then lives as long as the owner's does, and its
// properties, identity and listeners with it. Main thread only.

#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/Value.h"

namespace jsb {

// Makes held's script object when it has none; nothing when either is null.
template <class T>
void keepByScriptObject(se::Object* owner, T* held)
{
    se::Value heldValue;
    if (owner && held && native_ptr_to_seval(held, &heldValue) && heldValue.isObject()) {
        owner->attachObject(heldValue.toObject(), se::TieReason::Member);
    }
}

// The getter's result, kept by owner's script object (nothing when it has none):
// `getDrawer() => jsb::keptByScriptObjectOf(self, self->getDrawer())`.
template <class T>
T* keptByScriptObjectOf(const void* owner, T* held)
{
    keepByScriptObject(native_conversion::findMappedObject(const_cast<void*>(owner)), held);
    return held;
}

} // namespace jsb
