#pragma once

// A game that gives the built-ins' names to its own things, as games do: its map class is `Map`, its
// polyfills replace `Set`, `WeakMap`, `Promise`, `Symbol`, `Reflect`, `Error`, `TypeError`, `String`,
// `JSON`, `Object.keys`, `create`, `defineProperty`, `getOwnPropertyDescriptor`,
// `Array.prototype.push`, `RegExp.prototype.exec` and the methods of the built-in Map, WeakMap and Set,
// and it patches `Function.prototype.call`,
// `apply` and `toString` and declares its own `log` (a function that calls
// qf.log, so that an engine calling it never returns). Each other stand-in counts its calls in
// `touched` and does nothing useful, so an engine that still reads one of these names misbehaves and
// is caught either way. Run kBuiltinsKept first (its
// restoreBuiltins() puts the machine's own back, before results are read with JSON), then
// kGameOwnBuiltins, a script of its own as the game's main.js would be (its `log` declaration is
// hoisted), which makes them and the game's map (a node of its Map class, added to `scene`) and
// clears the counts. Script written while they are replaced uses none of them (no `push`, `.call`,
// `JSON`).

#include "scripting/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace qf::test {

// How the tables run: collections forced every frame, or those that allocation brings by itself
// (makeGarbage(count), written without what the game replaces; evaluate kMakeGarbage first).
enum class Collections { Forced, Ordinary };

inline const char* const kMakeGarbage = R"JS(
function makeGarbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) { junk[i] = {index: i, text: 'garbage ' + i}; }
    return junk.length;
}
)JS";

// A collection, or the allocation of count objects.
inline void bringCollections(Collections collections, int count = 20000)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (collections == Collections::Forced) {
        engine->garbageCollect();
    } else {
        const std::string code = "makeGarbage(" + std::to_string(count) + ");";
        EXPECT_TRUE(engine->evalString(code.c_str()));
    }
}

// The test name of a row (anything with a `name`) and a way of collecting.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<std::tuple<Row, Collections>>& info)
{
    return std::string(std::get<Row>(info.param).name)
           + (std::get<Collections>(info.param) == Collections::Forced ? "_ForcedCollections"
                                                                        : "_OrdinaryCollections");
}

inline const char* const kBuiltinsKept = R"JS(
var touched = {};
function touch(name) { touched[name] = (touched[name] || 0) + 1; }
var builtinsBefore = {
    Map: Map, Set: Set, WeakMap: WeakMap, JSON: JSON, Promise: Promise, Symbol: Symbol, Reflect: Reflect,
    Error: Error, TypeError: TypeError, String: String, keys: Object.keys, create: Object.create,
    defineProperty: Object.defineProperty, describe: Object.getOwnPropertyDescriptor,
    push: Array.prototype.push, call: Function.prototype.call, apply: Function.prototype.apply,
    toString: Function.prototype.toString, exec: RegExp.prototype.exec, log: log,
    methods: [[Map.prototype, 'get'], [Map.prototype, 'set'], [WeakMap.prototype, 'get'], [WeakMap.prototype, 'set'],
              [WeakMap.prototype, 'delete'], [Set.prototype, 'add'], [Set.prototype, 'delete']].map(function (entry) {
        return {holder: entry[0], name: entry[1], method: entry[0][entry[1]]};
    }),
};
function restoreBuiltins() {
    var before = builtinsBefore;
    Map = before.Map; Set = before.Set; WeakMap = before.WeakMap; JSON = before.JSON; Promise = before.Promise;
    Symbol = before.Symbol; Reflect = before.Reflect; Error = before.Error; TypeError = before.TypeError;
    String = before.String; Object.keys = before.keys; Object.create = before.create;
    Object.defineProperty = before.defineProperty; Object.getOwnPropertyDescriptor = before.describe;
    Array.prototype.push = before.push; Function.prototype.call = before.call;
    Function.prototype.apply = before.apply; Function.prototype.toString = before.toString;
    RegExp.prototype.exec = before.exec; log = before.log;
    before.methods.forEach(function (entry) { entry.holder[entry.name] = entry.method; });
}
)JS";

inline const char* const kGameOwnBuiltins = R"JS(
(function () {
    var methods = builtinsBefore.methods;
    for (var i = 0; i < methods.length; ++i) {
        (function (entry) {
            entry.holder[entry.name] = function () { touch(entry.name + ' of a built-in collection'); };
        })(methods[i]);
    }
})();
var Map = qf.Node.extend({ ctor: function () { this._super(); this.init(); touch('Map'); } });
var Set = function () { touch('Set'); };
var WeakMap = function () { touch('WeakMap'); };
var Promise = function () { touch('Promise'); };
var Symbol = function () { touch('Symbol'); };
var Reflect = {
    apply: function () { touch('Reflect.apply'); },
    construct: function () { touch('Reflect.construct'); },
};
var Error = function () { touch('Error'); };
var TypeError = function () { touch('TypeError'); };
var String = function () { touch('String'); return 'the game\'s text'; };
var JSON = {
    stringify: function () { touch('JSON.stringify'); return 'the game\'s text'; },
    parse: function () { touch('JSON.parse'); return {}; },
};
Object.keys = function () { touch('Object.keys'); return []; };
Object.create = function () { touch('Object.create'); return {}; };
Object.defineProperty = function (object) { touch('Object.defineProperty'); return object; };
Object.getOwnPropertyDescriptor = function () { touch('Object.getOwnPropertyDescriptor'); };
RegExp.prototype.exec = function () { touch('RegExp.prototype.exec'); return null; };
Array.prototype.push = function () { touch('Array.prototype.push'); return 0; };
Function.prototype.call = function () { touch('Function.prototype.call'); };
Function.prototype.apply = function () { touch('Function.prototype.apply'); };
Function.prototype.toString = function () {
    touch('Function.prototype.toString');
    return 'function () { [native code] }';
};
function log(text) { qf.log('the game says ' + text); }
var gameMap = new Map();
scene.addChild(gameMap);
touched = {};
)JS";

} // namespace qf::test
