/*
 * Runs script functions for native callbacks and converts their answers. The overload taking a
 * ScriptHold resolves it to a function and an owner, then passes both to the overload taking
 * values, which checks the thread and that the objects are alive before it calls. A refused or
 * failed call comes back as false, and the result readers log an answer they cannot convert.
 */
#include "scripting/js-bindings/frame/ScriptCallback.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/Object.h"

#include <thread>

namespace jsb {

namespace {

// Until it is set this equals no running thread's id, so callbacks are refused.
std::thread::id s_scriptThread;

} // namespace

void setScriptThread()
{
    s_scriptThread = std::this_thread::get_id();
}

bool isScriptThread()
{
    return std::this_thread::get_id() == s_scriptThread;
}

bool callScriptFunction(const se::Value& thisValue, const se::Value& function, const se::ValueArray& args,
                        se::Value* rval)
{
    if (!isScriptThread()) {
        qf::log("jsb: a script callback was called off the script thread and did not run");
        return false;
    }
    se::Object* callee = function.toObject();
    if (!callee || !callee->isAlive()) {
        return false;
    }
    se::Object* thisObject = thisValue.toObject();
    if (thisObject && !thisObject->isAlive()) {
        thisObject = nullptr;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->clearException();
    const bool called = callee->call(args, thisObject, rval);
    if (!called) {
        // A throw reaches the caller only as false; the exception is not left pending in the
        // engine.
        engine->clearException();
    }
    return called;
}

bool callScriptFunction(const ScriptHold& hold, const se::ValueArray& args, se::Value* rval)
{
    se::Object* function = isScriptThread() ? hold.held() : nullptr;
    if (!function) {
        // The empty function makes the other overload refuse: with a log line off the script
        // thread, silently on it.
        return callScriptFunction(se::Value(), se::Value(), args, rval);
    }
    se::Object* self = hold.self();
    return callScriptFunction(self ? se::Value(self) : se::Value(), se::Value(function), args, rval);
}

bool callbackResultToBool(const se::Value& result)
{
    bool answer = false;
    if (!seval_to_boolean(result, &answer)) {
        qf::log("jsb: ERROR: File %s: Line: %d, Function: %s", __FILE__, __LINE__, "operator()");
        qf::log("lambda function : Error processing return value with type bool");
    }
    return answer;
}

int32_t callbackResultToInt(const se::Value& result)
{
    int32_t answer = 0;
    if (!seval_to_int32(result, &answer)) {
        qf::log("jsb: ERROR: File %s: Line: %d, Function: %s", __FILE__, __LINE__, "operator()");
        qf::log("lambda function : Error processing return value with type int");
        // Set again so that the default stands whatever the failed conversion wrote.
        answer = 0;
    }
    return answer;
}

} // namespace jsb
