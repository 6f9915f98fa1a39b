#pragma once

#include <cstdint>
#include <string>

namespace se {

class Object;
class HandleObject;

// A script value: undefined, null, number, boolean, string or object. Value semantics; an object
// value holds one reference of its Object and, with autoRootUnroot, one root that keeps the script
// object from being collected while the value lives. Main thread only.
class Value {
public:
    enum class Type : uint8_t {
        Undefined = 0,
        Null = 1,
        Number = 2,
        Boolean = 3,
        String = 4,
        Object = 5,
    };

    static const Value Undefined;
    static const Value Null;

    Value() : _u{}, _type(Type::Undefined), _autoRootUnroot(false), _heldByCall(false) {}
    Value(const Value& other);
    Value(Value&& other) noexcept;
    explicit Value(Type type);
    Value(bool v);
    Value(int8_t v);
    Value(uint8_t v);
    Value(int16_t v);
    Value(uint16_t v);
    Value(int32_t v);
    Value(uint32_t v);
    Value(float v);
    Value(double v);
    Value(const char* v); // null gives Null
    Value(const std::string& v);
    Value(Object* obj, bool autoRootUnroot = false); // null gives Null
    // Any other pointer would silently become a boolean.
    Value(const void*) = delete;
    Value(const HandleObject& obj, bool autoRootUnroot = false);
    // Only strings and objects hold anything to give back.
    ~Value()
    {
        if (_type >= Type::String) {
            reset(Type::Undefined);
        }
    }

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    void setUndefined();
    void setNull();
    void setBoolean(bool v);
    void setInt8(int8_t v);
    void setUint8(uint8_t v);
    void setInt16(int16_t v);
    void setUint16(uint16_t v);
    void setInt32(int32_t v);
    void setUint32(uint32_t v);
    // "long" is the 32-bit long of the script ABI; wider integers need the caller's own conversion.
    void setLong(int32_t v);
    void setUlong(uint32_t v);
    void setFloat(float v);
    void setNumber(double v)
    {
        if (_type >= Type::String) {
            reset(Type::Undefined);
        }
        _type = Type::Number;
        _u.number = v;
    }
    void setString(const char* v); // null gives Null
    void setString(const std::string& v);
    void setObject(Object* obj, bool autoRootUnroot = false); // null gives Null
    void setObject(const HandleObject& obj, bool autoRootUnroot = false);
    // Holds obj without rooting it: the caller guarantees that the script object stays reachable
    // while this value lives (an argument of the call that is running). A copy or a move of this
    // value roots the object, since it may outlive the call.
    void setObjectHeldByCall(Object* obj);

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Undefined || _type == Type::Null; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }
    // Whether the object cannot be collected while this value lives (rooted, or held by a call).
    bool isAutoRooted() const { return _autoRootUnroot || _heldByCall; }

    // Readers do not check the type (except that numbers accept booleans as 1 or 0): test it first.
    double toNumber() const;
    // Truncated toward zero and clamped to 32 bits (NaN gives 0); narrower results keep the low bits.
    int8_t toInt8() const;
    int16_t toInt16() const;
    int32_t toInt32() const;
    int32_t toLong() const;
    uint8_t toUint8() const;
    uint16_t toUint16() const;
    uint32_t toUint32() const;
    uint32_t toUlong() const;
    float toFloat() const;
    bool toBoolean() const;
    const std::string& toString() const;
    Object* toObject() const; // no reference added
    // A text for a value of any type.
    std::string toStringForce() const;

private:
    void reset(Type type);

    union {
        double number;
        bool boolean;
        std::string* string;
        Object* object;
    } _u;
    Type _type;
    bool _autoRootUnroot;
    bool _heldByCall;
};

} // namespace se

#include "scripting/script-engine/ValueArray.h"

