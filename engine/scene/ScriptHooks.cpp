/*
 * Stands between the scene graph and the script engine manager, so that callers pass only a node,
 * its stored script type and an event.
 */
#include "scene/ScriptHooks.h"

#include "core/base/ScriptEngineManager.h"

namespace qf {

int8_t installedScriptType()
{
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    ScriptEngineProtocol* engine = manager ? manager->currentEngine() : nullptr;
    return engine ? static_cast<int8_t>(engine->scriptKind()) : 0;
}

bool scriptHandledLifeCycle(Node* node, int8_t scriptType, NodeScriptEvent event)
{
    // For any other script type the engine is not asked and the answer is false.
    return scriptType == kJavaScriptScriptType && ScriptEngineManager::sendNodeEventToJSExtended(node, event);
}

void tellScriptOfNode(Node* node, int8_t scriptType, NodeScriptEvent notice)
{
    if (scriptType == kJavaScriptScriptType) {
        ScriptEngineManager::sendNodeNoticeToJS(node, notice);
    }
}

} // namespace qf
