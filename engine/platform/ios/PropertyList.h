#pragma once

#include "core/base/Value.h"

#include <cstddef>
#include <string>

// Property lists (XML and binary "bplist00") read into and written from qf::Value trees.
// Stateless; safe from any thread.
namespace qf::PropertyList {

// Reads an XML or binary property list. Kinds: string → STRING, true/false → BOOLEAN, integer →
// INTEGER (its low 32 bits), 4-byte binary real → FLOAT, other reals → DOUBLE, dict → MAP,
// array → VECTOR, anything else (date, data, uid, set, null) → NONE. On malformed input logs
// one line and returns false with *root NONE.
bool parse(const unsigned char* bytes, size_t size, Value* root);

// Writes a MAP or VECTOR root as an XML property list, atomically: a temporary file in the same
// folder is written, synced and renamed over path. False (nothing replaced) when a value has no
// property-list form (NONE, INT_KEY_MAP, a string holding NUL), nesting is too deep or any file
// step fails. Silent: the caller decides what a failed write means.
bool writeToFile(const Value& root, const std::string& path);

} // namespace qf::PropertyList
