/*
 * Converts numbers, booleans, strings, records of numbers, arrays and byte buffers between script
 * values and engine types. A record reader collects its numbers in locals through
 * readNumberProperties and writes the output once all of them fit, or a default otherwise; list
 * readers append through sevalToArray and clear the output on failure. In the other direction
 * setNumberProperties makes the records and conversion::arrayToSeval the arrays, each handing the
 * new object to ret while it is still rooted. The one state that outlives a call is
 * s_lastRecordMiss, so a caller has to read it right after the failure it asks about.
 */
#include "scripting/script-engine/Conversions.h"

#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptErrorReport.h"

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

constexpr size_t kMat4Elements = 16;

// Truncates toward zero and clamps to the range of Integer; NaN gives 0.
template <typename Integer>
Integer clampToInteger(double number)
{
    using Limits = std::numeric_limits<Integer>;
    static_assert(Limits::is_integer, "integer targets only");
    // NaN compares false with both bounds below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(number)) {
        return 0;
    }
    // One past the largest value is a power of two, and the lowest is 0 or a negative power of
    // two: both are exact in a double.
    const double beyondHighest = std::ldexp(1.0, Limits::digits);
    // Comparing with the largest value itself would not do for a 64-bit type: 2^63 - 1 rounds up
    // to 2^63 as a double, and a number equal to that would slip through to an overflowing cast.
    if (number >= beyondHighest) {
        return Limits::max();
    }
    // For an unsigned target the lowest value is 0, so -3.7 ends here as 0 and no negative number
    // reaches the cast.
    if (number <= static_cast<double>(Limits::min())) {
        return Limits::min();
    }
    // The number now lies strictly between the bounds, so the cast is defined and just drops the
    // fraction: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<Integer>(number);
}

// The integer readers share one shape: numbers through the value's own reader, booleans as 1 or 0.
template <typename Integer, Integer (se::Value::*Reader)() const>
bool readInteger(const se::Value& v, Integer* ret)
{
    // The type is tested before the reader is called; a string such as "12" is not parsed but
    // falls through to 0 and false.
    if (v.isNumber()) {
        *ret = (v.*Reader)();
        return true;
    }
    if (v.isBoolean()) {
        *ret = v.toBoolean() ? 1 : 0;
        return true;
    }
    *ret = 0;
    return false;
}

// Written by readNumberProperties alone, and only when it fails. Its key points into the name
// tables below, which last as long as the program, so the pointer may be kept.
RecordMiss s_lastRecordMiss;

// Reads the named properties in order into values; each must exist and hold a number. A failure
// is remembered for lastRecordMiss.
template <size_t Count>
bool readNumberProperties(const se::Value& v, const char* const (&names)[Count], se::Value (&values)[Count])
{
    if (!v.isObject()) {
        // Resetting gives the null key that means "no object"; otherwise the key of an earlier
        // failure would be reported for this one.
        s_lastRecordMiss = RecordMiss();
        return false;
    }
    se::Object* obj = v.toObject();
    // Count is deduced from both arrays, so a name table and a value array of different lengths do
    // not compile. The loop stops at the first miss, leaving the later values unread.
    for (size_t i = 0; i < Count; ++i) {
        if (!obj->getProperty(names[i], &values[i]) || !values[i].isNumber()) {
            // A property explicitly set to undefined counts as missing. For {x: 1, y: "2"} read as
            // a Vec2 the miss is "y" with present true; for {x: 1} it is "y" with present false.
            s_lastRecordMiss = RecordMiss{names[i], !values[i].isUndefined()};
            return false;
        }
    }
    return true;
}

// Sets the numbers as properties, in order, of a new plain object that ret holds rooted (see
// Conversions.h: nothing but ret keeps it from the collector until script takes it).
template <size_t Count>
bool setNumberProperties(const char* const (&names)[Count], const double (&numbers)[Count], se::Value* ret)
{
    // The handle keeps the new object rooted while its properties are set, since each of those
    // calls may allocate and so start a collection.
    const se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < Count; ++i) {
        obj->setProperty(names[i], se::Value(numbers[i]));
    }
    // This has to happen while obj is in scope: once the handle is gone, ret's root is what keeps
    // the object alive.
    ret->setObject(obj.get(), true);
    return true;
}

// Readers and writers match these names to numbers by position, so reordering a table swaps
// components without any compile error.
const char* const kVec2Names[] = {"x", "y"};
const char* const kVec3Names[] = {"x", "y", "z"};
const char* const kVec4Names[] = {"x", "y", "z", "w"};
const char* const kSizeNames[] = {"width", "height"};
// A rectangle is flat in script, with no nested origin or size objects.
const char* const kRectNames[] = {"x", "y", "width", "height"};
// Used for reading only; a Color3B is written with the four names below.
const char* const kColor3BNames[] = {"r", "g", "b"};
const char* const kColor4Names[] = {"r", "g", "b", "a"};
const char* const kAffineTransformNames[] = {"a", "b", "c", "d", "tx", "ty"};

// Colour components travel as 0 to 255 in script. The product of a float and 255 is exact in a
// double, so a Color4F read back after writing keeps its value.
constexpr double kColorScale = 255.0;

// Nothing is clamped: 127.5 gives 0.5 and 510 gives 2.0, so colours brighter than full intensity
// survive.
float colorComponentFromScript(const se::Value& component)
{
    return static_cast<float>(component.toNumber() / kColorScale);
}

// Reads every element of an array-like object in order; readElement decides whether each is usable.
template <typename Element, typename ReadElement>
bool sevalToArray(const se::Value& v, std::vector<Element>* ret, ReadElement readElement)
{
    uint32_t length = 0;
    // Failure also drops what the caller's vector held before the call, while success keeps it and
    // appends.
    if (!v.isObject() || !v.toObject()->getArrayLength(&length)) {
        ret->clear();
        return false;
    }
    se::Object* array = v.toObject();
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // Made anew for each element because its content is moved out below. For a plain type such
        // as float it starts uninitialized, so readElement must write it before returning true.
        Element converted;
        if (!array->getArrayElement(i, &element) || !readElement(element, &converted)) {
            ret->clear();
            return false;
        }
        ret->push_back(std::move(converted));
    }
    return true;
}

} // namespace

bool seval_to_int32(const se::Value& v, int32_t* ret)
{
    return readInteger<int32_t, &se::Value::toInt32>(v, ret);
}

bool seval_to_uint32(const se::Value& v, uint32_t* ret)
{
    return readInteger<uint32_t, &se::Value::toUint32>(v, ret);
}

bool seval_to_int16(const se::Value& v, int16_t* ret)
{
    return readInteger<int16_t, &se::Value::toInt16>(v, ret);
}

bool seval_to_uint16(const se::Value& v, uint16_t* ret)
{
    return readInteger<uint16_t, &se::Value::toUint16>(v, ret);
}

bool seval_to_int8(const se::Value& v, int8_t* ret)
{
    return readInteger<int8_t, &se::Value::toInt8>(v, ret);
}

bool seval_to_uint8(const se::Value& v, uint8_t* ret)
{
    return readInteger<uint8_t, &se::Value::toUint8>(v, ret);
}

// Booleans are refused here, unlike in the integer readers: true gives 0 and false.
bool seval_to_float(const se::Value& v, float* ret)
{
    *ret = v.isNumber() ? v.toFloat() : 0.0f;
    return v.isNumber();
}

// Being a number is the only test, so NaN and the infinities are not filtered out; a caller that
// needs a finite value must check for it.
bool seval_to_double(const se::Value& v, double* ret)
{
    *ret = v.isNumber() ? v.toNumber() : 0.0;
    return v.isNumber();
}

// long is as wide as the host makes it; reading clamps to its whole range rather than to 32 bits.
bool seval_to_long(const se::Value& v, long* ret)
{
    *ret = v.isNumber() ? clampToInteger<long>(v.toNumber()) : 0;
    return v.isNumber();
}

// Negative numbers give 0 with a true result, so the result alone does not tell a caller that the
// value was clamped.
bool seval_to_ulong(const se::Value& v, unsigned long* ret)
{
    *ret = v.isNumber() ? clampToInteger<unsigned long>(v.toNumber()) : 0;
    return v.isNumber();
}

bool seval_to_boolean(const se::Value& v, bool* ret)
{
    // There is no default case: a type added to se::Value without a case here would leave *ret
    // unwritten while the result is still true.
    switch (v.getType()) {
    // The fraction is cut off first, so 0.5 gives false although script itself treats it as true.
    case se::Value::Type::Number:
        *ret = v.toInt32() != 0;
        break;
    case se::Value::Type::Boolean:
        *ret = v.toBoolean();
        break;
    // Only the length counts: "false" and "0" both give true.
    case se::Value::Type::String:
        *ret = !v.toString().empty();
        break;
    case se::Value::Type::Object:
        *ret = true;
        break;
    case se::Value::Type::Undefined:
    case se::Value::Type::Null:
        *ret = false;
        break;
    }
    return true;
}

// An object converts as script converts it (its toString may run); one whose conversion throws
// gives false, so that the call it was an argument of changes nothing.
bool seval_to_std_string(const se::Value& v, std::string* ret)
{
    // Objects take their own path because converting them can run script and fail; that result is
    // passed on, whereas the other types always report success.
    if (v.isObject()) {
        return v.toObject()->convertToString(ret);
    }
    *ret = v.toStringForce();
    return true;
}

bool int32_to_seval(const int32_t& v, se::Value* ret)
{
    ret->setInt32(v);
    return true;
}

bool uint32_to_seval(const uint32_t& v, se::Value* ret)
{
    ret->setUint32(v);
    return true;
}

bool int16_to_seval(const int16_t& v, se::Value* ret)
{
    ret->setInt16(v);
    return true;
}

bool int8_to_seval(const int8_t& v, se::Value* ret)
{
    ret->setInt8(v);
    return true;
}

bool uint8_to_seval(const uint8_t& v, se::Value* ret)
{
    ret->setUint8(v);
    return true;
}

// Script numbers are doubles and the float is not rounded to a short decimal, so 0.1f does not
// compare equal to script's 0.1.
bool float_to_seval(const float& v, se::Value* ret)
{
    ret->setFloat(v);
    return true;
}

bool double_to_seval(const double& v, se::Value* ret)
{
    ret->setNumber(v);
    return true;
}

bool boolean_to_seval(const bool& v, se::Value* ret)
{
    ret->setBoolean(v);
    return true;
}

// The wide integers go through a double so that no high bits are cut off.
bool long_to_seval(const long& v, se::Value* ret)
{
    ret->setNumber(static_cast<double>(v));
    return true;
}

bool ssize_to_seval(const ssize_t& v, se::Value* ret)
{
    ret->setNumber(static_cast<double>(v));
    return true;
}

bool ulong_to_seval(const unsigned long& v, se::Value* ret)
{
    ret->setNumber(static_cast<double>(v));
    return true;
}

// Beyond 2^53 neighbouring integers share a double: 9007199254740993 reaches script as
// 9007199254740992. Identifiers of that size need to travel as strings.
bool longlong_to_seval(const long long& v, se::Value* ret)
{
    ret->setNumber(static_cast<double>(v));
    return true;
}

bool std_string_to_seval(const std::string& v, se::Value* ret)
{
    ret->setString(v);
    return true;
}

// A success does not clear the record, so it says something only directly after a failed
// conversion that reads its properties through readNumberProperties; seval_to_blendfunc and
// seval_to_Mat4 do not update it.
RecordMiss lastRecordMiss()
{
    return s_lastRecordMiss;
}

bool seval_to_Vec2(const se::Value& v, qf::Vec2* ret)
{
    se::Value values[2];
    // The numbers wait in a local array, so a half-read record never shows in the output: {x: 3}
    // gives (0, 0), not (3, 0).
    if (!readNumberProperties(v, kVec2Names, values)) {
        *ret = qf::Vec2::ZERO;
        return false;
    }
    ret->set(values[0].toFloat(), values[1].toFloat());
    return true;
}

bool seval_to_Vec3(const se::Value& v, qf::Vec3* ret)
{
    se::Value values[3];
    if (!readNumberProperties(v, kVec3Names, values)) {
        *ret = qf::Vec3();
        return false;
    }
    ret->set(values[0].toFloat(), values[1].toFloat(), values[2].toFloat());
    return true;
}

bool seval_to_Vec4(const se::Value& v, qf::Vec4* ret)
{
    se::Value values[4];
    if (!readNumberProperties(v, kVec4Names, values)) {
        *ret = qf::Vec4();
        return false;
    }
    *ret = qf::Vec4(values[0].toFloat(), values[1].toFloat(), values[2].toFloat(), values[3].toFloat());
    return true;
}

bool seval_to_Size(const se::Value& v, qf::Size* ret)
{
    se::Value values[2];
    if (!readNumberProperties(v, kSizeNames, values)) {
        *ret = qf::Size::ZERO;
        return false;
    }
    ret->setSize(values[0].toFloat(), values[1].toFloat());
    return true;
}

bool seval_to_Rect(const se::Value& v, qf::Rect* ret)
{
    se::Value values[4];
    // The four numbers are looked up on the object itself, so {origin: {x: 1, y: 2}, size: {width:
    // 3, height: 4}} fails at "x".
    if (!readNumberProperties(v, kRectNames, values)) {
        *ret = qf::Rect::ZERO;
        return false;
    }
    ret->setRect(values[0].toFloat(), values[1].toFloat(), values[2].toFloat(), values[3].toFloat());
    return true;
}

// Byte components are read unsigned and keep their low 8 bits: 300 gives 44, -1 gives 0.
bool seval_to_Color3B(const se::Value& v, qf::Color3B* ret)
{
    se::Value values[3];
    // Only r, g and b are asked for; an "a" on the object is ignored, so what Color4B_to_seval
    // writes can be read here too.
    if (!readNumberProperties(v, kColor3BNames, values)) {
        *ret = qf::Color3B::BLACK;
        return false;
    }
    *ret = qf::Color3B(static_cast<uint8_t>(values[0].toUint16()), static_cast<uint8_t>(values[1].toUint16()),
                       static_cast<uint8_t>(values[2].toUint16()));
    return true;
}

bool seval_to_Color4B(const se::Value& v, qf::Color4B* ret)
{
    se::Value values[4];
    // Alpha is required and gets no default: {r: 1, g: 2, b: 3} fails with "a" as the missing key
    // and gives opaque black. The low 8 bits rule covers alpha as well, so 256 gives 0.
    if (!readNumberProperties(v, kColor4Names, values)) {
        *ret = qf::Color4B(0, 0, 0, 255);
        return false;
    }
    *ret = qf::Color4B(static_cast<uint8_t>(values[0].toUint16()), static_cast<uint8_t>(values[1].toUint16()),
                       static_cast<uint8_t>(values[2].toUint16()), static_cast<uint8_t>(values[3].toUint16()));
    return true;
}

bool seval_to_Color4F(const se::Value& v, qf::Color4F* ret)
{
    se::Value values[4];
    // The fallback is opaque black in the engine's own scale, where full alpha is 1 rather than
    // 255.
    if (!readNumberProperties(v, kColor4Names, values)) {
        *ret = qf::Color4F(0.0f, 0.0f, 0.0f, 1.0f);
        return false;
    }
    *ret = qf::Color4F(colorComponentFromScript(values[0]), colorComponentFromScript(values[1]),
                       colorComponentFromScript(values[2]), colorComponentFromScript(values[3]));
    return true;
}

bool seval_to_Mat4(const se::Value& v, qf::Mat4* ret)
{
    *ret = qf::Mat4::IDENTITY;
    uint32_t length = 0;
    // The output is already the identity at this point, so each early return below leaves a usable
    // matrix.
    if (!v.isObject() || !v.toObject()->isArray() || !v.toObject()->getArrayLength(&length)) {
        return false;
    }
    if (length != kMat4Elements) {
        QF_SCRIPT_ERROR("Array length error: %d, was expecting 16\n", static_cast<int>(length));
        return false;
    }
    se::Object* array = v.toObject();
    // Elements are collected apart from the output, so a bad one at index 10 leaves the identity
    // rather than ten new numbers mixed with old ones.
    qf::Mat4 matrix;
    se::Value element;
    for (uint32_t i = 0; i < kMat4Elements; ++i) {
        if (!array->getArrayElement(i, &element)) {
            return false;
        }
        if (!element.isNumber()) {
            QF_SCRIPT_ERROR("%u, not supported type in matrix\n", i);
            return false;
        }
        // Index i is copied straight across without transposing: script's element 4 is the first
        // of the second column.
        matrix.m[i] = element.toFloat();
    }
    *ret = matrix;
    return true;
}

// Both factors must exist; only numbers and booleans are read, since the unsigned reader would
// take the bits of any other payload as a number.
bool seval_to_blendfunc(const se::Value& v, qf::BlendFunc* ret)
{
    *ret = qf::BlendFunc();
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value src;
    se::Value dst;
    // A missing factor fails the whole conversion, so the default pair stays; one factor is never
    // combined with a default for the other.
    if (!obj->getProperty("src", &src) || !obj->getProperty("dst", &dst)) {
        return false;
    }
    uint32_t srcFactor = 0;
    uint32_t dstFactor = 0;
    // Going through seval_to_uint32 refuses strings and objects and reads true as 1. The locals
    // keep a good src out of the output when dst turns out to be unusable.
    if (!seval_to_uint32(src, &srcFactor) || !seval_to_uint32(dst, &dstFactor)) {
        return false;
    }
    ret->src = srcFactor;
    ret->dst = dstFactor;
    return true;
}

bool Vec2_to_seval(const qf::Vec2& v, se::Value* ret)
{
    const double numbers[] = {v.x, v.y};
    return setNumberProperties(kVec2Names, numbers, ret);
}

bool Size_to_seval(const qf::Size& v, se::Value* ret)
{
    const double numbers[] = {v.width, v.height};
    return setNumberProperties(kSizeNames, numbers, ret);
}

bool Rect_to_seval(const qf::Rect& v, se::Value* ret)
{
    // Origin and size are flattened in the order of kRectNames, which is also the order
    // seval_to_Rect reads them in.
    const double numbers[] = {v.origin.x, v.origin.y, v.size.width, v.size.height};
    return setNumberProperties(kRectNames, numbers, ret);
}

bool Color3B_to_seval(const qf::Color3B& v, se::Value* ret)
{
    // The casts are needed because a braced list refuses an implicit conversion from a
    // non-constant integer to double. The fixed alpha makes the object readable as a Color4B or
    // Color4F as well.
    const double numbers[] = {static_cast<double>(v.r), static_cast<double>(v.g), static_cast<double>(v.b), 255.0};
    return setNumberProperties(kColor4Names, numbers, ret);
}

bool Color4B_to_seval(const qf::Color4B& v, se::Value* ret)
{
    const double numbers[] = {static_cast<double>(v.r), static_cast<double>(v.g), static_cast<double>(v.b),
                              static_cast<double>(v.a)};
    return setNumberProperties(kColor4Names, numbers, ret);
}

bool Color4F_to_seval(const qf::Color4F& v, se::Value* ret)
{
    // kColorScale is a double, so the products are computed in double: a float's 24 significant
    // bits times the 8 of 255 fit in its 53. A component of 0.5 goes out as 127.5, not rounded to
    // a whole byte value.
    const double numbers[] = {v.r * kColorScale, v.g * kColorScale, v.b * kColorScale, v.a * kColorScale};
    return setNumberProperties(kColor4Names, numbers, ret);
}

bool Mat4_to_seval(const qf::Mat4& v, se::Value* ret)
{
    // The elements go out in storage order, the order seval_to_Mat4 expects, so a matrix written
    // here reads back unchanged.
    const std::vector<float> elements(v.m, v.m + kMat4Elements);
    return std_vector_float_to_seval(elements, ret);
}

bool AffineTransform_to_seval(const qf::AffineTransform& v, se::Value* ret)
{
    const double numbers[] = {v.a, v.b, v.c, v.d, v.tx, v.ty};
    return setNumberProperties(kAffineTransformNames, numbers, ret);
}

bool blendfunc_to_seval(const qf::BlendFunc& v, se::Value* ret)
{
    // The reader finds these two by name, so the keys must stay the same on both sides while their
    // order is free.
    const char* const names[] = {"src", "dst"};
    const double numbers[] = {static_cast<double>(v.src), static_cast<double>(v.dst)};
    return setNumberProperties(names, numbers, ret);
}

bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret)
{
    return sevalToArray(v, ret, [](const se::Value& element, std::string* out) {
        // Elements are not converted to text: ["a", 1] fails and leaves the vector empty, whereas
        // the string map below does convert its values.
        if (!element.isString()) {
            return false;
        }
        *out = element.toString();
        return true;
    });
}

bool seval_to_std_vector_Vec2(const se::Value& v, std::vector<qf::Vec2>* ret)
{
    // The record reader itself serves as readElement, so a bad element is also remembered for
    // lastRecordMiss. A value that is no array fails earlier and leaves that record untouched.
    return sevalToArray(v, ret, seval_to_Vec2);
}

bool seval_to_std_vector_Vec3(const se::Value& v, std::vector<qf::Vec3>* ret)
{
    return sevalToArray(v, ret, seval_to_Vec3);
}

bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret)
{
    return sevalToArray(v, ret, [](const se::Value& element, float* out) {
        // One element of another type spoils the whole list: [1, true] fails and leaves the vector
        // empty.
        if (!element.isNumber()) {
            return false;
        }
        *out = element.toFloat();
        return true;
    });
}

bool seval_to_std_map_string_string(const se::Value& v, std::map<std::string, std::string>* ret)
{
    // This has to come before the key listing, which fails for anything but an object; an absent
    // optional argument thus counts as an empty map.
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    std::vector<std::string> keys;
    // A plain array passes as an object whose names are its indices, so ["x"] becomes the entry
    // "0" with the text "x".
    if (!conversion::mapKeysOf(v, &keys)) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value property;
    for (const std::string& key : keys) {
        std::string text;
        // Reading a property or converting its value may run script and throw. One failure
        // discards the entries made so far, so a caller never sees part of the map.
        if (!obj->getProperty(key.c_str(), &property) || !seval_to_std_string(property, &text)) {
            ret->clear();
            return false;
        }
        // emplace does not overwrite: if the caller's map already holds "a", its old text stays
        // and the new one is dropped.
        ret->emplace(key, std::move(text));
    }
    return true;
}

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret)
{
    // Converting an element cannot fail here, so a false result means that the array could not be
    // made or an element not stored.
    return conversion::arrayToSeval(
        v, [](const std::string& text, se::Value* element) { element->setString(text); return true; }, ret);
}

bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret)
{
    return conversion::arrayToSeval(
        v, [](float number, se::Value* element) { element->setFloat(number); return true; }, ret);
}

bool seval_to_Data(const se::Value& v, qf::Data* ret)
{
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // The length counts bytes, not elements: a Float32Array of 3 elements gives 12.
    if (!v.isObject() || !v.toObject()->getTypedArrayData(&bytes, &length)) {
        ret->clear();
        return false;
    }
    // The pointer leads into memory that belongs to the script array, so the bytes are copied at
    // once, before any script can run or the array be collected.
    ret->copy(bytes, static_cast<ssize_t>(length));
    return true;
}

bool Data_to_seval(const qf::Data& v, se::Value* ret)
{
    // The size is signed; a negative one cast directly would turn into an enormous length, so
    // anything not above zero becomes 0.
    const size_t length = v.getSize() > 0 ? static_cast<size_t>(v.getSize()) : 0;
    se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, v.getBytes(), length);
    if (!array) {
        ret->setUndefined();
        return false;
    }
    // No handle guards this object, so the order matters: ret takes its hold first, and only then
    // is the reference from the creation given up. The other way round the object could be gone
    // before ret received it.
    ret->setObject(array, true);
    array->decRef();
    return true;
}
