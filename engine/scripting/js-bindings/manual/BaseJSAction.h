#pragma once

#include "scene/actions/Action.h"

#include <string>

namespace se {
class Value;
}

namespace qf {

// An action written in script: clone, reverse, isDone, step and update call the methods of the
// same names on the action's script object (a subclass of qf.BaseJSAction), so the action
// manager runs it like any native action. A missing method does nothing (isDone answers false,
// clone and reverse null); a method that throws is reported by the script engine and counts as
// missing for that call. clone and reverse return the action carried by the object the script
// returned, not retained (null when that object carries no action). While it runs on a node its
// script object is kept alive with the node's, so the script's methods stay reachable. A script
// method that calls the bound native method of the same name (the base's, or its own through the
// base) gets the base behaviour: nothing. Main thread only; without a running script machine every
// call does nothing.
class BaseJSAction : public Action {
public:
    BaseJSAction() = default;

    // "<BaseJSAction | Tag = %d" with the tag (no closing bracket).
    std::string description() const override;
    Action* clone() const override;
    Action* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void letGoOfTarget() override;
    void step(float dt) override;
    void update(float time) override;

private:
    enum Method { kClone, kReverse, kIsDone, kStep, kUpdate };

    // Calls the script method with at most one number; the result stays undefined when the method
    // is missing, threw, or is already running on this action (the script reached the native one).
    void invokeScript(Method method, const float* argument, se::Value* result) const;
    // The action carried by what clone or reverse returned.
    static Action* actionOf(const se::Value& result);

    // One bit per Method whose script call is in progress.
    mutable unsigned _calling = 0;
};

} // namespace qf
