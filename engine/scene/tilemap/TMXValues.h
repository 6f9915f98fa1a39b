#pragma once

#include "core/base/Value.h"

#include <string>

namespace qf {

// Map files may hold any number: conversions to integers truncate toward zero and saturate at the
// target's limits (NaN gives 0) instead of overflowing.
inline int truncateToInt(double number)
{
    return Value(number).asInt();
}

inline unsigned int truncateToUnsigned(double number)
{
    return Value(number).asUnsignedInt();
}

// A copy of the named property, or a null Value.
inline Value propertyOf(const ValueMap& properties, const std::string& name)
{
    const auto found = properties.find(name);
    return found == properties.end() ? Value() : found->second;
}

} // namespace qf
