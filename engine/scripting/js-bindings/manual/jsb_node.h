#pragma once

namespace se {
class Object;
}

// The hand-written node module: the node life-cycle calls, the fast position, anchor and size
// setters, and scheduling script functions, installed on the prototypes of qf.Node and
// qf.Scheduler (which the core module registered before); then the node-event hook of
// ScriptingCore. Returns true. Main thread only.
bool registerNodeManualBindings(se::Object* global);
