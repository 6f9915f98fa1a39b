#include "scripting/js-bindings/manual/BaseJSAction.h"

#include "jsb_qf_auto.hpp"

#include "core/base/StringUtils.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace qf {

std::string BaseJSAction::description() const
{
    return StringUtils::format("<BaseJSAction | Tag = %d", _tag);
}

void BaseJSAction::invokeScript(const char* name, const float* argument, se::Value* result) const
{
    result->setUndefined();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isInCleanup() || !jsb::isScriptThread()) {
        return;
    }
    se::Value self;
    // The script object made for an action that has none is of the base class and holds a reference.
    auto* action = const_cast<BaseJSAction*>(this);
    if (!native_ptr_to_seval<BaseJSAction>(action, jsb_BaseJSAction_class, &self) || !self.isObject()) {
        return;
    }
    se::Value method;
    if (!self.toObject()->getProperty(name, &method) || !method.isObject() || !method.toObject()->isFunction()) {
        return;
    }
    se::ValueArray args;
    if (argument) {
        args.emplace_back(static_cast<double>(*argument));
    }
    if (!jsb::callScriptFunction(self, method, args, result)) {
        result->setUndefined();
    }
}

Action* BaseJSAction::actionOf(const se::Value& result)
{
    Action* action = nullptr;
    // Only an object of an action class gives its action; anything else gives null.
    return seval_to_native_ptr<Action*>(result, &action) ? action : nullptr;
}

Action* BaseJSAction::clone() const
{
    se::Value result;
    invokeScript("clone", nullptr, &result);
    return actionOf(result);
}

Action* BaseJSAction::reverse() const
{
    se::Value result;
    invokeScript("reverse", nullptr, &result);
    return actionOf(result);
}

bool BaseJSAction::isDone() const
{
    se::Value result;
    invokeScript("isDone", nullptr, &result);
    return result.isBoolean() && result.toBoolean();
}

void BaseJSAction::step(float dt)
{
    se::Value result;
    invokeScript("step", &dt, &result);
}

void BaseJSAction::update(float time)
{
    se::Value result;
    invokeScript("update", &time, &result);
}

} // namespace qf
