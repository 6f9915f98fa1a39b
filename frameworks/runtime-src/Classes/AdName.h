#pragma once

// The names script gives the ad plug-ins (ad names, locations, units, zones, and the keys and values
// of play parameters) must be exactly a name of the kit's configuration: text script cannot give
// whole is refused with the binding's argument error rather than passed on changed (a lone
// surrogate, which the general string conversion reads as U+FFFD, or a symbol, which has no text).
// Main thread only.

#include "scripting/js-bindings/frame/BindingArgs.h"

#include <map>
#include <string>

namespace sdkbox {

// A name argument of a generated plug-in function (description type `sdkbox::AdName`).
struct AdName {
    std::string text;
    operator const std::string&() const { return text; }
};

// The name's text; false (text empty) when the value has no text or held a lone surrogate.
bool readAdName(const se::Value& value, std::string* text);
// Play parameters from an object, null or undefined (none); false (parameters empty) for any other
// value and when a key or value is not whole.
bool readAdParameters(const se::Value& value, std::map<std::string, std::string>* parameters);

} // namespace sdkbox

namespace jsb {

template <>
struct ArgConverter<sdkbox::AdName> {
    static bool convert(se::State&, const se::Value& v, sdkbox::AdName* out)
    {
        return sdkbox::readAdName(v, &out->text);
    }
};

} // namespace jsb
