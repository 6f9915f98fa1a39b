#include "scripting/js-bindings/manual/jsb_node.h"
bool registerNodeManualBindings(se::Object*) { return true; }
