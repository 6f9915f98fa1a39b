#include "scripting/js-bindings/manual/jsb_qf_manual.h"

#include "scripting/js-bindings/manual/TMXLayerTiles.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

bool register_all_qf_manual(se::Object* global)
{
    se::Value ns;
    if (!global->getProperty("qf", &ns) || !ns.isObject()) {
        return true;
    }
    registerActionConveniences(ns.toObject());
    se::ScriptEngine::getInstance()->clearException();
    registerTMXLayerTiles();
    return true;
}
