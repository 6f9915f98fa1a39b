#pragma once

// A game that gives the built-ins' names to its own things, as games do: its map class is `Map`, its
// polyfills replace `Set`, `WeakMap`, `JSON`, `Object.keys` and `Array.prototype.push`, and it patches
// `Function.prototype.call`, `apply` and `toString` and declares its own `log` (a function that calls
// qf.log, so that an engine calling it never returns). Each other stand-in counts its calls in
// `touched` and does nothing useful, so an engine that still reads one of these names misbehaves and
// is caught either way. Run kBuiltinsKept first (its
// restoreBuiltins() puts the machine's own back, before results are read with JSON), then
// kGameOwnBuiltins, a script of its own as the game's main.js would be (its `log` declaration is
// hoisted), which makes them and the game's map (a node of its Map class, added to `scene`) and
// clears the counts. Script written while they are replaced uses none of them (no `push`, `.call`,
// `JSON`).

namespace qf::test {

// How the tables run: collections forced every frame, or those that allocation brings by itself
// (makeGarbage(count), written without what the game replaces).
enum class Collections { Forced, Ordinary };

inline const char* collectionsSuffix(Collections collections)
{
    return collections == Collections::Forced ? "_ForcedCollections" : "_OrdinaryCollections";
}

inline const char* const kMakeGarbage = R"JS(
function makeGarbage(count) {
    var junk = [];
    for (var i = 0; i < count; ++i) { junk[i] = {index: i, text: 'garbage ' + i}; }
    return junk.length;
}
)JS";

inline const char* const kBuiltinsKept = R"JS(
var touched = {};
function touch(name) { touched[name] = (touched[name] || 0) + 1; }
var builtinsBefore = {
    Map: Map, Set: Set, WeakMap: WeakMap, JSON: JSON, keys: Object.keys, push: Array.prototype.push,
    call: Function.prototype.call, apply: Function.prototype.apply, toString: Function.prototype.toString,
    log: log,
};
function restoreBuiltins() {
    var before = builtinsBefore;
    Map = before.Map; Set = before.Set; WeakMap = before.WeakMap; JSON = before.JSON;
    Object.keys = before.keys; Array.prototype.push = before.push;
    Function.prototype.call = before.call; Function.prototype.apply = before.apply;
    Function.prototype.toString = before.toString; log = before.log;
}
)JS";

inline const char* const kGameOwnBuiltins = R"JS(
var Map = qf.Node.extend({ ctor: function () { this._super(); this.init(); touch('Map'); } });
var Set = function () { touch('Set'); };
var WeakMap = function () { touch('WeakMap'); };
var JSON = {
    stringify: function () { touch('JSON.stringify'); return 'the game\'s text'; },
    parse: function () { touch('JSON.parse'); return {}; },
};
Object.keys = function () { touch('Object.keys'); return []; };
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
