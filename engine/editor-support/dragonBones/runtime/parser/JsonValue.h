#pragma once

// Reading loosely typed JSON values the way DragonBones files are written: numbers as strings,
// booleans as 0/1, "NaN" and null for "no value". Internal to the parser.
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace dragonBones {
namespace json {

using Value = rapidjson::Value;
using rapidjson::SizeType;

// Thrown inside the parser only; caught at its entry points.
struct ParseError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message);

// What the reading of this thread took in a sane form instead of as written (a frame rate of 0, a
// negative duration, a number that is no finite double): the parser's entry point logs each after
// the read, so that no such value loads without a line. takeNotes empties the list.
void note(const std::string& message);
std::vector<std::string> takeNotes();

const Value* find(const Value& object, const char* key);
// Absent, null or "NaN" → fallback; otherwise the value as a number (not a number → 0).
double number(const Value& object, const char* key, double fallback);
// The same, truncated and clamped into int.
int integer(const Value& object, const char* key, int fallback);
bool boolean(const Value& object, const char* key, bool fallback);
std::string string(const Value& object, const char* key, const std::string& fallback = "");
std::string toString(const Value& value);
double toNumber(const Value& value);
// A required string key.
std::string requiredString(const Value& object, const char* key, const std::string& what);
// An optional array or object: absent or null → null; any other type fails.
const Value* optionalArray(const Value& object, const char* key, const std::string& what);
const Value* optionalObject(const Value& object, const char* key, const std::string& what);
const Value& requiredArray(const Value& object, const char* key, const std::string& what);
// Every element of an array as an object (fails otherwise).
const Value& objectAt(const Value& array, rapidjson::SizeType index, const std::string& what);

} // namespace json
} // namespace dragonBones
