#pragma once

// Shared by the binding benchmarks: the director on a windowless GL ES 2 context and the script
// engine started through the application's module list on the sample bundle's boot scripts.

#include "core/base/ScriptEngineManager.h"
#include "jsb_module_register.h"
#include "platform/ios/MainBundle.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptLoader.h"
#include "scripting/script-engine/ScriptingCore.h"

#include "BenchDirector.h"

// The started engine; null when there is no GL ES 2 or the engine does not start.
inline se::ScriptEngine* startBenchScriptEngine(const qf::Size& size)
{
    if (!makeBenchDirector(size)) {
        return nullptr;
    }
    qf::MainBundle::setBundlePath(QF_SAMPLE_BUNDLE_DIR);
    qf::ScriptEngineManager::getInstance()->setScriptEngine(ScriptingCore::getInstance());
    jsb_init_file_operation_delegate();
    jsb_register_all_modules();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    return engine->start() ? engine : nullptr;
}
