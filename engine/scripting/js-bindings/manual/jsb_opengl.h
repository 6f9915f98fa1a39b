#pragma once

// The script object `gl`: OpenGL ES 2.0 for scripts that draw for themselves (normally inside a
// qf.GLNode's "draw"), called directly, past the engine's GL state cache. Its functions are split
// over two files: those that forward one call each (jsb_opengl_functions.cpp) and those that make
// and delete object names and read state back (jsb_opengl_manual.cpp). Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se {
class Object;
}

namespace jsb::gl {

struct FunctionEntry {
    const char* scriptName;
    // The body's name, as the messages print it; the functions are defined in its byte order.
    const char* bodyName;
    JSObjectCallAsFunctionCallback callback;
};

struct FunctionTable {
    const FunctionEntry* entries;
    size_t count;
};

FunctionTable forwardingFunctions();
FunctionTable objectAndQueryFunctions();

} // namespace jsb::gl

// The module registration: the class qf.GLNode, then every function of `gl` on the global object
// the script engine keeps for it. Ignores its argument; true.
bool registerGLBindings(se::Object* global);
