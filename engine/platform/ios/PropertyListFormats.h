#pragma once

#include "core/base/Value.h"

#include <cstddef>
#include <string>

// Shared by the property-list readers and writer.
namespace qf::PropertyList {

// Deepest container nesting read or written. Deep enough for any real list, and well inside
// tinyxml2's own element depth limit, so what we write we can read back.
constexpr int kMaxNestingDepth = 64;

// Readers behind parse(); each logs its own error line and leaves *root unspecified on failure.
bool parseXml(const unsigned char* bytes, size_t size, Value* root);
bool parseBinary(const unsigned char* bytes, size_t size, Value* root);

// The XML text writeToFile stores; false when the value has no property-list form.
bool toXml(const Value& root, std::string* out);

} // namespace qf::PropertyList
