#pragma once

#include "core/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qf {

// The type of a class method's argument or result. Each enumerator's character is the type's
// one-letter encoding, as a method signature reports it.
enum class RuntimeType : char {
    Void = 'v',
    Char = 'c', // also the runtime's boolean type
    UnsignedChar = 'C',
    Short = 's',
    UnsignedShort = 'S',
    Int = 'i',
    UnsignedInt = 'I',
    Long = 'l',         // 32 bits
    UnsignedLong = 'L', // 32 bits
    LongLong = 'q',
    Float = 'f',
    Double = 'd',
    Bool = 'B',
    Object = '@',
};

// The one-letter encoding of a type, as a string.
std::string typeEncoding(RuntimeType type);

// An object handed to or returned by a class method: nil, a number that remembers the type it was
// made from, a string, a dictionary, or any other object, known by its description. Plain value.
class RuntimeObject {
public:
    enum class Kind : uint8_t {
        Nil = 0,
        Number = 1,
        String = 2,
        Dictionary = 3,
        Other = 4,
    };

    static RuntimeObject nil() { return RuntimeObject(); }
    // A number object made from a value of the given scalar type.
    static RuntimeObject number(double value, RuntimeType type = RuntimeType::Double);
    static RuntimeObject string(const std::string& utf8);
    static RuntimeObject dictionary(const ValueMap& entries);
    static RuntimeObject other(const std::string& description);

    Kind kind() const { return _kind; }
    bool isNil() const { return _kind == Kind::Nil; }
    RuntimeType numberType() const { return _numberType; }
    double numberValue() const { return _number; }
    // The text of a string, or the description of any other object.
    const std::string& text() const { return _text; }
    const ValueMap& entries() const { return _entries; }

private:
    Kind _kind = Kind::Nil;
    RuntimeType _numberType = RuntimeType::Double;
    double _number = 0.0;
    std::string _text;
    ValueMap _entries;
};

// One argument or result slot: a scalar of a type, or an object. A slot that was never set holds
// zero. Plain value.
class RuntimeValue {
public:
    RuntimeValue() = default;

    static RuntimeValue zero(RuntimeType type);
    // The integer is narrowed to the type's width and signedness (Bool keeps 0 or 1); a real type
    // takes the integer's value.
    static RuntimeValue integer(RuntimeType type, int64_t value);
    // A real type keeps the value (Float rounded to single precision); an integer type takes it
    // truncated toward zero, 0 when it does not fit.
    static RuntimeValue real(RuntimeType type, double value);
    static RuntimeValue object(const RuntimeObject& object);

    RuntimeType type() const { return _type; }
    bool isObject() const { return _type == RuntimeType::Object; }
    // Scalars as integers (reals truncated toward zero, 0 when they do not fit) and as reals;
    // an object slot reads as 0.
    int64_t toInteger() const;
    double toReal() const;
    bool toBool() const { return toInteger() != 0; }
    // Nil for a scalar slot.
    const RuntimeObject& toObject() const { return _object; }

    // The value as a slot of another type reads it: scalars convert, an object stays only in an
    // object slot and a scalar becomes nil there.
    RuntimeValue convertedTo(RuntimeType type) const;

private:
    static bool isRealType(RuntimeType type) { return type == RuntimeType::Float || type == RuntimeType::Double; }

    RuntimeType _type = RuntimeType::Void;
    int64_t _integer = 0;
    double _real = 0.0;
    RuntimeObject _object;
};

// What a class method takes and gives. argumentTypes lists the declared parameters only.
struct MethodSignature {
    std::vector<RuntimeType> argumentTypes;
    RuntimeType resultType = RuntimeType::Void;
};

using MethodImplementation = std::function<RuntimeValue(const std::vector<RuntimeValue>& arguments)>;

// One class method: its signature and the function behind it.
class ClassMethod {
public:
    ClassMethod(const MethodSignature& signature, const MethodImplementation& implementation);

    const MethodSignature& signature() const { return _signature; }
    // Slots, one per declared argument, each holding zero of its type; fill them, then invoke.
    std::vector<RuntimeValue> makeArguments() const;
    // Runs the method synchronously. Arguments missing from the list are zero and surplus ones are
    // dropped; the result is read as the declared result type (Void gives an empty slot).
    RuntimeValue invoke(std::vector<RuntimeValue> arguments) const;

private:
    MethodSignature _signature;
    MethodImplementation _implementation;
};

// A class that scripts may reach by name: a table of class methods keyed by selector.
class RuntimeClass {
public:
    explicit RuntimeClass(const std::string& name) : _name(name) {}

    const std::string& name() const { return _name; }
    // Adds or replaces the method of that selector; false for an empty selector or implementation.
    bool addClassMethod(const std::string& selector, const MethodSignature& signature,
                        const MethodImplementation& implementation);
    // Null when the class has no class method of that selector. Owned by this class.
    const ClassMethod* classMethod(const std::string& selector) const;

private:
    std::string _name;
    std::map<std::string, ClassMethod> _classMethods;
};

// The process's class registry: only classes registered here exist for lookups by name.
// Main thread only; a class must not be removed while one of its methods runs.
class ClassRuntime {
public:
    static ClassRuntime* getInstance();

    // The class of that name, created empty when missing; null for an empty name. Owned by the
    // registry until removeClass.
    RuntimeClass* registerClass(const std::string& name);
    void removeClass(const std::string& name);
    // Null when no class of that name is registered.
    const RuntimeClass* lookUpClass(const std::string& name) const;

private:
    ClassRuntime() = default;

    std::map<std::string, std::unique_ptr<RuntimeClass>> _classes;
};

} // namespace qf
