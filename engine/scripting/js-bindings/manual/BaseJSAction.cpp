/*
 * Forwards an action's virtual calls to its script object. The overrides for clone, reverse,
 * isDone, step and update go through invokeScript, which looks the method up by name and leaves
 * the answer in a se::Value for the override to read. Starting on a node ties the script objects
 * of node and action together; stopping or letting go unties them.
 */
#include "scripting/js-bindings/manual/BaseJSAction.h"

#include "jsb_qf_auto.hpp"

#include "core/base/StringUtils.h"
#include "scene/Node.h"
#include "scene/ScriptHooks.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace qf {

std::string BaseJSAction::description() const
{
    return StringUtils::format("<BaseJSAction | Tag = %d", _tag);
}

namespace {

// Indexed by Method, so the order must match the enum: kIsDone is 2 and picks "isDone".
const char* const kMethodNames[] = {"clone", "reverse", "isDone", "step", "update"};

} // namespace

void BaseJSAction::invokeScript(Method method, const float* argument, se::Value* result) const
{
    result->setUndefined();
    // Each method has its own bit: during step (kStep is 3, bit 8) a nested step on this action
    // returns undefined, while update (bit 16) can still run.
    const unsigned bit = 1u << method;
    if (_calling & bit) {
        return;
    }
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
    se::Value function;
    if (!self.toObject()->getProperty(kMethodNames[method], &function) || !function.isObject()
        || !function.toObject()->isFunction()) {
        return;
    }
    se::ValueArray args;
    if (argument) {
        args.emplace_back(static_cast<double>(*argument));
    }
    _calling |= bit;
    // Callers get no success flag, so a failed call must leave the same undefined as a missing
    // method.
    if (!jsb::callScriptFunction(self, function, args, result)) {
        result->setUndefined();
    }
    // Reached after a failed call too; a return that skipped it would block this method on the
    // action for good.
    _calling &= ~bit;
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
    invokeScript(kClone, nullptr, &result);
    return actionOf(result);
}

Action* BaseJSAction::reverse() const
{
    se::Value result;
    invokeScript(kReverse, nullptr, &result);
    return actionOf(result);
}

bool BaseJSAction::isDone() const
{
    se::Value result;
    invokeScript(kIsDone, nullptr, &result);
    // Undefined and non-boolean answers, even a truthy 1, count as not done.
    return result.isBoolean() && result.toBoolean();
}

void BaseJSAction::startWithTarget(Node* target)
{
    // An action restarted without a stop is untied here, while _target still names the earlier
    // node.
    if (_target) {
        untieScriptObjects(_target, this, TieReason::StartedAction);
    }
    Action::startWithTarget(target);
    if (target) {
        tieScriptObjects(target, this, TieReason::StartedAction);
    }
}

void BaseJSAction::stop()
{
    // Nothing of the script's runs at a stop: it is letting go of the target.
    letGoOfTarget();
}

void BaseJSAction::letGoOfTarget()
{
    // Untying needs the node, so it comes before the base class lets go.
    if (_target) {
        untieScriptObjects(_target, this, TieReason::StartedAction);
    }
    Action::letGoOfTarget();
}

void BaseJSAction::step(float dt)
{
    se::Value result;
    invokeScript(kStep, &dt, &result);
}

void BaseJSAction::update(float time)
{
    se::Value result;
    invokeScript(kUpdate, &time, &result);
}

} // namespace qf
