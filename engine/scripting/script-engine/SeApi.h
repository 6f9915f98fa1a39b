#pragma once

// The script-engine layer in one include.

#include "scripting/script-engine/BindingClassTypeMap.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/State.h"
#include "scripting/script-engine/Value.h"
