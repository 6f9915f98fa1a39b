/*
 * Holds script objects alive for as long as another one lives, by notes kept inside the script
 * machine. The notes are a WeakMap from an owner to a Map of what it holds, so an entry does not
 * keep its owner alive and goes with it. make() evaluates the source and keeps its two functions;
 * tie() and untie() call them through callBook() and return false while there are none; drop()
 * lets them go.
 */
#include "scripting/script-engine/TieBook.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ValueArray.h"

namespace se::tiebook {

namespace {

// Built-ins are taken once, before any game script runs: nothing a game replaces later (WeakMap,
// Map, their prototypes, Reflect) reaches the book. The reasons of a pair are the bits of a number.
const char* const kBookSource = R"JS((function () {
    'use strict';
    var apply = Reflect.apply, MapMade = Map;
    var weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set, weakDelete = WeakMap.prototype.delete;
    var mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
    var mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
    var book = new WeakMap();
    return [
        function tie(owner, held, reason) {
            var kept = apply(weakGet, book, [owner]);
            if (!kept) { kept = new MapMade(); apply(weakSet, book, [owner, kept]); }
            apply(mapSet, kept, [held, (apply(mapGet, kept, [held]) | 0) | reason]);
            return true;
        },
        function untie(owner, held, reason) {
            var kept = apply(weakGet, book, [owner]);
            var reasons = kept ? apply(mapGet, kept, [held]) & ~reason : 0;
            if (reasons) { apply(mapSet, kept, [held, reasons]); return true; }
            if (kept) { apply(mapDelete, kept, [held]); }
            if (kept && apply(mapSize, kept, []) === 0) { apply(weakDelete, book, [owner]); }
            return true;
        },
    ];
})())JS";

// The order is that of the functions in the list the source returns, as make() fills s_functions
// by index.
enum Function { TieFunction, UntieFunction, FunctionCount };

Object* s_functions[FunctionCount] = {};
Watcher s_watcher = nullptr;

bool mayRunScript()
{
    const ScriptEngine* engine = ScriptEngine::getInstance();
    return engine->isValid() && !engine->isInCleanup() && !engine->isGarbageCollecting();
}

bool isCollected(const Object* wrapper)
{
    return !wrapper->isAlive() || wrapper->_isCondemned();
}

// Untying a pair that was never tied succeeds as well and reaches the watcher.
bool callBook(Function which, Object* owner, Object* held, TieReason reason)
{
    Object* function = s_functions[which];
    if (!function || !owner || !held || owner == held || !mayRunScript()) {
        return false;
    }
    // Both stay rooted until the call is over, and are looked at once rooted: a wrapper looked up
    // earlier may have lost its script object to any collection since, and script is never handed
    // one.
    ValueArray args;
    args.reserve(3);
    args.emplace_back(owner, true);
    args.emplace_back(held, true);
    // Reasons of value 1 and 3 give 2 and 8, kept together as 10; untying the first leaves 8, so
    // the pair stays until its last reason goes.
    args.emplace_back(static_cast<uint32_t>(1u << static_cast<unsigned>(reason)));
    if (isCollected(owner) || isCollected(held) || !function->call(args, nullptr)) {
        return false;
    }
    if (s_watcher) {
        s_watcher(owner, held, reason, which == TieFunction);
    }
    return true;
}

} // namespace

bool make()
{
    const auto fail = [] {
        drop();
        qf::log("ScriptEngine: the book of the engine's ties could not be made; script objects the engine keeps "
                "may be collected");
        return false;
    };
    // Making the book again starts from an empty one, as the old functions, and the ties behind
    // them, are let go first.
    drop();
    Value made;
    Object* list = nullptr;
    if (!ScriptEngine::getInstance()->evalString(kBookSource, -1, &made, "engine ties") || !made.isObject()
        || !(list = made.toObject())->isArray()) {
        return fail();
    }
    for (uint32_t index = 0; index < FunctionCount; ++index) {
        Value function;
        if (!list->getArrayElement(index, &function) || !function.isObject()) {
            return fail();
        }
        s_functions[index] = function.toObject();
        // The reference keeps the wrapper past the local value; the root keeps the script function
        // from being collected.
        s_functions[index]->incRef();
        s_functions[index]->root();
    }
    return true;
}

void drop()
{
    // Each slot is cleared, so a second drop() does nothing, and make() can call it when only some
    // of the functions were taken.
    for (Object*& function : s_functions) {
        if (function) {
            function->unroot();
            function->decRef();
            function = nullptr;
        }
    }
}

void setWatcher(Watcher watcher)
{
    s_watcher = watcher;
}

bool tie(Object* owner, Object* held, TieReason reason)
{
    return callBook(TieFunction, owner, held, reason);
}

bool untie(Object* owner, Object* held, TieReason reason)
{
    return callBook(UntieFunction, owner, held, reason);
}

} // namespace se::tiebook
