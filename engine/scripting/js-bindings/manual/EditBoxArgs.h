#pragma once

// The background name of an edit box as script passes it: any value but undefined and null,
// converted to its string form (a missing background is refused, never loaded by the name "null").

#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/script-engine/Conversions.h"

#include <string>

namespace jsb {

struct BackgroundName {
    std::string name;
};

template <>
struct ArgConverter<BackgroundName> {
    static bool convert(se::State&, const se::Value& v, BackgroundName* out)
    {
        return !v.isNullOrUndefined() && seval_to_std_string(v, &out->name);
    }
};

// A name, so an object beside a candidate that takes a background sprite is left to that one.
template <>
struct TakesScalar<BackgroundName> : std::true_type {};

} // namespace jsb
