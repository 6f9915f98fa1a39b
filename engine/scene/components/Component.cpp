/*
 * Forwards a component's life-cycle and update notifications to the script engine when the
 * component belongs to JavaScript, and otherwise does nothing. Each notification method passes its
 * own event through notifyScript.
 */
#include "scene/components/Component.h"

#include "core/base/RefPtr.h"
#include "core/base/ScriptEngineManager.h"
#include "scene/ScriptHooks.h"

namespace qf {

namespace {

void notifyScript(Component* component, int8_t scriptType, ComponentScriptEvent event)
{
    if (scriptType == kJavaScriptScriptType) {
        ScriptEngineManager::sendComponentEventToJS(component, event);
    }
}

} // namespace

Component* Component::create()
{
    return createAutoreleased<Component>();
}

// The script type is read once, so a script engine installed later does not change components that
// already exist.
Component::Component()
    : _scriptType(installedScriptType())
{
}

bool Component::init()
{
    return true;
}

// The frame time is not passed on: the script gets the event alone.
void Component::update(float /*dt*/)
{
    notifyScript(this, _scriptType, ComponentScriptEvent::update);
}

void Component::onEnter()
{
    notifyScript(this, _scriptType, ComponentScriptEvent::onEnter);
}

void Component::onExit()
{
    notifyScript(this, _scriptType, ComponentScriptEvent::onExit);
}

void Component::onAdd()
{
    notifyScript(this, _scriptType, ComponentScriptEvent::onAdd);
}

void Component::onRemove()
{
    notifyScript(this, _scriptType, ComponentScriptEvent::onRemove);
}

} // namespace qf
