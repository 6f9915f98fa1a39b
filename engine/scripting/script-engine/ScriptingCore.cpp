#include "scripting/script-engine/ScriptingCore.h"

#include "core/base/Ref.h"
#include "core/base/Vector.h"
#include "platform/ios/Application.h"
#include "scene/Node.h"
#include "scripting/script-engine/ActionUpdateGuard.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/NativeTies.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <new>

namespace {

constexpr int32_t kJavaScriptKind = 2;

ScriptingCore* s_instance = nullptr;

se::Object* scriptObjectOf(void* native)
{
    const auto found = se::NativePtrToObjectMap::find(native);
    return found == se::NativePtrToObjectMap::end() ? nullptr : found->second;
}

// Interned once for the life of the process: it is read at every step of every action.
JSStringRef updatePropertyName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("update");
    return name;
}

// What the lookup of an action's script "update" found.
enum class ScriptUpdate {
    // No function, or the engine's own update (the default the root action prototype keeps).
    none,
    // A function of the script's, which was called.
    called,
    // A lookup that threw: nothing is known of it.
    unknown,
};

// Calls the object's "update" with the time when it is a function of the script's; what it throws is
// reported. Straight on the machine, every step of an action with a script object that may have an
// "update" comes here: no wrapper is made for the function and nothing is protected. The object stays
// alive for the call without a root, as the collector finds it on this thread's stack (it is also the
// call's `this`).
ScriptUpdate callScriptUpdate(JSContextRef cx, JSObjectRef object, float time)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    JSValueRef exception = nullptr;
    JSValueRef update = JSObjectGetProperty(cx, object, updatePropertyName(), &exception);
    if (exception) {
        engine->_clearException(exception);
        return ScriptUpdate::unknown;
    }
    if (!update || !JSValueIsObject(cx, update) || se::ActionUpdateGuard::isDefaultUpdate(update)) {
        return ScriptUpdate::none;
    }
    JSObjectRef function = JSValueToObject(cx, update, nullptr);
    if (!function || !JSObjectIsFunction(cx, function)) {
        return ScriptUpdate::none;
    }
    const JSValueRef argument = JSValueMakeNumber(cx, time);
    const se::ScriptEntry entry;
    JSObjectCallAsFunction(cx, function, object, 1, &argument, &exception);
    if (exception) {
        engine->_clearException(exception);
    }
    return ScriptUpdate::called;
}

bool isNodeEventCode(qf::NodeScriptEvent code)
{
    const auto value = static_cast<int32_t>(code);
    return value >= static_cast<int32_t>(qf::NodeScriptEvent::onEnter)
        && value <= static_cast<int32_t>(qf::NodeScriptEvent::cleanup);
}

} // namespace

ScriptingCore* ScriptingCore::getInstance()
{
    if (!s_instance) {
        s_instance = new (std::nothrow) ScriptingCore();
    }
    return s_instance;
}

ScriptingCore::~ScriptingCore()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
    se::ScriptEngine::destroyInstance();
}

bool ScriptingCore::setNodeEventListener(NodeEventListener listener)
{
    _nodeEventListener = listener;
    return true;
}

int32_t ScriptingCore::scriptKind() const
{
    return kJavaScriptKind;
}

void ScriptingCore::linkScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason)
{
    se::ties::tie(owner, target, reason);
}

void ScriptingCore::keepScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason)
{
    se::ties::keep(owner, target, reason);
}

void ScriptingCore::followScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason)
{
    se::ties::follow(owner, target, reason);
}

void ScriptingCore::unlinkScriptObject(qf::Ref* owner, qf::Ref* target, qf::TieReason reason)
{
    se::ties::untie(owner, target, reason);
}

unsigned int ScriptingCore::scriptReferenceCount(qf::Ref* ref) const
{
    const se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!ref || !engine->isValid() || engine->isInCleanup()) {
        return 0;
    }
    return se::ties::scriptReferencesOn(ref);
}

void ScriptingCore::beginCallbackCopy()
{
    if (_callbackCopyWatch.begin) {
        _callbackCopyWatch.begin();
    }
}

void ScriptingCore::endCallbackCopy(qf::Ref* copy)
{
    if (_callbackCopyWatch.end) {
        _callbackCopyWatch.end(copy);
    }
}

void ScriptingCore::unlinkChildrenRecursive(qf::Node* node)
{
    if (!node) {
        return;
    }
    // A copy: making or untying script objects may collect, and finalizers may change the children.
    const qf::Vector<qf::Node*> children = node->getChildren();
    for (qf::Node* child : children) {
        unlinkScriptObject(node, child, qf::TieReason::Child);
        unlinkChildrenRecursive(child);
    }
}

void ScriptingCore::dropHandler(int32_t /*id*/)
{
}

int32_t ScriptingCore::deliverScriptEvent(qf::ScriptHookEvent* event)
{
    if (!event) {
        return 0;
    }
    switch (event->kind) {
    case qf::ScriptHookKind::nodeEvent:
        return deliverNodeEvent(static_cast<const qf::NodeHookData*>(event->data));
    case qf::ScriptHookKind::nodeNotice:
        deliverNodeNotice(static_cast<const qf::NodeHookData*>(event->data));
        return 0;
    case qf::ScriptHookKind::actionEvent:
        return deliverActionEvent(static_cast<const qf::ActionHookData*>(event->data));
    case qf::ScriptHookKind::restart:
        return restart();
    case qf::ScriptHookKind::componentEvent:
        // Components have no script side here.
        return 0;
    }
    return 0;
}

int32_t ScriptingCore::deliverNodeEvent(const qf::NodeHookData* data)
{
    if (!data || !data->node || !data->code || !isNodeEventCode(*data->code) || !_nodeEventListener) {
        return 0;
    }
    return _nodeEventListener(data->node, static_cast<int32_t>(*data->code)) ? 1 : 0;
}

void ScriptingCore::deliverNodeNotice(const qf::NodeHookData* data)
{
    if (!data || !data->node || !data->code || !_nodeEventListener) {
        return;
    }
    if (*data->code == qf::NodeScriptEvent::paused || *data->code == qf::NodeScriptEvent::resumed
        || *data->code == qf::NodeScriptEvent::leavingScheduler) {
        _nodeEventListener(data->node, static_cast<int32_t>(*data->code));
    }
}

int32_t ScriptingCore::deliverActionEvent(const qf::ActionHookData* data)
{
    if (!data || !data->action || !data->code) {
        return 0;
    }
    if (*data->code != qf::ActionScriptEvent::step || !data->parameter) {
        return 0;
    }
    // Most actions have nothing to call: they leave the script machine alone.
    if (se::ActionUpdateGuard::isKnownAbsent(data->action)) {
        return 0;
    }
    se::Object* actionObject = scriptObjectOf(data->action);
    if (!actionObject) {
        se::ActionUpdateGuard::noteNoScriptObject(data->action);
        return 0;
    }
    JSContextRef cx = se::ScriptEngine::getInstance()->_getContext();
    if (!cx || se::ScriptEngine::isTerminationRequested()) {
        return 0;
    }
    JSObjectRef object = actionObject->_getJSObject();
    switch (callScriptUpdate(cx, object, *static_cast<const float*>(data->parameter))) {
    case ScriptUpdate::called:
        // The script's update replaced the action's own (which it may call: super.update).
        return 1;
    case ScriptUpdate::none:
        se::ActionUpdateGuard::noteLookupFoundNothing(cx, data->action, object);
        return 0;
    case ScriptUpdate::unknown:
        return 0;
    }
    return 0;
}

int32_t ScriptingCore::restart()
{
    se::ScriptEngine::getInstance()->cleanup();
    if (qf::Application* application = qf::Application::getInstance()) {
        application->applicationDidFinishLaunching();
    }
    return 0;
}

void ScriptingCore::setCallFromScript(bool flag)
{
    _callFromScript = flag;
}

bool ScriptingCore::isCallFromScript() const
{
    return _callFromScript;
}
