#pragma once

#include "scripting/script-engine/Value.h"

#include <cstdint>
#include <string>

namespace se {
class Object;
}

// The script class "JavaScriptObjCBridge": its method callStaticMethod(className, methodName, ...)
// calls a class method of a class registered with qf::ClassRuntime, converting the arguments to
// the method's declared types and the result back. The native object carries no state.
// Main thread only; the method runs synchronously.
class JavaScriptObjCBridge {
public:
    enum ErrorCode : int32_t {
        ERROR_NONE = 0,
        ERROR_TYPE_NOT_SUPPORTED = -1,
        ERROR_INVALID_PARAMETERS = -2,
        ERROR_METHOD_NOT_FOUND = -3,
        ERROR_CLASS_NOT_FOUND = -5,
    };

    // One call in progress.
    class CallInfo {
    public:
        CallInfo(const std::string& className, const std::string& methodName)
            : _className(className), _methodName(methodName)
        {
        }

        // arguments are the script's own: the class name, the method name, then the method's
        // arguments. False leaves the reason in getErrorCode(); result is written only on success.
        bool execute(const se::ValueArray& arguments, se::Value* result);

        int32_t getErrorCode() const { return _errorCode; }
        const std::string& getClassName() const { return _className; }
        const std::string& getMethodName() const { return _methodName; }

    private:
        int32_t _errorCode = ERROR_NONE;
        std::string _className;
        std::string _methodName;
    };
};

// The register callback that installs the class on the global object; always true.
bool register_javascript_bridge(se::Object* global);
