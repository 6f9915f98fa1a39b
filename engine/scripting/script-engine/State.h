#pragma once

#include "scripting/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

namespace se {

class Object;

// One call from script into native code: the native `this`, the arguments and the result
// (undefined unless the body sets it). Lives for that call only. Main thread only.
class State {
public:
    // For finalizers: no arguments.
    explicit State(void* nativeThisObject);
    // For finalizers that found their wrapper themselves: takes a reference on thisObject.
    State(void* nativeThisObject, Object* thisObject);
    State(void* nativeThisObject, const ValueArray& args);
    // For calls from script: scriptThis is the call's `this`, whose private data is nativeThisObject.
    State(void* nativeThisObject, JSObjectRef scriptThis, const ValueArray& args)
        : _nativeThisObject(nativeThisObject),
          _scriptThis(scriptThis),
          _thisObject(nullptr),
          _args(&args),
          _thisObjectLookedUp(false)
    {
    }
    // For constructors: takes a reference on thisObject until the state dies.
    State(Object* thisObject, const ValueArray& args);
    ~State()
    {
        if (_thisObject) {
            releaseThisObject();
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* nativeThisObject() const { return _nativeThisObject; }
    // The call's own `this` as the machine passed it; null outside calls from script.
    JSObjectRef scriptThis() const { return _scriptThis; }
    // The given object, or the wrapper mapped to the native `this` (looked up once, null when the
    // pointer is not mapped). No reference is added for the caller.
    Object* thisObject();
    const ValueArray& args() const { return _args ? *_args : EmptyValueArray; }
    Value& rval() { return _retVal; }
    // A result made straight in the machine (a new record object); it replaces rval(). It stays
    // on the stack with the state, where the collector sees it.
    void setScriptResult(JSValueRef result) { _scriptResult = result; }
    JSValueRef scriptResult() const { return _scriptResult; }

private:
    void releaseThisObject();

    void* _nativeThisObject;
    JSObjectRef _scriptThis = nullptr;
    JSValueRef _scriptResult = nullptr;
    Object* _thisObject;
    const ValueArray* _args;
    Value _retVal;
    bool _thisObjectLookedUp;
};

} // namespace se
