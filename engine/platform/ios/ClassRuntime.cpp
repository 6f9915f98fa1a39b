/*
 * Lets callers find a class by name, find one of its class methods by selector and run it with
 * loosely typed arguments. ClassRuntime owns the classes, each class owns its methods, and a
 * method pairs a signature with a callable. A call starts from makeArguments, fills the slots and
 * passes them to invoke, which brings the list to the declared length and converts the result to
 * the declared type. RuntimeValue does the conversions: scalars pass through narrowing or
 * truncation, while scalars and objects do not turn into each other.
 */
#include "platform/ios/ClassRuntime.h"

#include <cmath>
#include <new>
#include <utility>

namespace qf {

namespace {

// Truncates toward zero; NaN and values beyond 64 bits give 0.
int64_t truncateToInteger(double value)
{
    // 2^63 is exact as a double but the largest int64_t is not, so the upper test excludes the
    // bound and the lower one admits -2^63.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value) || value >= kTwoTo63 || value < -kTwoTo63) {
        return 0;
    }
    return static_cast<int64_t>(value);
}

// Keeps the low bits that the type holds, read with the type's signedness.
int64_t narrowInteger(RuntimeType type, int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    switch (type) {
    case RuntimeType::Char:
        return static_cast<int8_t>(static_cast<uint8_t>(bits));
    case RuntimeType::UnsignedChar:
        return static_cast<uint8_t>(bits);
    case RuntimeType::Short:
        return static_cast<int16_t>(static_cast<uint16_t>(bits));
    case RuntimeType::UnsignedShort:
        return static_cast<uint16_t>(bits);
    case RuntimeType::Int:
    case RuntimeType::Long:
        return static_cast<int32_t>(static_cast<uint32_t>(bits));
    case RuntimeType::UnsignedInt:
    case RuntimeType::UnsignedLong:
        return static_cast<uint32_t>(bits);
    case RuntimeType::Bool:
        // Tests the whole value, since keeping the low bits would turn 256 into 0.
        return value != 0 ? 1 : 0;
    case RuntimeType::LongLong:
        return value;
    case RuntimeType::Void:
    case RuntimeType::Object:
    case RuntimeType::Float:
    case RuntimeType::Double:
        break;
    }
    return 0;
}

} // namespace

std::string typeEncoding(RuntimeType type)
{
    return std::string(1, static_cast<char>(type));
}

RuntimeObject RuntimeObject::number(double value, RuntimeType type)
{
    RuntimeObject object;
    object._kind = Kind::Number;
    object._number = value;
    object._numberType = type;
    return object;
}

RuntimeObject RuntimeObject::string(const std::string& utf8)
{
    RuntimeObject object;
    object._kind = Kind::String;
    object._text = utf8;
    return object;
}

RuntimeObject RuntimeObject::dictionary(const ValueMap& entries)
{
    RuntimeObject object;
    object._kind = Kind::Dictionary;
    object._entries = entries;
    return object;
}

RuntimeObject RuntimeObject::other(const std::string& description)
{
    RuntimeObject object;
    object._kind = Kind::Other;
    object._text = description;
    return object;
}

RuntimeValue RuntimeValue::zero(RuntimeType type)
{
    RuntimeValue value;
    value._type = type;
    return value;
}

RuntimeValue RuntimeValue::integer(RuntimeType type, int64_t integer)
{
    // integer and real hand over to each other when the type belongs to the other family; a type
    // belongs to just one, so the hand-over happens once.
    if (isRealType(type)) {
        return real(type, static_cast<double>(integer));
    }
    RuntimeValue value = zero(type);
    value._integer = narrowInteger(type, integer);
    return value;
}

RuntimeValue RuntimeValue::real(RuntimeType type, double real)
{
    if (!isRealType(type)) {
        return integer(type, truncateToInteger(real));
    }
    RuntimeValue value = zero(type);
    value._real = type == RuntimeType::Float ? static_cast<double>(static_cast<float>(real)) : real;
    return value;
}

RuntimeValue RuntimeValue::object(const RuntimeObject& object)
{
    RuntimeValue value = zero(RuntimeType::Object);
    value._object = object;
    return value;
}

int64_t RuntimeValue::toInteger() const
{
    return isRealType(_type) ? truncateToInteger(_real) : _integer;
}

double RuntimeValue::toReal() const
{
    return isRealType(_type) ? _real : static_cast<double>(_integer);
}

RuntimeValue RuntimeValue::convertedTo(RuntimeType type) const
{
    if (type == _type) {
        return *this;
    }
    // Nil or zero takes the place of a value that cannot cross between object and scalar. Equal
    // types have returned above, so object slots keep their object.
    if (type == RuntimeType::Object || isObject()) {
        return zero(type);
    }
    // Goes back through the factories, so a Double 3.9 read as Int gives 3 and an Int 300 read as
    // UnsignedChar gives 44.
    return isRealType(_type) ? real(type, _real) : integer(type, _integer);
}

ClassMethod::ClassMethod(const MethodSignature& signature, const MethodImplementation& implementation)
    : _signature(signature), _implementation(implementation)
{
}

std::vector<RuntimeValue> ClassMethod::makeArguments() const
{
    std::vector<RuntimeValue> arguments;
    arguments.reserve(_signature.argumentTypes.size());
    for (RuntimeType type : _signature.argumentTypes) {
        arguments.push_back(RuntimeValue::zero(type));
    }
    return arguments;
}

RuntimeValue ClassMethod::invoke(std::vector<RuntimeValue> arguments) const
{
    const size_t declared = _signature.argumentTypes.size();
    arguments.resize(declared);
    for (size_t i = 0; i < declared; ++i) {
        // resize fills missing slots with Void ones, which become zero of the declared type here.
        // Slots of another type reach the implementation unconverted.
        if (arguments[i].type() == RuntimeType::Void) {
            arguments[i] = RuntimeValue::zero(_signature.argumentTypes[i]);
        }
    }
    const RuntimeValue result = _implementation(arguments);
    if (_signature.resultType == RuntimeType::Void) {
        return RuntimeValue();
    }
    return result.convertedTo(_signature.resultType);
}

bool RuntimeClass::addClassMethod(const std::string& selector, const MethodSignature& signature,
                                  const MethodImplementation& implementation)
{
    if (selector.empty() || !implementation) {
        return false;
    }
    // Replacing assigns into the existing map entry, so pointers from classMethod stay valid but
    // then see the new signature and function.
    _classMethods.insert_or_assign(selector, ClassMethod(signature, implementation));
    return true;
}

const ClassMethod* RuntimeClass::classMethod(const std::string& selector) const
{
    const auto found = _classMethods.find(selector);
    return found == _classMethods.end() ? nullptr : &found->second;
}

ClassRuntime* ClassRuntime::getInstance()
{
    static ClassRuntime instance;
    return &instance;
}

RuntimeClass* ClassRuntime::registerClass(const std::string& name)
{
    if (name.empty()) {
        return nullptr;
    }
    // operator[] adds an empty entry for a new name; an existing class is returned with its
    // methods intact.
    std::unique_ptr<RuntimeClass>& entry = _classes[name];
    if (!entry) {
        entry.reset(new (std::nothrow) RuntimeClass(name));
        if (!entry) {
            _classes.erase(name);
            return nullptr;
        }
    }
    return entry.get();
}

void ClassRuntime::removeClass(const std::string& name)
{
    // Destroys the class with its methods, so pointers obtained from registerClass, lookUpClass or
    // classMethod dangle afterwards. An unknown name changes nothing.
    _classes.erase(name);
}

const RuntimeClass* ClassRuntime::lookUpClass(const std::string& name) const
{
    const auto found = _classes.find(name);
    return found == _classes.end() ? nullptr : found->second.get();
}

} // namespace qf
