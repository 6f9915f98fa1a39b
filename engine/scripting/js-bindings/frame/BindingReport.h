#pragma once

// Every message a binding prints when a call from script fails, in one place. Each report names
// the binding and the file and line of the check; each returns false, so that a body can end with
// `return reportX(site, ...)`. Texts on standard output, flushed. Main thread only.

#include "scripting/script-engine/NativeCall.h"

#include <cstddef>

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
// A property setter's value did not convert.
bool reportNewValueError(const Site& site);
// "[ERROR] (file, line): wrong number of arguments: %d, was expecting %d".
bool reportWrongCount(const Site& site, size_t given, size_t expected);
// "[ERROR] (file, line): wrong number of arguments: %d, expected: %s" (">=1" and the like).
bool reportWrongCountExpecting(const Site& site, size_t given, const char* expected);
// No overload candidate applied: "[ERROR] (file, line): wrong number of arguments: %d".
bool reportNoOverload(const Site& site, size_t given);

} // namespace jsb
