#pragma once

namespace se {
class Object;
}

// The hand-written members of the "dragonBones" classes (getters of runtime-owned sub-objects, the
// name maps, transforms, slot displays, the static clock and factory) and the pool hook. Runs after
// register_all_qf_dragonbones, whose classes it extends; always true.
bool register_all_dragonbones_manual(se::Object* global);
