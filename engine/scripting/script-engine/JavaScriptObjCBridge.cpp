/*
 * Lets script call a registered class method by name. The script class's constructor binds a
 * native object to the instance, its finalizer deletes that object, and callStaticMethod builds a
 * CallInfo from its first two arguments. CallInfo::execute then looks up the class and method,
 * converts the remaining arguments to the types in the method's signature, invokes the method and
 * converts the result back. A failure comes back as false plus an error code, which
 * callStaticMethod puts in its error message.
 */
#include "scripting/script-engine/JavaScriptObjCBridge.h"

#include "core/base/Log.h"
#include "core/base/StringUtils.h"
#include "platform/ios/ClassRuntime.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptErrorReport.h"
#include "scripting/script-engine/State.h"

#include <new>
#include <vector>

namespace {

using qf::RuntimeObject;
using qf::RuntimeType;
using qf::RuntimeValue;

// Null until register_javascript_bridge stores the installed class here; the constructor binding
// below refers to it.
se::Class* s_bridgeClass = nullptr;

// Tests validity by attempting the conversion to UTF-16 and discarding the converted text.
bool isUtf8(const std::string& text)
{
    std::u16string ignored;
    return qf::StringUtils::UTF8ToUTF16(text, ignored);
}

// How a script number is stored for each argument encoding, in the order they are tried.
struct NumberArgumentRule {
    RuntimeType type;
    // Gets the declared type back as a parameter so that the stored value carries the method's own
    // encoding.
    RuntimeValue (*read)(RuntimeType type, const se::Value& value);
};

RuntimeValue readInt32(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toInt32()); }
RuntimeValue readLong(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toLong()); }
RuntimeValue readInt16(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toInt16()); }
RuntimeValue readUint32(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toUint32()); }
RuntimeValue readUlong(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toUlong()); }
RuntimeValue readUint16(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toUint16()); }
RuntimeValue readFloat(RuntimeType type, const se::Value& v) { return RuntimeValue::real(type, v.toFloat()); }
RuntimeValue readDouble(RuntimeType type, const se::Value& v) { return RuntimeValue::real(type, v.toNumber()); }
RuntimeValue readInt8(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toInt8()); }
RuntimeValue readUint8(RuntimeType type, const se::Value& v) { return RuntimeValue::integer(type, v.toUint8()); }
// Boxes the number as a Double whatever its value, so 3 arrives as a number object holding 3.0;
// the declared type is not needed for that.
RuntimeValue readNumberObject(RuntimeType, const se::Value& v)
{
    return RuntimeValue::object(RuntimeObject::number(v.toNumber(), RuntimeType::Double));
}

// Bool has no row, so a script number passed for a Bool parameter is refused, while one passed for
// a Char parameter is stored as an 8-bit integer.
const NumberArgumentRule kNumberArgumentRules[] = {
    {RuntimeType::Int, readInt32},
    {RuntimeType::Long, readLong},
    {RuntimeType::Short, readInt16},
    {RuntimeType::UnsignedInt, readUint32},
    {RuntimeType::UnsignedLong, readUlong},
    {RuntimeType::UnsignedShort, readUint16},
    {RuntimeType::Float, readFloat},
    {RuntimeType::Double, readDouble},
    {RuntimeType::Char, readInt8},
    {RuntimeType::UnsignedChar, readUint8},
    {RuntimeType::Object, readNumberObject},
};

// The scalar types whose results and number objects reach script as numbers.
bool isNumberType(RuntimeType type)
{
    // Char is absent because isBooleanType claims it; callers ask isBooleanType first.
    switch (type) {
    case RuntimeType::Int:
    case RuntimeType::Long:
    case RuntimeType::Short:
    case RuntimeType::UnsignedInt:
    case RuntimeType::UnsignedLong:
    case RuntimeType::UnsignedShort:
    case RuntimeType::Float:
    case RuntimeType::Double:
    case RuntimeType::UnsignedChar:
        return true;
    default:
        return false;
    }
}

// Char counts as boolean because Objective-C's BOOL is a signed char on some Apple targets, where
// its encoding cannot be told from a plain char. A returned number object of type Char holding 65
// therefore reaches script as true, not as 65.
bool isBooleanType(RuntimeType type)
{
    return type == RuntimeType::Char || type == RuntimeType::Bool;
}

// Stores one script argument into its slot; false when the bridge cannot convert it.
bool convertArgument(const se::Value& argument, RuntimeType type, RuntimeValue* slot)
{
    switch (argument.getType()) {
    case se::Value::Type::Number:
        for (const NumberArgumentRule& rule : kNumberArgumentRules) {
            if (rule.type == type) {
                *slot = rule.read(type, argument);
                return true;
            }
        }
        // Reached only when no rule matched the declared type.
        qf::log("Unsupported argument type: %s", qf::typeEncoding(type).c_str());
        return false;
    case se::Value::Type::Boolean:
        if (isBooleanType(type)) {
            *slot = RuntimeValue::integer(type, argument.toBoolean() ? 1 : 0);
            return true;
        }
        qf::log("Unsupported argument type: %s", qf::typeEncoding(type).c_str());
        return false;
    case se::Value::Type::String:
        *slot = RuntimeValue::object(RuntimeObject::string(argument.toString()));
        return true;
    case se::Value::Type::Object:
        qf::log("Unsupported argument type, se::Value::Type: %d", static_cast<int>(argument.getType()));
        return false;
    // The slot keeps the value makeArguments gave it, and the argument counts as converted.
    case se::Value::Type::Undefined:
    case se::Value::Type::Null:
        break;
    }
    return true;
}

// Picks the script value from the object's kind: numbers become a boolean or number by their
// stored type, strings stay strings, and Nil, dictionaries and numbers of another type become
// undefined.
void convertReturnedObject(const RuntimeObject& object, se::Value* result)
{
    switch (object.kind()) {
    case RuntimeObject::Kind::Number:
        if (isBooleanType(object.numberType())) {
            result->setBoolean(object.numberValue() != 0.0);
        } else if (isNumberType(object.numberType())) {
            result->setNumber(object.numberValue());
        } else {
            result->setUndefined();
        }
        return;
    case RuntimeObject::Kind::String:
        // Text that is not valid UTF-8 becomes null, which script can tell apart from the
        // undefined given for Nil.
        if (isUtf8(object.text())) {
            result->setString(object.text());
        } else {
            result->setNull();
        }
        return;
    case RuntimeObject::Kind::Other:
        result->setString(object.text());
        return;
    case RuntimeObject::Kind::Nil:
    case RuntimeObject::Kind::Dictionary:
        break;
    }
    result->setUndefined();
}

} // namespace

// Checks run from cheap to specific, and each sets its own error code before returning false. The
// method is invoked only after every argument has been converted, so a refused argument means it
// never ran.
bool JavaScriptObjCBridge::CallInfo::execute(const se::ValueArray& arguments, se::Value* result)
{
    if (!isUtf8(_className) || !isUtf8(_methodName)) {
        _errorCode = ERROR_INVALID_PARAMETERS;
        return false;
    }
    const qf::RuntimeClass* cls = qf::ClassRuntime::getInstance()->lookUpClass(_className);
    if (!cls) {
        _errorCode = ERROR_CLASS_NOT_FOUND;
        return false;
    }
    if (_methodName.empty()) {
        _errorCode = ERROR_METHOD_NOT_FOUND;
        return false;
    }
    const qf::ClassMethod* method = cls->classMethod(_methodName);
    if (!method) {
        qf::log("%s.%s method isn't found!", _className.c_str(), _methodName.c_str());
        _errorCode = ERROR_METHOD_NOT_FOUND;
        return false;
    }
    // The script's list starts with the class and method names.
    constexpr size_t kNameArguments = 2;
    const std::vector<RuntimeType>& types = method->signature().argumentTypes;
    // The count must match exactly: a script call with five arguments fits only a method that
    // declares three. This also keeps the indexing in the loop below within the script's list.
    if (types.size() + kNameArguments != arguments.size()) {
        _errorCode = ERROR_INVALID_PARAMETERS;
        return false;
    }

    // One slot per declared argument; the slots start with values that undefined and null
    // arguments leave in place.
    std::vector<RuntimeValue> slots = method->makeArguments();
    for (size_t i = 0; i < types.size(); ++i) {
        // Slot i takes script argument i + 2, so the method's first parameter is filled from
        // arguments[2].
        if (!convertArgument(arguments[i + kNameArguments], types[i], &slots[i])) {
            _errorCode = ERROR_TYPE_NOT_SUPPORTED;
            return false;
        }
    }

    const RuntimeValue returned = method->invoke(std::move(slots));
    const RuntimeType resultType = method->signature().resultType;
    // A void method succeeds without touching result.
    if (resultType == RuntimeType::Void) {
        return true;
    }
    if (resultType == RuntimeType::Object) {
        convertReturnedObject(returned.toObject(), result);
    } else if (isBooleanType(resultType)) {
        result->setBoolean(returned.toBool());
    } else if (isNumberType(resultType)) {
        result->setNumber(returned.toReal());
    } else {
        // The result type is examined only after the call, so the method has already run, with its
        // effects, when this failure is returned.
        _errorCode = ERROR_TYPE_NOT_SUPPORTED;
        qf::log("not support return type = %s", qf::typeEncoding(resultType).c_str());
        return false;
    }
    return true;
}

namespace {

// Binds a fresh native object to the script instance, then runs the script's own _ctor, if it has
// one, with the same arguments and the instance as this.
bool JavaScriptObjCBridge_constructor(se::State& s)
{
    se::Object* thisObject = s.thisObject();
    auto* bridge = new (std::nothrow) JavaScriptObjCBridge();
    if (!bridge) {
        return false;
    }
    // Bound before _ctor runs, so script code in _ctor can already use the instance. The binding
    // also hands the native object to the finalizer, which deletes it.
    thisObject->setPrivateData(bridge);
    se::Value ctor;
    if (thisObject->getProperty("_ctor", &ctor) && ctor.isObject() && ctor.toObject()->isFunction()) {
        ctor.toObject()->call(s.args(), thisObject);
    }
    return true;
}
SE_BIND_CONSTRUCTOR(JavaScriptObjCBridge_constructor, s_bridgeClass)

bool JavaScriptObjCBridge_finalize(se::State& s)
{
    // Runs inside the collector, so it must not touch the script context; it frees only what the
    // constructor allocated.
    delete static_cast<JavaScriptObjCBridge*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZER(JavaScriptObjCBridge_finalize)

bool JavaScriptObjCBridge_callStaticMethod(se::State& s)
{
    const se::ValueArray& args = s.args();
    // Guards the reads of args[0] and args[1] below; a method without parameters needs exactly
    // these two.
    if (args.size() < 2) {
        QF_SCRIPT_ERROR("wrong number of arguments: %d, was expecting >=2\n", static_cast<int>(args.size()));
        return false;
    }
    std::string className;
    std::string methodName;
    seval_to_std_string(args[0], &className);
    seval_to_std_string(args[1], &methodName);

    JavaScriptObjCBridge::CallInfo call(className, methodName);
    // Passes the whole list, names included, because execute skips the first two entries itself.
    if (!call.execute(args, &s.rval())) {
        // A failed call leaves undefined as its return value, whichever step failed.
        s.rval().setUndefined();
        QF_SCRIPT_ERROR("call (%s.%s) failed, result code: %d\n", className.c_str(), methodName.c_str(),
                        call.getErrorCode());
        return false;
    }
    return true;
}
SE_BIND_FUNCTION(JavaScriptObjCBridge_callStaticMethod)

} // namespace

// The functions and the finalizer are defined before install, which completes the class.
bool register_javascript_bridge(se::Object* global)
{
    se::Class* cls = se::Class::create("JavaScriptObjCBridge", global, nullptr, SE_CALLBACK(JavaScriptObjCBridge_constructor));
    cls->defineFunction("callStaticMethod", SE_CALLBACK(JavaScriptObjCBridge_callStaticMethod));
    cls->defineFinalizeFunction(SE_CALLBACK(JavaScriptObjCBridge_finalize));
    cls->install();
    s_bridgeClass = cls;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
