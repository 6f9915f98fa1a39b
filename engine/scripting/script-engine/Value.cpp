/*
 * Implements a tagged union in which a change of type goes through reset(), the one place that
 * gives back a string, a reference or a root. The setters call it first and then store the new
 * payload; copying goes through the setters, while an ordinary move takes the payload over and
 * leaves the source Undefined. An object is held in one of three ways: by reference alone, by
 * reference and root, or by reference during a call, and setObject() turns the last into a rooted
 * one before it changes anything.
 */
#include "scripting/script-engine/Value.h"

#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Object.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace se {

const Value Value::Undefined(Value::Type::Undefined);
const Value Value::Null(Value::Type::Null);

namespace {

// The range is tested before the cast because converting a double that the integer type cannot
// hold is undefined in C++. For int32_t, 3e9 gives 2147483647 and -2.9 gives -2; for uint32_t,
// -1.0 gives 0.
template <typename Int>
Int truncateClamped(double number)
{
    if (std::isnan(number)) {
        return 0;
    }
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    if (number <= low) {
        return std::numeric_limits<Int>::min();
    }
    if (number >= high) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(number);
}

std::string numberText(double number)
{
    // Room for the longest text: the largest double printed with %.0f has 309 digits, before its
    // sign and terminator.
    char buffer[350];
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number > 0 ? "Infinity" : "-Infinity";
    }
    // Integral numbers print without a decimal point (3.0 gives "3"), others with six decimals
    // (0.5 gives "0.500000"). Infinities had to leave earlier, since fmod of one is NaN.
    if (std::fmod(number, 1.0) == 0.0) {
        const bool fitsInt32 = number >= std::numeric_limits<int32_t>::min()
                               && number <= std::numeric_limits<int32_t>::max();
        if (fitsInt32) {
            std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int32_t>(number));
        } else {
            // Integral but beyond 32 bits: print every digit rather than a wrapped integer.
            std::snprintf(buffer, sizeof(buffer), "%.0f", number);
        }
    } else {
        std::snprintf(buffer, sizeof(buffer), "%lf", number);
    }
    return buffer;
}

} // namespace


Value::Value(Type type) : Value()
{
    reset(type);
}

Value::Value(const Value& other) : Value()
{
    *this = other;
}

Value::Value(Value&& other) noexcept : Value()
{
    *this = std::move(other);
}

Value::Value(bool v) : Value()
{
    setBoolean(v);
}

Value::Value(int8_t v) : Value()
{
    setInt8(v);
}

Value::Value(uint8_t v) : Value()
{
    setUint8(v);
}

Value::Value(int16_t v) : Value()
{
    setInt16(v);
}

Value::Value(uint16_t v) : Value()
{
    setUint16(v);
}

Value::Value(int32_t v) : Value()
{
    setInt32(v);
}

Value::Value(uint32_t v) : Value()
{
    setUint32(v);
}

Value::Value(float v) : Value()
{
    setFloat(v);
}

Value::Value(double v) : Value()
{
    setNumber(v);
}

Value::Value(const char* v) : Value()
{
    setString(v);
}

Value::Value(const std::string& v) : Value()
{
    setString(v);
}

Value::Value(Object* obj, bool autoRootUnroot) : Value()
{
    setObject(obj, autoRootUnroot);
}

Value::Value(const HandleObject& obj, bool autoRootUnroot) : Value()
{
    setObject(obj.get(), autoRootUnroot);
}

Value& Value::operator=(const Value& other)
{
    // Without this test, assigning an object value to itself would go through setObject() with its
    // own payload for nothing.
    if (this == &other) {
        return *this;
    }
    switch (other._type) {
    case Type::Undefined:
        setUndefined();
        break;
    case Type::Null:
        setNull();
        break;
    case Type::Number:
        setNumber(other._u.number);
        break;
    case Type::Boolean:
        setBoolean(other._u.boolean);
        break;
    case Type::String:
        setString(*other._u.string);
        break;
    case Type::Object:
        // isAutoRooted() is also true for an object held by a call, so the copy gets a root of its
        // own.
        setObject(other._u.object, other.isAutoRooted());
        break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    if (other._heldByCall) {
        // The moved-to value may outlive the call that keeps the object reachable.
        *this = static_cast<const Value&>(other);
        // The object was copied, so other still has its own reference; this gives it back and
        // leaves other Undefined, as any move does. The cast to a const reference above selects
        // the copying operator instead of calling this one again.
        other.reset(Type::Undefined);
        return *this;
    }
    // Gives back what this value held before the union is overwritten. The string pointer, or the
    // reference and root, then change owner without any count being touched.
    reset(Type::Undefined);
    _u = other._u;
    _type = other._type;
    _autoRootUnroot = other._autoRootUnroot;
    other._u = {};
    // With the type Undefined, other's destructor finds nothing to release.
    other._type = Type::Undefined;
    other._autoRootUnroot = false;
    return *this;
}

// A value that already has the type keeps its payload: setString() reuses the existing string and
// setObject() can still see the old object. Callers that need the payload gone must therefore
// reset to another type, as setObjectHeldByCall() does with Undefined.
void Value::reset(Type type)
{
    if (_type == type) {
        return;
    }
    if (_type == Type::Object) {
        Object* old = _u.object;
        // The root goes before the reference, while the reference still keeps the Object alive. An
        // object held by a call has no root to give back.
        if (_autoRootUnroot) {
            old->unroot();
        }
        _autoRootUnroot = false;
        _heldByCall = false;
        old->decRef();
    } else if (_type == Type::String) {
        delete _u.string;
    }
    _u = {};
    // setString() assigns through this pointer, so it must exist. For an object the pointer stays
    // null, which setObject() reads as nothing held before.
    if (type == Type::String) {
        _u.string = new std::string();
    }
    _type = type;
}

void Value::setUndefined()
{
    reset(Type::Undefined);
}

void Value::setNull()
{
    reset(Type::Null);
}

void Value::setBoolean(bool v)
{
    reset(Type::Boolean);
    _u.boolean = v;
}

// A double holds every integer of up to 32 bits exactly, so this and the integer setters below
// lose nothing.
void Value::setInt8(int8_t v)
{
    setNumber(v);
}

void Value::setUint8(uint8_t v)
{
    setNumber(v);
}

void Value::setInt16(int16_t v)
{
    setNumber(v);
}

void Value::setUint16(uint16_t v)
{
    setNumber(v);
}

void Value::setInt32(int32_t v)
{
    setNumber(v);
}

void Value::setUint32(uint32_t v)
{
    setNumber(v);
}

void Value::setLong(int32_t v)
{
    setNumber(v);
}

void Value::setUlong(uint32_t v)
{
    setNumber(v);
}

void Value::setFloat(float v)
{
    setNumber(v);
}

void Value::setString(const char* v)
{
    if (!v) {
        setNull();
        return;
    }
    reset(Type::String);
    *_u.string = v;
}

void Value::setString(const std::string& v)
{
    // A value that is a string already keeps its std::string here, so v may safely be a reference
    // that toString() of this same value returned.
    reset(Type::String);
    *_u.string = v;
}

void Value::setObject(Object* obj, bool autoRootUnroot)
{
    if (!obj) {
        setNull();
        return;
    }
    reset(Type::Object);
    Object* old = _u.object;
    if (_heldByCall) {
        // Root the held object first, so that the steps below see an ordinary rooted value.
        _heldByCall = false;
        old->root();
        _autoRootUnroot = true;
    }
    // For the same object the reference is kept and only the root changes: one is added or removed
    // when the wanted state differs from the present one, and nothing happens when they agree.
    if (old == obj) {
        if (autoRootUnroot && !_autoRootUnroot) {
            obj->root();
        } else if (!autoRootUnroot && _autoRootUnroot) {
            obj->unroot();
        }
        _autoRootUnroot = autoRootUnroot;
        return;
    }
    // Take the new object before letting go of the old one: they may share a script object.
    obj->incRef();
    if (autoRootUnroot) {
        obj->root();
    }
    // Null when this value held no object before the reset above.
    if (old) {
        if (_autoRootUnroot) {
            old->unroot();
        }
        old->decRef();
    }
    _autoRootUnroot = autoRootUnroot;
    _u.object = obj;
}

void Value::setObject(const HandleObject& obj, bool autoRootUnroot)
{
    setObject(obj.get(), autoRootUnroot);
}

void Value::setObjectHeldByCall(Object* obj)
{
    if (!obj) {
        setNull();
        return;
    }
    reset(Type::Undefined);
    obj->incRef();
    _u.object = obj;
    _type = Type::Object;
    // The root flag stays false, so reset() will give back the reference and no root.
    _heldByCall = true;
}

// Strings are not parsed: a value holding "12" gives 0, as do null, undefined and objects.
double Value::toNumber() const
{
    switch (_type) {
    case Type::Number:
        return _u.number;
    case Type::Boolean:
        return _u.boolean ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

int8_t Value::toInt8() const
{
    // The clamp is to 32 bits, and the cast then drops the high ones: 300 (0x12c) gives 44 (0x2c).
    return static_cast<int8_t>(toInt32());
}

int16_t Value::toInt16() const
{
    return static_cast<int16_t>(toInt32());
}

int32_t Value::toInt32() const
{
    return truncateClamped<int32_t>(toNumber());
}

int32_t Value::toLong() const
{
    return toInt32();
}

uint8_t Value::toUint8() const
{
    // Going through the unsigned reader makes negative numbers 0: -1 gives 0 here, not 255.
    return static_cast<uint8_t>(toUint32());
}

uint16_t Value::toUint16() const
{
    return static_cast<uint16_t>(toUint32());
}

uint32_t Value::toUint32() const
{
    return truncateClamped<uint32_t>(toNumber());
}

uint32_t Value::toUlong() const
{
    return toUint32();
}

float Value::toFloat() const
{
    return static_cast<float>(toNumber());
}

// Not the truth test of script: the number 1 and a non-empty string both give false.
bool Value::toBoolean() const
{
    return _type == Type::Boolean && _u.boolean;
}

// The reference points into this value and holds until the value changes or dies; for other types
// it is one shared empty string.
const std::string& Value::toString() const
{
    static const std::string empty;
    return _type == Type::String ? *_u.string : empty;
}

Object* Value::toObject() const
{
    return _type == Type::Object ? _u.object : nullptr;
}

std::string Value::toStringForce() const
{
    switch (_type) {
    case Type::Undefined:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Number:
        return numberText(_u.number);
    case Type::Boolean:
        return _u.boolean ? "true" : "false";
    case Type::String:
        return *_u.string;
    case Type::Object:
        return _u.object->toString();
    }
    // The cases above return for all six types; this only ends the function for a type outside
    // them.
    return std::string();
}

} // namespace se
