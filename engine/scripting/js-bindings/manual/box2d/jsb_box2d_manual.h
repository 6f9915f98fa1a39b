#pragma once

namespace se {
class Object;
}

// The hand-written functions of the "b2" classes (definitions, point arrays, user data, the joint
// list) and the destroy notice's callback. Runs right after the generated "b2" module.
bool register_all_box2d_manual(se::Object* global);
