#pragma once

// The runtime operations that script may call only in a checked form: what would leave a runtime
// object owned twice, or a list pointing at memory the pool may free, is refused (the call then
// changes nothing). Main thread only.

#include "dragonBones/runtime/armature/Armature.h"
#include "dragonBones/runtime/armature/TransformObject.h"

namespace jsb::dragonbones {

// Pools an object that nothing else holds. An event being delivered only loses its script object
// (its armature pools it when the delivery ends); an object that still belongs to an armature, an
// animation, an armature data, an atlas or a factory stays where it is.
void returnToPoolFromScript(dragonBones::BaseObject* object);
// A parent of the same armature that is neither the object itself nor one of its children.
void setParentFromScript(dragonBones::TransformObject* object, dragonBones::Bone* parent);

} // namespace jsb::dragonbones
