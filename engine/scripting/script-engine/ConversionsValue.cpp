/*
 * Converts between script values and qf::Value trees, including vectors, string-keyed maps and
 * int-keyed maps. Towards the engine, toValue and the container readers call each other and share
 * one ConversionPath per outer call, which stops cycles and excessive depth; a failed nested
 * conversion empties the result and returns false at each level above it. Typed arrays skip that
 * walk and are copied from their bytes. Towards script, qfvalue_to_seval and the container writers
 * recurse through containerToSeval, without a path.
 */
#include "scripting/script-engine/Conversions.h"

#include "core/base/Log.h"
#include "scripting/script-engine/ConversionBuilders.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Object.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Deeper trees than this are refused rather than risking the native stack.
constexpr size_t kMaxNestingDepth = 256;

// The objects being converted, outermost first. A script object may refer to itself, which a
// plain recursive walk would follow forever.
class ConversionPath {
public:
    // Each call that returns true must be paired with one leave(); after false nothing was pushed,
    // and leave() would remove an ancestor. Identity is judged by the script engine's own
    // reference, not by the se::Object pointer.
    bool enter(const se::Object* obj)
    {
        const JSObjectRef scriptObject = obj->_getJSObject();
        // Only ancestors are listed, so an object met twice side by side, as in {a: o, b: o}, is
        // converted twice and is not taken for a cycle.
        if (std::find(_objects.begin(), _objects.end(), scriptObject) != _objects.end()) {
            qf::log("seval_to_qfvalue: the object contains itself and cannot become a qf::Value");
            return false;
        }
        // Checked before the push: 256 levels are accepted and the 257th is refused.
        if (_objects.size() >= kMaxNestingDepth) {
            qf::log("seval_to_qfvalue: objects nested deeper than %zu levels cannot become a qf::Value",
                    kMaxNestingDepth);
            return false;
        }
        _objects.push_back(scriptObject);
        return true;
    }
    void leave() { _objects.pop_back(); }

private:
    std::vector<JSObjectRef> _objects;
};

bool toValue(const se::Value& v, qf::Value* ret, ConversionPath& path);

// Walks the enumerable properties of a map-like value. addEntry (key, property) -> bool converts
// and inserts one entry; false fails the whole conversion.
template <typename Map, typename AddEntry>
bool toMap(const se::Value& v, Map* ret, ConversionPath& path, AddEntry addEntry)
{
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    std::vector<std::string> keys;
    // enter comes last in the condition, so whichever part fails, nothing is left on the path and
    // the return needs no leave().
    if (!conversion::mapKeysOf(v, &keys) || !path.enter(v.toObject())) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.toObject();
    se::Value property;
    bool ok = true;
    for (const std::string& key : keys) {
        if (!obj->getProperty(key.c_str(), &property) || !addEntry(key, property)) {
            ok = false;
            break;
        }
    }
    path.leave();
    if (!ok) {
        ret->clear();
    }
    return ok;
}

bool toValueMap(const se::Value& v, qf::ValueMap* ret, ConversionPath& path)
{
    return toMap(v, ret, path, [ret, &path](const std::string& key, const se::Value& property) {
        qf::Value converted;
        if (!toValue(property, &converted, path)) {
            return false;
        }
        ret->emplace(key, std::move(converted));
        return true;
    });
}

// A key of decimal digits only, as an int; the empty key gives 0. False for any other key,
// including digit strings beyond the range of int.
bool parseIntKey(const std::string& key, int* ret)
{
    // The check after each digit keeps number at INT_MAX or below before the next multiplication,
    // so long long cannot overflow however long the key is. "2147483647" passes, "2147483648"
    // fails on its last digit, and "007" gives 7.
    long long number = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
        if (number > INT_MAX) {
            return false;
        }
    }
    *ret = static_cast<int>(number);
    return true;
}

bool toValueMapIntKey(const se::Value& v, qf::ValueMapIntKey* ret, ConversionPath& path)
{
    return toMap(v, ret, path, [ret, &path](const std::string& key, const se::Value& property) {
        int intKey = 0;
        // Keys that are not such numbers, "name" or "-1" for instance, are skipped without failing
        // the map, and their values are not converted. Where two keys give one number, as "7" and
        // "07" do, emplace keeps the first.
        if (!parseIntKey(key, &intKey)) {
            return true;
        }
        qf::Value converted;
        if (!toValue(property, &converted, path)) {
            return false;
        }
        ret->emplace(intKey, std::move(converted));
        return true;
    });
}

// The element of a Float16Array: an IEEE 754 binary16 number.
struct Half {
    uint16_t bits;
};

// Bit 15 is the sign, the next five bits the exponent, the low ten the fraction. For 0xC000 the
// exponent is 16 and the fraction 0, so the magnitude is 1024 * 2^-9 = 2 and the result is -2.
double toDouble(Half half)
{
    const int exponent = (half.bits >> 10) & 0x1f;
    const int fraction = half.bits & 0x3ff;
    double magnitude = 0.0;
    if (exponent == 0) {
        // Zero and subnormals have no implied leading bit; the smallest of these above zero,
        // 0x0001, is 2^-24.
        magnitude = std::ldexp(fraction, -24);
    } else if (exponent == 0x1f) {
        magnitude = fraction ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else {
        // 0x400 puts back the implied leading bit. 25 is the exponent bias of 15 plus the ten
        // binary places of the fraction, which is held here as an integer.
        magnitude = std::ldexp(fraction + 0x400, exponent - 25);
    }
    return (half.bits & 0x8000) ? -magnitude : magnitude;
}

// Serves the built-in number types. A Half goes to the plain overload above, since a non-template
// that matches equally well wins.
template <typename Element>
double toDouble(Element element)
{
    return static_cast<double>(element);
}

// Appends the elements of a typed array's bytes, one DOUBLE each.
template <typename Element>
void appendElements(const uint8_t* bytes, size_t byteLength, qf::ValueVector* ret)
{
    const size_t count = byteLength / sizeof(Element);
    ret->reserve(ret->size() + count);
    for (size_t i = 0; i < count; ++i) {
        Element element;
        std::memcpy(&element, bytes + i * sizeof(Element), sizeof(Element));
        ret->emplace_back(toDouble(element));
    }
}

using AppendElements = void (*)(const uint8_t*, size_t, qf::ValueVector*);

// Indexed by se::Object::TypedArrayType; NONE (the BigInt arrays) has no reader.
const AppendElements kAppendElements[] = {
    nullptr,
    appendElements<int8_t>,
    appendElements<int16_t>,
    appendElements<int32_t>,
    appendElements<uint8_t>,
    appendElements<uint8_t>,
    appendElements<uint16_t>,
    appendElements<uint32_t>,
    appendElements<float>,
    appendElements<double>,
    appendElements<Half>,
};

// A typed array converts as the array of numbers it is, straight from its bytes: script is not
// asked for each element.
bool typedArrayToValueVector(const se::Object* array, qf::ValueVector* ret)
{
    // The type is used as an index, so the table must keep the enum's order. Checking the range
    // first also refuses an enumerator that has no row.
    const auto type = static_cast<size_t>(array->getTypedArrayType());
    if (type >= sizeof(kAppendElements) / sizeof(kAppendElements[0]) || !kAppendElements[type]) {
        qf::log("seval_to_qfvalue: a BigInt64Array or BigUint64Array cannot become a qf::Value");
        ret->clear();
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t byteLength = 0;
    if (!array->getTypedArrayData(&bytes, &byteLength)) {
        // Without storage (a detached array) there are no elements.
        return true;
    }
    kAppendElements[type](bytes, byteLength, ret);
    return true;
}

bool toValueVector(const se::Value& v, qf::ValueVector* ret, ConversionPath& path)
{
    if (v.isObject() && conversion::isAnyTypedArray(v.toObject())) {
        return typedArrayToValueVector(v.toObject(), ret);
    }
    uint32_t length = 0;
    // Unlike the maps, a null or undefined value fails here. enter is again the last test, so the
    // early return has nothing to undo.
    if (!v.isObject() || !v.toObject()->isArray() || !v.toObject()->getArrayLength(&length) ||
        !path.enter(v.toObject())) {
        ret->clear();
        return false;
    }
    se::Object* array = v.toObject();
    se::Value element;
    bool ok = true;
    for (uint32_t i = 0; i < length; ++i) {
        // An element that cannot be read is passed over, which makes the vector shorter than the
        // array and moves later elements down.
        if (!array->getArrayElement(i, &element)) {
            continue;
        }
        qf::Value converted;
        if (!toValue(element, &converted, path)) {
            ok = false;
            break;
        }
        ret->push_back(std::move(converted));
    }
    path.leave();
    if (!ok) {
        ret->clear();
    }
    return ok;
}

// ret is set on every path, to Null when a nested conversion fails. Null and undefined also give
// Null but return true, so the return value is what tells the two apart.
bool toValue(const se::Value& v, qf::Value* ret, ConversionPath& path)
{
    switch (v.getType()) {
    case se::Value::Type::Number:
        *ret = qf::Value(v.toNumber());
        return true;
    case se::Value::Type::Boolean:
        *ret = qf::Value(v.toBoolean());
        return true;
    case se::Value::Type::String:
        *ret = qf::Value(v.toString());
        return true;
    case se::Value::Type::Object:
        if (v.toObject()->isArray() || conversion::isAnyTypedArray(v.toObject())) {
            qf::ValueVector vector;
            if (!toValueVector(v, &vector, path)) {
                *ret = qf::Value::Null;
                return false;
            }
            *ret = qf::Value(std::move(vector));
        } else {
            qf::ValueMap map;
            if (!toValueMap(v, &map, path)) {
                *ret = qf::Value::Null;
                return false;
            }
            *ret = qf::Value(std::move(map));
        }
        return true;
    case se::Value::Type::Undefined:
    case se::Value::Type::Null:
        break;
    }
    *ret = qf::Value::Null;
    return true;
}

// Fills a new script container entry by entry; setEntry (container, entry) -> bool. The container
// stays rooted while nested values are made, since nothing else keeps it from the collector yet.
template <typename Container, typename SetEntry>
bool containerToSeval(se::Object* newContainer, const Container& entries, se::Value* ret, SetEntry setEntry)
{
    const se::HandleObject container(newContainer);
    if (container.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (const auto& entry : entries) {
        if (!setEntry(container.get(), entry)) {
            ret->setUndefined();
            return false;
        }
    }
    // ret has to take the container before the handle goes out of scope at the return.
    ret->setObject(container.get(), true);
    return true;
}

bool setPropertyFromValue(se::Object* obj, const std::string& key, const qf::Value& value)
{
    // An entry with an empty key is left out and counts as success, so it does not fail the rest
    // of the map.
    if (key.empty()) {
        return true;
    }
    se::Value converted;
    return qfvalue_to_seval(value, &converted) && obj->setProperty(key.c_str(), converted);
}

} // namespace

bool seval_to_qfvalue(const se::Value& v, qf::Value* ret)
{
    ConversionPath path;
    return toValue(v, ret, path);
}

bool seval_to_qfvaluemap(const se::Value& v, qf::ValueMap* ret)
{
    ConversionPath path;
    return toValueMap(v, ret, path);
}

bool seval_to_qfvaluevector(const se::Value& v, qf::ValueVector* ret)
{
    ConversionPath path;
    return toValueVector(v, ret, path);
}

bool seval_to_qfvaluemapintkey(const se::Value& v, qf::ValueMapIntKey* ret)
{
    ConversionPath path;
    return toValueMapIntKey(v, ret, path);
}

bool qfvalue_to_seval(const qf::Value& v, se::Value* ret)
{
    switch (v.getType()) {
    case qf::Value::Type::NONE:
        ret->setNull();
        return true;
    case qf::Value::Type::INTEGER:
        ret->setInt32(v.asInt());
        return true;
    case qf::Value::Type::UNSIGNED:
        // Kept apart from INTEGER so that values above INT_MAX, such as 3000000000, reach script
        // positive.
        ret->setUint32(v.asUnsignedInt());
        return true;
    case qf::Value::Type::FLOAT:
    case qf::Value::Type::DOUBLE:
        ret->setNumber(v.asDouble());
        return true;
    case qf::Value::Type::BOOLEAN:
        ret->setBoolean(v.asBool());
        return true;
    case qf::Value::Type::STRING:
        ret->setString(v.asString());
        return true;
    case qf::Value::Type::VECTOR:
        return qfvaluevector_to_seval(v.asValueVector(), ret);
    case qf::Value::Type::MAP:
        return qfvaluemap_to_seval(v.asValueMap(), ret);
    case qf::Value::Type::INT_KEY_MAP:
        return qfvaluemapintkey_to_seval(v.asIntKeyMap(), ret);
    // Bytes have no script form here, so they leave the switch for the message and false, which
    // also fails a container holding one.
    case qf::Value::Type::BYTE:
        break;
    }
    std::printf("Could not the way to convert qf::Value::Type (%d) type!", static_cast<int>(v.getType()));
    std::fflush(stdout);
    return false;
}

bool qfvaluevector_to_seval(const qf::ValueVector& v, se::Value* ret)
{
    // The entries come without a position, so the lambda counts them itself. index moves on only
    // after an element has been converted.
    uint32_t index = 0;
    return containerToSeval(se::Object::createArrayObject(v.size()), v, ret,
                            [&index](se::Object* array, const qf::Value& element) {
                                se::Value converted;
                                return qfvalue_to_seval(element, &converted) &&
                                       array->setArrayElement(index++, converted);
                            });
}

bool qfvaluemap_to_seval(const qf::ValueMap& v, se::Value* ret)
{
    return containerToSeval(se::Object::createPlainObject(), v, ret,
                            [](se::Object* obj, const qf::ValueMap::value_type& entry) {
                                return setPropertyFromValue(obj, entry.first, entry.second);
                            });
}

bool qfvaluemapintkey_to_seval(const qf::ValueMapIntKey& v, se::Value* ret)
{
    return containerToSeval(se::Object::createPlainObject(), v, ret,
                            [](se::Object* obj, const qf::ValueMapIntKey::value_type& entry) {
                                // Script property names are strings, so the key 7 is stored as
                                // "7".
                                return setPropertyFromValue(obj, std::to_string(entry.first), entry.second);
                            });
}
