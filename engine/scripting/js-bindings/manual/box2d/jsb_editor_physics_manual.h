#pragma once

namespace se {
class Object;
}

// The hand-written functions of the editor's physics classes: the listener's four contact
// callbacks and the result arrays of the query and ray-cast callbacks. Runs right after the
// generated module (register_all_editor_physics).
bool register_all_editor_physics_manual(se::Object* global);
