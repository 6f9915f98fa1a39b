#pragma once

// A script function handed to the engine as a native callback (std::function). The callback keeps
// the function through a ScriptHold: tied to the script object it was given for (a hidden property
// of that object, so a function that refers back to it does not keep it alive), or rooted while the
// engine holds the callback when the engine may call it with nothing in script keeping it. When the
// engine calls it, the native arguments become script values, the function runs with that object as
// `this`, and a result the engine expects is read back.
//
// The callback never calls into a script object that is gone: once the function has been collected
// (with the object it was tied to) the callback does nothing, and once the object it is called on
// has been collected the function runs without it as `this`. A callback of an earlier run of the
// script machine, or a call on another thread than the script machine's, does nothing and answers
// the result's default. Main thread only.

#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/Value.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace jsb {

// The thread that runs the script machine; set when the bindings are registered.
void setScriptThread();
bool isScriptThread();

// Calls function with args and, while it is alive, thisValue's object as `this`, unless the
// callback must not run (see above); false when it did not run or threw. The result, when asked
// for, is left in rval.
bool callScriptFunction(const se::Value& thisValue, const se::Value& function, const se::ValueArray& args,
                        se::Value* rval);
// Calls the function a hold keeps, with its owner as `this`, in the same way.
bool callScriptFunction(const ScriptHold& hold, const se::ValueArray& args, se::Value* rval);
// A bool answer of a callback: the result's truth value; logged when it cannot be read.
bool callbackResultToBool(const se::Value& result);
// An int answer of a callback: a number or a boolean; anything else is logged and gives 0.
int32_t callbackResultToInt(const se::Value& result);

template <typename Signature>
class ScriptFunction;

template <typename R, typename... A>
class ScriptFunction<R(A...)> {
public:
    // function must be a script function; it is held for owner (also its `this`) as tie says.
    ScriptFunction(se::Object* owner, se::Object* function, ScriptHold::Tie tie) : _hold(owner, function, tie) {}

    R operator()(A... args) const
    {
        se::ValueArray scriptArgs;
        scriptArgs.reserve(sizeof...(A));
        (appendArgument(&scriptArgs, args), ...);
        // The engine may drop this callback while it runs.
        const ScriptHold hold = _hold.shared();
        se::Value result;
        const bool called = callScriptFunction(hold, scriptArgs, &result);
        if constexpr (std::is_same<R, bool>::value) {
            return called ? callbackResultToBool(result) : false;
        } else if constexpr (std::is_same<R, int32_t>::value) {
            return called ? callbackResultToInt(result) : 0;
        } else {
            static_assert(std::is_void<R>::value, "callbacks answer nothing, a bool or an int");
            (void)called;
        }
    }

    const ScriptHold& hold() const { return _hold; }

private:
    // The conversion's outcome is not checked: an argument that does not convert is undefined.
    template <typename T>
    static void appendArgument(se::ValueArray* out, const T& arg)
    {
        se::Value& value = out->emplace_back();
        ResultConverter<std::decay_t<T>>::convert(arg, &value);
    }

    ScriptHold _hold;
};

} // namespace jsb
