/*
 * Owns the single script engine and offers it the events of nodes, components and actions. Each
 * sender looks up the engine, wraps the object and its event code in records on the stack and
 * hands them to deliverScriptEvent; where a sender returns a bool, a non-zero answer becomes true.
 * The node and component event senders first consult the engine's called-from-script flag, so that
 * a native method called by script is not offered back to it.
 */
#include "core/base/ScriptEngineManager.h"

#include <new>

namespace qf {

namespace {

ScriptEngineManager* sharedManager = nullptr;

// Callers only send events when an engine was installed at their construction, but the engine may
// have been removed since; a missing engine then means "not handled".
ScriptEngineProtocol* installedEngine()
{
    // Reads the pointer directly, because getInstance would create a manager only to find no
    // engine in it.
    return sharedManager ? sharedManager->currentEngine() : nullptr;
}

bool deliverNodeEvent(ScriptEngineProtocol* engine, Node* node, NodeScriptEvent code,
                      ScriptHookKind kind = ScriptHookKind::nodeEvent)
{
    NodeHookData data{node, &code};
    ScriptHookEvent event{kind, &data};
    return engine->deliverScriptEvent(&event) != 0;
}

} // namespace

ScriptEngineManager* ScriptEngineManager::getInstance()
{
    if (!sharedManager) {
        sharedManager = new (std::nothrow) ScriptEngineManager();
    }
    return sharedManager;
}

void ScriptEngineManager::destroyInstance()
{
    delete sharedManager;
    sharedManager = nullptr;
}

ScriptEngineManager::~ScriptEngineManager()
{
    delete _engine;
}

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine)
{
    // Installing the current engine again must stop here, or the delete below would destroy the
    // engine being installed.
    if (engine == _engine) {
        return;
    }
    delete _engine;
    _engine = engine;
}

bool ScriptEngineManager::sendNodeEventToJS(Node* node, NodeScriptEvent code)
{
    ScriptEngineProtocol* engine = installedEngine();
    if (!engine) {
        return false;
    }
    if (engine->isCallFromScript()) {
        // The flag covers one call: once cleared, the next native event is offered to script
        // again.
        engine->setCallFromScript(false);
        return false;
    }
    return deliverNodeEvent(engine, node, code);
}

bool ScriptEngineManager::sendNodeEventToJSExtended(Node* node, NodeScriptEvent code)
{
    ScriptEngineProtocol* engine = installedEngine();
    if (!engine || engine->isCallFromScript()) {
        return false;
    }
    return deliverNodeEvent(engine, node, code);
}

void ScriptEngineManager::sendNodeNoticeToJS(Node* node, NodeScriptEvent notice)
{
    if (ScriptEngineProtocol* engine = installedEngine()) {
        deliverNodeEvent(engine, node, notice, ScriptHookKind::nodeNotice);
    }
}

void ScriptEngineManager::sendComponentEventToJS(Component* component, ComponentScriptEvent code)
{
    ScriptEngineProtocol* engine = installedEngine();
    if (!engine) {
        return;
    }
    if (engine->isCallFromScript()) {
        engine->setCallFromScript(false);
        return;
    }
    ComponentHookData data{component, &code};
    ScriptHookEvent event{ScriptHookKind::componentEvent, &data};
    engine->deliverScriptEvent(&event);
}

bool ScriptEngineManager::sendActionEventToJS(Action* action, ActionScriptEvent code, void* parameter)
{
    ScriptEngineProtocol* engine = installedEngine();
    if (!engine) {
        return false;
    }
    // The called-from-script flag is not consulted for actions, so the event goes out even while
    // it is set.
    ActionHookData data{action, &code, parameter};
    ScriptHookEvent event{ScriptHookKind::actionEvent, &data};
    return engine->deliverScriptEvent(&event) != 0;
}

} // namespace qf
