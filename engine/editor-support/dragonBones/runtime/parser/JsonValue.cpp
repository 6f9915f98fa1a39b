/*
 * Reads single JSON values leniently and checks the shape of containers strictly. Scalars go
 * through find and then a conversion that yields a fallback or a plain default instead of failing;
 * the required and optional container readers call fail, which throws ParseError up to the
 * parser's entry point. Values that had to be replaced are reported through note into a list kept
 * per thread, which takeNotes hands over and empties.
 */
#include "dragonBones/runtime/parser/JsonValue.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dragonBones {
namespace json {

void fail(const std::string& message)
{
    throw ParseError{message};
}

namespace {

// A hostile file may hold a million bad values: the first few are told, then how many more.
constexpr std::size_t kToldNotes = 16;

struct Notes {
    std::vector<std::string> told;
    std::size_t untold = 0;
};

Notes& notes()
{
    static thread_local Notes list;
    return list;
}

} // namespace

void note(const std::string& message)
{
    Notes& list = notes();
    if (list.told.size() < kToldNotes) {
        // With 20 notes, 16 are kept as text and takeNotes adds the line "and 4 more such values".
        list.told.push_back(message);
    } else {
        ++list.untold;
    }
}

std::vector<std::string> takeNotes()
{
    Notes taken;
    // Swapping with an empty list both takes the notes and resets the thread's list, the untold
    // count included.
    std::swap(taken, notes());
    if (taken.untold > 0) {
        taken.told.push_back("and " + std::to_string(taken.untold) + " more such values");
    }
    return taken.told;
}

const Value* find(const Value& object, const char* key)
{
    // FindMember may be called on objects only, so any other value counts as having no such key.
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto member = object.FindMember(key);
    return member != object.MemberEnd() ? &member->value : nullptr;
}

namespace {
bool isNoValue(const Value& value)
{
    // The length is passed on so that a string with an embedded zero is compared whole.
    return value.IsNull() || (value.IsString() && std::string(value.GetString(), value.GetStringLength()) == "NaN");
}

// The whole text between the surrounding spaces must be a number: " 12 " gives 12, while "12px"
// and an empty string give 0. It may still return infinity, as for "1e999", which toNumber then
// replaces.
double parseNumericString(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    if (begin == end) {
        return 0.0;
    }
    const std::string trimmed = text.substr(begin, end - begin);
    char* stop = nullptr;
    const double result = std::strtod(trimmed.c_str(), &stop);
    return stop == trimmed.c_str() + trimmed.size() ? result : 0.0;
}
} // namespace

double toNumber(const Value& value)
{
    double result = 0.0;
    if (value.IsNumber()) {
        result = value.GetDouble();
    } else if (value.IsBool()) {
        result = value.GetBool() ? 1.0 : 0.0;
    } else if (value.IsString()) {
        result = parseNumericString(std::string(value.GetString(), value.GetStringLength()));
    }
    // Infinities and NaN never enter the runtime.
    if (!std::isfinite(result)) {
        const std::string written = toString(value);
        // The value is cut to 24 characters so that a very long string cannot fill the log.
        note("the number " + written.substr(0, 24) + (written.size() > 24 ? "..." : "") + " is not finite; 0 is used");
        return 0.0;
    }
    return result;
}

double number(const Value& object, const char* key, double fallback)
{
    const Value* value = find(object, key);
    if (value == nullptr || isNoValue(*value)) {
        return fallback;
    }
    return toNumber(*value);
}

int integer(const Value& object, const char* key, int fallback)
{
    const double value = number(object, key, fallback);
    // Clamped before the cast, since casting a double outside the range of int is undefined. 3e9
    // gives INT_MAX, and -2.7 is truncated to -2.
    if (value >= double(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= double(INT_MIN)) {
        return INT_MIN;
    }
    return int(value);
}

// The fallback serves an absent key only: null and "NaN" give false here, whereas number() falls
// back for them. A string is true unless it is one of those listed, so "no" is true; an array or
// object is true as well.
bool boolean(const Value& object, const char* key, bool fallback)
{
    const Value* value = find(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (value->IsBool()) {
        return value->GetBool();
    }
    if (value->IsNumber()) {
        return value->GetDouble() != 0.0;
    }
    if (value->IsString()) {
        const std::string text(value->GetString(), value->GetStringLength());
        return !(text == "0" || text == "NaN" || text.empty() || text == "false" || text == "null" ||
                 text == "undefined");
    }
    return !value->IsNull();
}

std::string toString(const Value& value)
{
    if (value.IsString()) {
        return std::string(value.GetString(), value.GetStringLength());
    }
    if (value.IsBool()) {
        return value.GetBool() ? "true" : "false";
    }
    if (value.IsNull()) {
        return "null";
    }
    if (value.IsNumber()) {
        const double number = value.GetDouble();
        char text[64];
        // Whole numbers print without a fraction or exponent, so 3.0 becomes "3" and can match a
        // name written as "3". Below 1e15 that is at most 15 digits and a sign. Other numbers get
        // 15 significant digits, so a version written as the number 4.5 becomes "4.5".
        if (number == std::floor(number) && std::fabs(number) < 1e15) {
            std::snprintf(text, sizeof text, "%.0f", number);
        } else {
            std::snprintf(text, sizeof text, "%.15g", number);
        }
        return text;
    }
    return value.IsArray() ? "" : "[object Object]";
}

std::string string(const Value& object, const char* key, const std::string& fallback)
{
    const Value* value = find(object, key);
    return value != nullptr ? toString(*value) : fallback;
}

std::string requiredString(const Value& object, const char* key, const std::string& what)
{
    const Value* value = find(object, key);
    // Numbers and booleans are accepted and turned into text. An empty string passes too, so
    // callers that need a non-empty name must check it themselves.
    if (value == nullptr || value->IsNull() || value->IsObject() || value->IsArray()) {
        fail(what + " has no \"" + key + "\"");
    }
    return toString(*value);
}

const Value* optionalArray(const Value& object, const char* key, const std::string& what)
{
    const Value* value = find(object, key);
    if (value == nullptr || value->IsNull()) {
        return nullptr;
    }
    if (!value->IsArray()) {
        fail(what + ": \"" + key + "\" is not an array");
    }
    return value;
}

const Value* optionalObject(const Value& object, const char* key, const std::string& what)
{
    const Value* value = find(object, key);
    if (value == nullptr || value->IsNull()) {
        return nullptr;
    }
    if (!value->IsObject()) {
        fail(what + ": \"" + key + "\" is not an object");
    }
    return value;
}

const Value& requiredArray(const Value& object, const char* key, const std::string& what)
{
    const Value* value = optionalArray(object, key, what);
    if (value == nullptr) {
        fail(what + " has no \"" + key + "\" array");
    }
    return *value;
}

const Value& objectAt(const Value& array, rapidjson::SizeType index, const std::string& what)
{
    // The index must be below array.Size(); callers keep to that through their loop bounds.
    const Value& value = array[index];
    if (!value.IsObject()) {
        fail(what + " entry " + std::to_string(index) + " is not an object");
    }
    return value;
}

} // namespace json
} // namespace dragonBones
