#pragma once

// Cuts the tie between a pooled DragonBones object and its script object: when the runtime's pool
// takes an object back (or is about to delete it), its script object, and those of a bone's or
// slot's transforms and matrix, lose their native object at once (the pool hands the same address
// out again) and report "Invalid Native Object" from then on; unrooting waits for the end of the
// frame when the collector is running. Main thread only.

namespace dragonBones {
class BaseObject;
}

namespace jsb::dragonbones {

// Unbinds the script objects standing for object (and its members) and voids script's hold on it;
// nothing when there are none.
void unbindPooledObject(dragonBones::BaseObject* object);

// Hands the hook to the runtime; every start of the script engine does it again.
void installPoolHook();

} // namespace jsb::dragonbones
