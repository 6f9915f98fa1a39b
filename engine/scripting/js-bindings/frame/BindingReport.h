#pragma once

// Every message a binding prints when a call from script fails, in one place. Each report names
// the binding and the file and line of the check; each returns false, so that a body can end with
// `return reportX(site, ...)`. Texts on standard output, flushed. Main thread only.

#include "scripting/script-engine/NativeCall.h"

#include <cstddef>
#include <string>

namespace jsb {

// A binding as its messages name it: the binding's name, its source file and the line of the check.
using Site = se::internal::CallSite;

// The "jsb: ERROR: File %s: Line: %d, Function: %s" line, then "<name> : <what>".
bool reportBindingError(const Site& site, const char* what);
// The "jsb: ERROR" line, then what failed as it is (a hand-written binding's own wording).
bool reportConversionFailure(const Site& site, const char* what);
// `this` carries no native object of the binding's class.
bool reportInvalidNative(const Site& site);
// An argument, or the result, did not convert.
bool reportArgumentError(const Site& site);
// An argument did not convert, for the reason words give (RefusalWords): "<name> : argument <position>
// <words>", the position from 1.
bool reportRefusedArgument(const Site& site, size_t position, const std::string& words);
// A property setter's value did not convert.
bool reportNewValueError(const Site& site);
// "[ERROR] (file, line): wrong number of arguments: %d, was expecting %d".
bool reportWrongCount(const Site& site, size_t given, size_t expected);
// "[ERROR] (file, line): wrong number of arguments: %d, expected: %s" (">=1" and the like).
bool reportWrongCountExpecting(const Site& site, size_t given, const char* expected);
// Where the overload candidate that came furthest stopped (for a count some candidate takes): the
// argument, from 1, and what it should have been; for a record, the key that was missing (or not a
// number). Position 0: no candidate takes the count given.
struct ArgumentMismatch {
    size_t position = 0;
    // "a colour {r, g, b, a}" and the like; null where the frame has no words for the type.
    const char* expected = nullptr;
    const char* key = nullptr;
    bool keyPresent = false;
    const char* keyExpected = "a number"; // what a present key should have held
};

// No overload candidate applied: "[ERROR] (file, line): wrong number of arguments: %d"; then, when a
// candidate takes that count, a second "[ERROR]" line naming the argument that did not convert
// (and the record key it lacks).
bool reportNoOverload(const Site& site, size_t given, const ArgumentMismatch& mismatch = ArgumentMismatch());

} // namespace jsb
