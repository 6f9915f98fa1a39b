#include "scene/ScriptHooks.h"

#include "core/base/ScriptEngineManager.h"

namespace qf {

namespace {

ScriptEngineProtocol* installedEngine()
{
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    return manager ? manager->currentEngine() : nullptr;
}

} // namespace

int8_t installedScriptType()
{
    ScriptEngineProtocol* engine = installedEngine();
    return engine ? static_cast<int8_t>(engine->scriptKind()) : 0;
}

bool scriptHandledLifeCycle(Node* node, int8_t scriptType, NodeScriptEvent event)
{
    return scriptType == kJavaScriptScriptType && ScriptEngineManager::sendNodeEventToJSExtended(node, event);
}

} // namespace qf
