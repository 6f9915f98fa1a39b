#pragma once

#include "scripting/script-engine/Object.h"

// The hand-written part of "sdkbox.PluginAdMob": setListener. Registered after
// register_all_PluginAdMobJS; both spellings name the same callback.
bool register_all_PluginAdMobJSHelper(se::Object* global);
bool register_all_PluginAdMobJS_helper(se::Object* global);
