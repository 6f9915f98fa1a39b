#pragma once

namespace se {
class Class;
class Object;
} // namespace se

// The global script class "TrackEntry" over the Spine runtime's track entries, and the dispose
// callback that unbinds an entry's script object when the runtime frees the entry.
bool js_register_spine_TrackEntry(se::Object* global);

extern se::Class* jsb_spine_TrackEntry_class;
extern se::Object* jsb_spine_TrackEntry_proto;
