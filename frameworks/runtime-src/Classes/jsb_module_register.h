#pragma once

#include "scripting/script-engine/ScriptEngine.h"

#include <cstddef>

// One registration of the game's script API: a name for the reader and the callback the script
// engine runs with the global object when it starts.
struct ScriptModule {
    const char* name;
    se::ScriptEngine::RegisterCallback registration;
};

// The modules this build registers, in registration order. Static storage.
const ScriptModule* jsb_script_modules(size_t* count);

// Adds the hooks (the class-type map around the machine's life; garbage collection and
// autorelease drains at cleanup) and every module of jsb_script_modules to the script engine,
// for its next start. Always true. Main thread only.
bool jsb_register_all_modules();
