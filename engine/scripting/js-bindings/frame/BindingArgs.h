#pragma once

// How a script argument becomes a native argument: ArgConverter<T>::convert(state, value, T*) ->
// bool, false when the value has not the shape T needs. The conversion is chosen by the native
// parameter type the description gives: numbers truncate toward zero (booleans count as 1 or 0
// for integers), strings and booleans accept every value, records need an object with numeric
// fields, and an engine object must be a script object of the expected class (or undefined or
// null, for a null pointer) — an object of another class, a class prototype or a plain object is
// refused, so no native pointer of the wrong type ever reaches the engine. Main thread only.

#include "core/base/Data.h"
#include "core/base/Vector.h"
#include "core/events/Acceleration.h"
#include "core/math/Geometry.h"
#include "scene/label/FontDefinition.h"
#include "scene/label/TTFConfig.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/State.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace qf {
class Touch;
}

namespace jsb {

// An engine object the engine would dereference: undefined and null are refused.
template <typename T>
struct NonNull {
    T* pointer = nullptr;
    operator T*() const { return pointer; }
    T* operator->() const { return pointer; }
};

// An enumeration script passes as a signed byte (the text alignments, label effects and overflow
// modes): the number converts as int8_t and is cast unchecked; the engine ignores unknown values.
template <typename E>
struct ByteEnum {
    static_assert(std::is_enum<E>::value, "ByteEnum holds an enumeration");
    ByteEnum() = default;
    ByteEnum(E e) : value(e) {}
    operator E() const { return value; }
    E value{};
};

// A pointer to a type no script class can stand for yet: only undefined and null, the null pointer.
template <typename T>
struct NullOnly {
    operator T*() const { return nullptr; }
};

// An argument of a native type no script value converts to (output records, arrays only native code
// fills): the binding checks the count and converts the other arguments, then always refuses the
// call with the argument error; the native operation is never reached.
template <typename T>
struct Unconvertible {
    operator T() const { return T(); }
};

// How a script function passed as a callback is held (ScriptHold): for the script object the
// binding was called on, which also is its `this`; rooted while the engine keeps the callback (for
// what the engine may call with nothing in script keeping it); or, for a function that belongs to
// what the call makes, tied to the object the call returns once it is made (rooted until then).
enum class Tie { Owner, Root, Result };

// A callback argument: a script function wrapped as a native std::function; anything that is not a
// function gives an empty one (which clears the engine's slot). Never fails.
template <typename Signature, Tie tie = Tie::Owner>
struct Callback {
    std::function<Signature> function;
    // What function holds, for the tie to a result.
    ScriptHold hold;
    operator const std::function<Signature>&() const { return function; }
};

template <typename T, typename Enable = void>
struct ArgConverter;

// What the argument error says of an argument that ArgConverter<T> refused, when script can act on
// it ("is a destroyed b2.Body (Invalid Native Object)"); empty, the default, leaves the bare
// argument error.
template <typename T, typename Enable = void>
struct RefusalWords {
    static std::string of(const se::Value&) { return std::string(); }
};

#define QF_JSB_ARG(Type, function)                                                                 \
    template <>                                                                                    \
    struct ArgConverter<Type> {                                                                    \
        static bool convert(se::State&, const se::Value& v, Type* out) { return function(v, out); } \
    }

QF_JSB_ARG(bool, seval_to_boolean);
QF_JSB_ARG(int32_t, seval_to_int32);
QF_JSB_ARG(uint32_t, seval_to_uint32);
QF_JSB_ARG(int16_t, seval_to_int16);
QF_JSB_ARG(uint16_t, seval_to_uint16);
QF_JSB_ARG(int8_t, seval_to_int8);
QF_JSB_ARG(uint8_t, seval_to_uint8);
QF_JSB_ARG(long, seval_to_long);
QF_JSB_ARG(unsigned long, seval_to_ulong);
QF_JSB_ARG(float, seval_to_float);
QF_JSB_ARG(double, seval_to_double);
QF_JSB_ARG(std::string, seval_to_std_string);
QF_JSB_ARG(qf::Vec2, seval_to_Vec2);
QF_JSB_ARG(qf::Vec3, seval_to_Vec3);
QF_JSB_ARG(qf::Vec4, seval_to_Vec4);
QF_JSB_ARG(qf::Size, seval_to_Size);
QF_JSB_ARG(qf::Rect, seval_to_Rect);
QF_JSB_ARG(qf::Color3B, seval_to_Color3B);
QF_JSB_ARG(qf::Color4B, seval_to_Color4B);
QF_JSB_ARG(qf::Color4F, seval_to_Color4F);
QF_JSB_ARG(qf::BlendFunc, seval_to_blendfunc);
QF_JSB_ARG(qf::Mat4, seval_to_Mat4);
QF_JSB_ARG(qf::Acceleration, seval_to_Acceleration);
QF_JSB_ARG(qf::FontDefinition, seval_to_FontDefinition);
QF_JSB_ARG(qf::TTFConfig, seval_to_TTFConfig);
QF_JSB_ARG(qf::Data, seval_to_Data);
QF_JSB_ARG(qf::Value, seval_to_qfvalue);
QF_JSB_ARG(qf::ValueMap, seval_to_qfvaluemap);
QF_JSB_ARG(qf::ValueMapIntKey, seval_to_qfvaluemapintkey);
QF_JSB_ARG(qf::ValueVector, seval_to_qfvaluevector);
QF_JSB_ARG(std::vector<std::string>, seval_to_std_vector_string);
QF_JSB_ARG(std::vector<qf::Vec2>, seval_to_std_vector_Vec2);
QF_JSB_ARG(std::vector<qf::Vec3>, seval_to_std_vector_Vec3);
QF_JSB_ARG(std::vector<float>, seval_to_std_vector_float);
QF_JSB_ARG(std::vector<qf::Touch*>, seval_to_std_vector_Touch);

#undef QF_JSB_ARG

template <typename E>
struct ArgConverter<E, std::enable_if_t<std::is_enum<E>::value>> {
    using Underlying = std::underlying_type_t<E>;
    static bool convert(se::State& s, const se::Value& v, E* out)
    {
        Underlying number = 0;
        const bool ok = ArgConverter<Underlying>::convert(s, v, &number);
        *out = static_cast<E>(number);
        return ok;
    }
};

template <typename E>
struct ArgConverter<ByteEnum<E>> {
    static bool convert(se::State&, const se::Value& v, ByteEnum<E>* out)
    {
        int8_t number = 0;
        const bool ok = seval_to_int8(v, &number);
        out->value = static_cast<E>(number);
        return ok;
    }
};

// An argument of a module whose numbers must be finite (the directive "numbers finite" of its
// module.order): a NaN or an infinity, given as a number or inside a record, or a double beyond the
// range of a float (for an integer or an enumeration too), is refused with the argument error
// before the engine sees it. Numbers and enumerations are held by value; records are the record
// itself, so a Finite<qf::Size> is passed wherever a qf::Size is taken.
template <typename T, typename Enable = void>
struct Finite {
    Finite() = default;
    Finite(T v) : value(v) {}
    operator T() const { return value; }
    T value{};
};

template <typename T>
struct Finite<T, std::enable_if_t<std::is_class<T>::value>> : T {
    Finite() = default;
    Finite(const T& v) : T(v) {}
};

template <typename T>
T& finiteValue(Finite<T>& finite)
{
    if constexpr (std::is_class<T>::value) {
        return finite;
    } else {
        return finite.value;
    }
}

// Whether a converted argument holds only finite numbers (records of integers and values without
// numbers always do).
template <typename T>
bool allFinite(const T& value)
{
    if constexpr (std::is_floating_point<T>::value) {
        return std::isfinite(value);
    } else {
        return true;
    }
}
inline bool allFinite(const qf::Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool allFinite(const qf::Size& v)
{
    return std::isfinite(v.width) && std::isfinite(v.height);
}
inline bool allFinite(const qf::Rect& v)
{
    return allFinite(v.origin) && allFinite(v.size);
}

template <typename T>
struct ArgConverter<Finite<T>> {
    static bool convert(se::State& s, const se::Value& v, Finite<T>* out)
    {
        if (v.isNumber() && !(std::fabs(v.toNumber()) <= std::numeric_limits<float>::max())) {
            return false;
        }
        T& value = finiteValue(*out);
        return ArgConverter<T>::convert(s, v, &value) && allFinite(value);
    }
};

// How the messages of an overload set that found no candidate name what an argument should be (a
// record names the key it lacks, from lastRecordMiss); null for types they leave unnamed.
template <typename T>
struct ArgumentShape {
    static constexpr const char* expected = nullptr;
    static constexpr bool record = false;
};
#define QF_JSB_RECORD_SHAPE(Type, words)                 \
    template <>                                          \
    struct ArgumentShape<Type> {                         \
        static constexpr const char* expected = words;   \
        static constexpr bool record = true;             \
    }
QF_JSB_RECORD_SHAPE(qf::Vec2, "a point {x, y}");
QF_JSB_RECORD_SHAPE(qf::Vec3, "a vector {x, y, z}");
QF_JSB_RECORD_SHAPE(qf::Vec4, "a vector {x, y, z, w}");
QF_JSB_RECORD_SHAPE(qf::Size, "a size {width, height}");
QF_JSB_RECORD_SHAPE(qf::Rect, "a rectangle {x, y, width, height}");
QF_JSB_RECORD_SHAPE(qf::Color3B, "a colour {r, g, b}");
QF_JSB_RECORD_SHAPE(qf::Color4B, "a colour {r, g, b, a}");
QF_JSB_RECORD_SHAPE(qf::Color4F, "a colour {r, g, b, a}");
#undef QF_JSB_RECORD_SHAPE
template <typename T>
struct ArgumentShape<Finite<T>> : ArgumentShape<T> {};

// What a parameter takes, for choosing among overloads: a scalar (a number, a boolean or a string,
// the last two made of any value, objects included) or an object as what it is (an engine object,
// a record, an array, a callback). A parameter that takes only null, or nothing, is neither.
template <typename T>
struct TakesScalar : std::bool_constant<std::is_arithmetic<T>::value || std::is_enum<T>::value> {};
template <>
struct TakesScalar<std::string> : std::true_type {};
template <typename E>
struct TakesScalar<ByteEnum<E>> : std::true_type {};
template <typename T>
struct TakesScalar<Finite<T>> : TakesScalar<T> {};

template <typename T>
struct TakesObject : std::bool_constant<!TakesScalar<T>::value> {};
template <typename T>
struct TakesObject<NullOnly<T>> : std::false_type {};
template <typename T>
struct TakesObject<Unconvertible<T>> : std::false_type {};

// Engine objects (and the records that only travel by pointer, which no script value carries):
// a script object of the expected class, or undefined or null for a null pointer.
template <typename T>
struct ArgConverter<T*, std::enable_if_t<std::is_class<T>::value>> {
    static bool convert(se::State&, const se::Value& v, T** out) { return seval_to_native_ptr<T*>(v, out); }
};

template <typename T>
struct ArgConverter<NonNull<T>> {
    static bool convert(se::State&, const se::Value& v, NonNull<T>* out)
    {
        return seval_to_native_ptr<T*>(v, &out->pointer) && out->pointer;
    }
};

template <typename T>
struct ArgConverter<NullOnly<T>> {
    static bool convert(se::State&, const se::Value& v, NullOnly<T>*) { return v.isNullOrUndefined(); }
};

template <typename T>
struct ArgConverter<Unconvertible<T>> {
    static bool convert(se::State&, const se::Value&, Unconvertible<T>*) { return false; }
};

template <typename T>
struct ArgConverter<qf::Vector<T*>> {
    static bool convert(se::State&, const se::Value& v, qf::Vector<T*>* out) { return seval_to_Vector(v, out); }
};

// The script function, or null when the value is not one.
se::Object* functionOf(const se::Value& v);

template <typename Signature, Tie tie>
struct ArgConverter<Callback<Signature, tie>> {
    static bool convert(se::State& s, const se::Value& v, Callback<Signature, tie>* out)
    {
        if (se::Object* function = functionOf(v)) {
            const ScriptFunction<Signature> callback(
                s.thisObject(), function, tie == Tie::Owner ? ScriptHold::Tie::Owner : ScriptHold::Tie::Root);
            out->hold = callback.hold();
            out->function = callback;
        }
        return true;
    }
};

} // namespace jsb
