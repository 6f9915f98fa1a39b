#pragma once

#include "scripting/script-engine/Object.h"

// The hand-written part of "sdkbox.PluginChartboost": setListener. Registered after
// register_all_PluginChartboostJS; both spellings name the same callback.
bool register_all_PluginChartboostJSHelper(se::Object* global);
bool register_all_PluginChartboostJS_helper(se::Object* global);
