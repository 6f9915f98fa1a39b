/*
 * Keeps ids and counted ties for script objects in tables that live in script closures, and calls
 * them from C++. The id and tie calls go through callTables, which gets the script functions from
 * tables(). That makes them on first use for the current machine and keeps them rooted until the
 * hook before clean-up drops them. When the tables cannot be had, the reason is left in s_failure
 * for failure() to return.
 */
#include "scripting/js-bindings/manual/ScheduleTables.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <string>

namespace jsb {
namespace schedules {

namespace {

// Made from the built-ins taken when the machine started (nothing a game names Map or WeakMap, or
// replaces on their prototypes, reaches them), and kept in the functions' closures. Weak maps run no
// trap of a proxy key; only the visible id property is set through the object's own code, last, and
// whatever that code throws is ignored.
const char* const kTablesSource = R"JS((function (builtins) {
    'use strict';
    var apply = builtins.apply, MapMade = builtins.Map;
    var weakGet = builtins.weakMapGet, weakSet = builtins.weakMapSet, weakDelete = builtins.weakMapDelete;
    var mapGet = builtins.mapGet, mapSet = builtins.mapSet, mapDelete = builtins.mapDelete;
    var mapSize = builtins.mapSize;
    var ids = [new builtins.WeakMap(), new builtins.WeakMap()];
    var names = ['__seScheTargetId', '__seScheFuncId'];
    var ties = new builtins.WeakMap();
    return [
        function idOf(object, kind) {
            var id = apply(weakGet, ids[kind], [object]);
            return id === undefined ? 0 : id;
        },
        function giveId(object, kind, id) {
            apply(weakSet, ids[kind], [object, id]);
            try { object[names[kind]] = id; } catch (e) { /* the object takes no property */ }
            return true;
        },
        function tie(owner, held) {
            var kept = apply(weakGet, ties, [owner]);
            if (!kept) { kept = new MapMade(); apply(weakSet, ties, [owner, kept]); }
            apply(mapSet, kept, [held, (apply(mapGet, kept, [held]) || 0) + 1]);
            return true;
        },
        function untie(owner, held) {
            var kept = apply(weakGet, ties, [owner]);
            var count = kept ? apply(mapGet, kept, [held]) : undefined;
            if (count > 1) { apply(mapSet, kept, [held, count - 1]); return true; }
            if (count !== undefined) { apply(mapDelete, kept, [held]); }
            if (kept && apply(mapSize, kept, []) === 0) { apply(weakDelete, ties, [owner]); }
            return true;
        },
    ];
}))JS";

// The order is that of the array the script returns, since tables() stores element N under N. A
// new function takes the same place in the script, here and in kFunctionNames, before
// FunctionCount.
enum Function { IdOfFunction, GiveIdFunction, TieFunction, UntieFunction, FunctionCount };

// What each function is, in failure lines.
const char* const kFunctionNames[FunctionCount] = {"schedules (idOf)", "schedules (giveId)", "schedules (tie)",
                                                   "schedules (untie)"};

constexpr const char* kNotRunning = "the script machine is not running";
constexpr const char* kNotMade = "the engine's tables of script schedules could not be made";

struct Tables {
    uint32_t machine = 0;
    se::Object* functions[FunctionCount] = {};
};

Tables s_tables;
std::string s_failure;

bool mayRunScript()
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    return engine->isValid() && !engine->isInCleanup() && !engine->isGarbageCollecting() && engine->_getContext();
}

// Lets go of the tables' functions while their machine still runs (before its clean-up).
void dropTables()
{
    // Emptied slots make a second call do nothing and tell tables() to build the set again.
    for (se::Object*& function : s_tables.functions) {
        if (function) {
            function->unroot();
            function->decRef();
            function = nullptr;
        }
    }
}

// The tables' functions for the running machine, made on first use and dropped before its clean-up.
se::Object* const* tables()
{
    if (!mayRunScript()) {
        s_failure = kNotRunning;
        return nullptr;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const uint32_t machine = engine->getVMId();
    if (s_tables.machine == machine && s_tables.functions[0]) {
        return s_tables.functions;
    }
    // The id is recorded before the tables are made, so a retry on the same machine after a
    // failure does not add the hook twice.
    if (s_tables.machine != machine) {
        s_tables.machine = machine;
        engine->addBeforeCleanupHook(dropTables);
    }
    dropTables();
    const auto fail = [] {
        qf::log("jsb: the tables of script schedules could not be made; nothing can be scheduled from script");
        s_failure = kNotMade;
        return nullptr;
    };
    se::Value made;
    se::Object* list = nullptr;
    // The order of the tests matters: list is set only once made is known to hold an object.
    if (!se::builtins::makeScript(kTablesSource, "script schedules", &made) || !made.isObject()
        || !(list = made.toObject())->isArray()) {
        return fail();
    }
    for (uint32_t index = 0; index < FunctionCount; ++index) {
        se::Value function;
        if (!list->getArrayElement(index, &function) || !function.isObject()) {
            return fail();
        }
        // The local value ends with each round, so the slot takes its own reference and roots the
        // function; dropTables undoes both.
        s_tables.functions[index] = function.toObject();
        s_tables.functions[index]->incRef();
        s_tables.functions[index]->root();
    }
    return s_tables.functions;
}

bool callTables(Function which, se::ValueArray args, se::Value* result)
{
    // A null here ends the call before an index is read, with the reason already in s_failure.
    se::Object* const* functions = tables();
    return functions && se::builtins::callScript(functions[which], args, kFunctionNames[which], result, &s_failure);
}

// The number picks the entry in the script's ids and names: Target gives 0 and '__seScheTargetId',
// Function gives 1 and '__seScheFuncId'.
se::Value kindValue(IdKind kind)
{
    return se::Value(kind == IdKind::Target ? 0 : 1);
}

} // namespace

bool prepareTables()
{
    return tables() != nullptr;
}

const std::string& failure()
{
    return s_failure;
}

// A null object, a failed call and an object without an id all answer 0, so an id of 0 could not
// be told from none.
uint32_t idOf(se::Object* object, IdKind kind)
{
    se::Value id;
    if (!object || !callTables(IdOfFunction, {se::Value(object), kindValue(kind)}, &id) || !id.isNumber()) {
        return 0;
    }
    return id.toUint32();
}

// Giving 7 as a Function id stores 7 in ids[1] first and then tries the visible property. A
// refused property still gives true, and idOf reads the table, so script that changes the property
// does not change the id.
bool giveId(se::Object* object, IdKind kind, uint32_t id)
{
    se::Value given;
    return object && callTables(GiveIdFunction, {se::Value(object), kindValue(kind), se::Value(id)}, &given)
           && given.isBoolean() && given.toBoolean();
}

// Tying the same pair twice stores a count of 2; the first untie leaves 1 and the second deletes
// the entry. The owner's map holds the held object strongly, while the weak map around it lets
// that map go with the owner.
bool tie(se::Object* owner, se::Object* held)
{
    se::Value tied;
    return owner && held && callTables(TieFunction, {se::Value(owner), se::Value(held)}, &tied) && tied.isBoolean()
           && tied.toBoolean();
}

// Untying a pair that has no tie changes nothing. No result is asked for, so the caller is not
// told of a failure.
void untie(se::Object* owner, se::Object* held)
{
    if (owner && held) {
        callTables(UntieFunction, {se::Value(owner), se::Value(held)}, nullptr);
    }
}

} // namespace schedules
} // namespace jsb
