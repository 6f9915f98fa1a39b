// The engine's console functions and its two global functions, "log" and "forceGC".

#include "scripting/script-engine/ScriptEngine.h"

#include "core/base/Log.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/Object.h"

#include <string>

namespace se {

namespace {

// The script's console object and its built-in functions, saved while the machine runs.
Value s_console;
Value s_consoleLog;
Value s_consoleDebug;
Value s_consoleInfo;
Value s_consoleWarn;
Value s_consoleError;
Value s_consoleAssert;

// The arguments from index `from` on, joined: each later argument replaces the first "%d", "%f"
// or "%s" of the message, or is appended after a blank.
bool formatArguments(const ValueArray& args, size_t from, std::string* message)
{
    // With nothing at `from`, as in console.log() without arguments, *message is left untouched
    // and the false result makes print log no line at all.
    if (args.size() <= from) {
        return false;
    }
    *message = args[from].toStringForce();
    // "%d of %s" with 3, "x" and 7 becomes "3 of %s", then "3 of x", and with no placeholder left,
    // "3 of x 7". The letter after the "%" does not matter to the result: each argument is
    // inserted as its string form.
    for (size_t i = from + 1; i < args.size(); ++i) {
        const std::string text = args[i].toStringForce();
        const size_t percent = message->find('%');
        // A "%" that ends the message has no letter after it, so the size test comes before the
        // reads at percent + 1.
        const bool isPlaceholder = percent != std::string::npos && percent + 1 < message->size()
                                   && ((*message)[percent + 1] == 'd' || (*message)[percent + 1] == 'f'
                                       || (*message)[percent + 1] == 's');
        if (isPlaceholder) {
            message->replace(percent, 2, text);
        } else {
            *message += " ";
            *message += text;
        }
    }
    return true;
}

void print(const ValueArray& args, size_t from, const char* prefix)
{
    std::string message;
    if (formatArguments(args, from, &message)) {
        // The message goes in as an argument, not as the format, so a "%" still in it is printed
        // as it stands.
        qf::log("JS: %s%s", prefix, message.c_str());
    }
}

void callBuiltIn(const Value& builtIn, const ValueArray& args)
{
    // A slot that holds no function is passed over, and the line is then only logged. The saved
    // console is passed as the receiver, as if script had called the method on it.
    if (builtIn.isObject() && builtIn.toObject()->isFunction()) {
        builtIn.toObject()->call(args, s_console.toObject());
    }
}

bool printAndForward(State& s, const char* prefix, const Value& builtIn)
{
    print(s.args(), 0, prefix);
    // The built-in gets the original arguments, unjoined and without the prefix.
    callBuiltIn(builtIn, s.args());
    return true;
}

bool js_console_log(State& s)
{
    return printAndForward(s, "", s_consoleLog);
}
SE_BIND_FUNCTION(js_console_log)

bool js_console_debug(State& s)
{
    return printAndForward(s, "[DEBUG]: ", s_consoleDebug);
}
SE_BIND_FUNCTION(js_console_debug)

bool js_console_info(State& s)
{
    return printAndForward(s, "[INFO]: ", s_consoleInfo);
}
SE_BIND_FUNCTION(js_console_info)

bool js_console_warn(State& s)
{
    return printAndForward(s, "[WARN]: ", s_consoleWarn);
}
SE_BIND_FUNCTION(js_console_warn)

bool js_console_error(State& s)
{
    return printAndForward(s, "[ERROR]: ", s_consoleError);
}
SE_BIND_FUNCTION(js_console_error)

bool js_console_assert(State& s)
{
    const ValueArray& args = s.args();
    // Only the boolean false counts as a failed assertion: assert(0), assert(null) and assert() do
    // nothing. The condition is left out of the printed text (from 1), so assert(false) alone
    // prints nothing, yet the built-in is still called, with the condition included.
    if (!args.empty() && args[0].isBoolean() && !args[0].toBoolean()) {
        print(args, 1, "[ASSERT]: ");
        callBuiltIn(s_consoleAssert, args);
    }
    return true;
}
SE_BIND_FUNCTION(js_console_assert)

struct ConsoleFunction {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
    // The static slot that installConsole fills and resetConsole empties.
    Value* builtIn;
};

// Both installConsole and resetConsole walk this table, so a new console function needs its slot
// and one row here.
const ConsoleFunction kConsoleFunctions[] = {
    {"log", SE_CALLBACK(js_console_log), &s_consoleLog},
    {"debug", SE_CALLBACK(js_console_debug), &s_consoleDebug},
    {"info", SE_CALLBACK(js_console_info), &s_consoleInfo},
    {"warn", SE_CALLBACK(js_console_warn), &s_consoleWarn},
    {"error", SE_CALLBACK(js_console_error), &s_consoleError},
    {"assert", SE_CALLBACK(js_console_assert), &s_consoleAssert},
};

JSValueRef jsGlobalLog(JSContextRef cx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Only the first argument is printed, with no placeholder handling; log() prints nothing.
    if (argc > 0) {
        std::string text;
        internal::forceConvertJsValueToStdString(cx, argv[0], &text);
        qf::log("JS: %s", text.c_str());
    }
    return JSValueMakeUndefined(cx);
}

JSValueRef jsForceGC(JSContextRef cx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // The deferred tasks run in here too, while the calling script is still on the stack.
    ScriptEngine::getInstance()->garbageCollect();
    return JSValueMakeUndefined(cx);
}

void defineReadOnlyFunction(JSContextRef cx, JSObjectRef target, const char* name,
                            JSObjectCallAsFunctionCallback callback)
{
    JSStringRef jsName = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(cx, jsName, callback);
    // Read-only: a script's assignment to the name does not replace the function.
    JSObjectSetProperty(cx, target, jsName, function, kJSPropertyAttributeReadOnly, nullptr);
    JSStringRelease(jsName);
}

} // namespace

void ScriptEngine::installConsole()
{
    // Without a console object the slot is cleared again and no console function is defined.
    if (!_globalObj->getProperty("console", &s_console) || !s_console.isObject()) {
        s_console.setUndefined();
        return;
    }
    Object* console = s_console.toObject();
    for (const ConsoleFunction& function : kConsoleFunctions) {
        // The built-in must be read before its name is redefined. In the other order the slot
        // would hold the engine's own function, and a console call would forward to itself without
        // end.
        console->getProperty(function.name, function.builtIn);
        console->defineFunction(function.name, function.callback);
    }
}

void ScriptEngine::resetConsole()
{
    // The slots are statics and outlive the context their values came from, so they are emptied
    // here for the next installConsole to fill.
    s_console.setUndefined();
    for (const ConsoleFunction& function : kConsoleFunctions) {
        function.builtIn->setUndefined();
    }
}

void ScriptEngine::installGlobalFunctions()
{
    // Needs _cx and _globalObj to be set already.
    defineReadOnlyFunction(_cx, _globalObj->_getJSObject(), "log", jsGlobalLog);
    defineReadOnlyFunction(_cx, _globalObj->_getJSObject(), "forceGC", jsForceGC);
}

} // namespace se
