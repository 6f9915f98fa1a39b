/*
 * Turns a failed binding call into text by two routes. Conversion and native-object failures go
 * through qf::log, most of them by way of reportBindingError, which puts the binding's name before
 * the reason. Wrong counts and unmatched overloads are printed straight to standard output and
 * flushed there.
 */
#include "scripting/js-bindings/frame/BindingReport.h"

#include "core/base/Log.h"

#include <cstdio>

namespace jsb {

bool reportBindingError(const Site& site, const char* what)
{
    qf::log("jsb: ERROR: File %s: Line: %d, Function: %s", site.file, site.line, site.name);
    qf::log("%s : %s", site.name, what);
    return false;
}

// The second line does not repeat the binding's name, unlike reportBindingError's, so what has to
// make sense alone.
bool reportConversionFailure(const Site& site, const char* what)
{
    qf::log("jsb: ERROR: File %s: Line: %d, Function: %s", site.file, site.line, site.name);
    qf::log("%s", what);
    return false;
}

bool reportInvalidNative(const Site& site)
{
    return reportBindingError(site, "Invalid Native Object");
}

bool reportArgumentError(const Site& site)
{
    return reportBindingError(site, "Error processing arguments");
}

bool reportRefusedArgument(const Site& site, size_t position, const std::string& words)
{
    // Position 2 with the words "is too long" gives "argument 2 is too long", after the binding's
    // name.
    const std::string what = "argument " + std::to_string(position) + " " + words;
    return reportBindingError(site, what.c_str());
}

bool reportNewValueError(const Site& site)
{
    return reportBindingError(site, "Error processing new value");
}

bool reportWrongCount(const Site& site, size_t given, size_t expected)
{
    // The casts matter: %d reads an int from the variadic arguments, and size_t may be wider.
    std::printf("[ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n", site.file, site.line,
                static_cast<int>(given), static_cast<int>(expected));
    std::fflush(stdout);
    return false;
}

bool reportWrongCountExpecting(const Site& site, size_t given, const char* expected)
{
    std::printf("[ERROR] (%s, %d): wrong number of arguments: %d, expected: %s\n", site.file, site.line,
                static_cast<int>(given), expected);
    std::fflush(stdout);
    return false;
}

bool reportNoOverload(const Site& site, size_t given, const ArgumentMismatch& mismatch)
{
    std::printf("[ERROR] (%s, %d): wrong number of arguments: %d\n", site.file, site.line, static_cast<int>(given));
    const int position = static_cast<int>(mismatch.position);
    // With position 2, expected "a size" and key "width", an absent key prints: argument 2 is not
    // a size: "width" is missing. A present one ends: "width" is not a number. Position 0 skips
    // all three branches, leaving only the count line.
    if (position > 0 && mismatch.expected && mismatch.key) {
        std::printf("[ERROR] (%s, %d): argument %d is not %s: \"%s\" %s%s\n", site.file, site.line, position,
                    mismatch.expected, mismatch.key, mismatch.keyPresent ? "is not " : "is missing",
                    mismatch.keyPresent ? mismatch.keyExpected : "");
    } else if (position > 0 && mismatch.expected) {
        std::printf("[ERROR] (%s, %d): argument %d is not %s\n", site.file, site.line, position, mismatch.expected);
    } else if (position > 0) {
        std::printf("[ERROR] (%s, %d): argument %d does not convert\n", site.file, site.line, position);
    }
    std::fflush(stdout);
    return false;
}

} // namespace jsb
