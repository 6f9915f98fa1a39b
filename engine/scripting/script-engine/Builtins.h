#pragma once

// The built-ins the engine's own code uses, taken once when the script machine starts, before any
// game script runs. A game may give their names to its own things (a map class called `Map`, a
// polyfill, a replaced `Object.keys` or `Function.prototype.call`): the engine never reads them again
// by name, neither from native code nor from the script functions it makes for itself, which are
// handed the built-ins as they were (makeScript) and keep them in their closures, at no cost per
// call. What those functions throw is the engine's failure, logged as such (callScript), never the
// game's error.
//
// Main thread only, while the machine runs.

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace se {

class Object;
class Value;
class ValueArray;

namespace builtins {

// The built-ins native code reads.
enum class Builtin {
    Function,
    TypeError,
    ObjectDefineProperty,
    FunctionToString,
    WeakMap,
    WeakMapSet,
    SymbolToStringTag,
    Count,
};

// Takes the built-ins from the machine's global object as it is now; false, logged, when one is
// missing. Call once the context exists, before anything else runs in it.
bool take(JSContextRef cx);
// Lets go of them, before the context goes.
void release();
// The built-in, or null when none was taken.
JSValueRef get(Builtin which);
// get, as an object (null when it is not one).
JSObjectRef getObject(Builtin which);

// The engine's own script: source is a function expression of one parameter, the record of the
// built-ins (record.apply is Reflect.apply; record.Map, record.mapGet … Map and its methods; the
// names are those of Builtins.cpp's record), called with that record. *made is its result. False,
// logged naming what, when it does not compile, throws or the built-ins were not taken.
bool makeScript(const char* source, const char* what, Value* made);
// Calls one of the engine's own script functions (function(args) with no `this`). A throw is the
// engine's failure, never the game's error (its handler never hears of it): logged naming what, or,
// when failure is given, described there for the caller's own line. False without calling (and that
// said in failure) while the game is being stopped.
bool callScript(Object* function, const ValueArray& args, const char* what, Value* result,
                std::string* failure = nullptr);

} // namespace builtins
} // namespace se
