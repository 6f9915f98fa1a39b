#pragma once

// The two shapes the conversions to script build: records (plain objects of named values) and
// arrays. What they make is held rooted by the result value (Conversions.h), and so is every
// object another conversion made for one of their values: a nested record or an element waits in
// native hands, out of the collector's sight, while its siblings and its container are made.
// Also the key list through which the conversions from script read an object as a map.
// Main thread only.

#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/Value.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace conversion {

struct RecordProperty {
    const char* name;
    se::Value value;
};

// A new plain object with the properties set in order, held rooted by ret; false, with ret
// undefined, when the machine makes no object.
bool recordToSeval(std::initializer_list<RecordProperty> properties, se::Value* ret);

// True for a typed array of any element type: the machine's own kinds, Float16Array and the BigInt
// arrays.
bool isAnyTypedArray(const se::Object* obj);

// Appends the enumerable property names of an object read as a map (a string-keyed table). False
// for a value that is not an object, for a typed array, whose elements are numbers rather than
// entries (listing them one by one would also take time by the million), and when listing throws.
bool mapKeysOf(const se::Value& v, std::vector<std::string>* keys);

// What convert (v, se::Value*) gives, to be one property of a record.
template <typename T, typename Convert>
se::Value converted(const T& v, Convert convert)
{
    se::Value out;
    convert(v, &out);
    return out;
}

// A new array of convert (element, se::Value*) -> bool for each element in order, held rooted by
// ret; false, with ret undefined, when an element does not convert or cannot be stored.
template <typename T, typename Convert>
bool arrayToSeval(const std::vector<T>& elements, Convert convert, se::Value* ret)
{
    const se::HandleObject array(se::Object::createArrayObject(elements.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    se::Value element;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!convert(elements[i], &element) || !array->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array.get(), true);
    return true;
}

} // namespace conversion
