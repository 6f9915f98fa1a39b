// The language level a game's scripts get, as the README states it: what the global object has and
// lacks, that scripts are not modules, that import() always fails (and says so when uncaught), and
// what a strict script's `var log` does.

#include "bindings/BindingsFixture.h"
#include "support/ClassFieldLeaks.h"

#include <chrono>
#include <string>
#include <thread>

namespace qf::test {
namespace {

using LanguageLevelTest = BindingsTest;

TEST_F(LanguageLevelTest, TheGlobalsAGameHasAndLacks)
{
    const struct {
        const char* name;
        const char* type;
    } globals[] = {
        {"Promise", "function"},     {"Proxy", "function"},        {"Reflect", "object"},
        {"WeakRef", "function"},     {"FinalizationRegistry", "function"}, {"BigInt", "function"},
        {"Intl", "object"},          {"WebAssembly", "object"},    {"globalThis", "object"},
        {"window", "object"},        {"console", "object"},        {"performance", "object"},
        {"XMLHttpRequest", "function"}, {"WebSocket", "function"}, {"SocketIO", "function"},
        {"log", "function"},         {"require", "function"},      {"close", "function"},
        {"setTimeout", "undefined"}, {"setInterval", "undefined"}, {"clearTimeout", "undefined"},
        {"queueMicrotask", "undefined"}, {"requestAnimationFrame", "undefined"}, {"fetch", "undefined"},
        {"structuredClone", "undefined"}, {"atob", "undefined"},   {"btoa", "undefined"},
        {"TextEncoder", "undefined"}, {"TextDecoder", "undefined"}, {"URL", "undefined"},
        {"AbortController", "undefined"}, {"document", "undefined"}, {"navigator", "undefined"},
        {"localStorage", "undefined"}, {"crypto", "undefined"},    {"Worker", "undefined"},
        {"SharedArrayBuffer", "undefined"},
    };
    for (const auto& global : globals) {
        // typeof on a missing property gives "undefined" and does not throw. json returns a string
        // with its quotes, so the expected type is wrapped in quotes too.
        EXPECT_EQ(json(std::string("typeof globalThis['") + global.name + "']"), std::string("\"") + global.type + "\"")
            << global.name;
    }
}

// Today's syntax runs; a module's does not: a script is no module.
TEST_F(LanguageLevelTest, TodaysSyntaxRunsAndModuleSyntaxIsAnError)
{
    std::string made;
    {
        // Lives to the closing brace, so what it ignores is limited to this one evaluation; made
        // is declared outside to outlast it.
        const ClassFieldLeaksIgnored classFields;
        made = json("(function () {"
                    "  class Counter { #count = 0; static #made = 0; static { Counter.kind = 'c'; }"
                    "    add() { Counter.#made++; return ++this.#count; } }"
                    "  var c = new Counter(); c.add();"
                    "  var o = {a: {b: null}};"
                    "  function* numbers() { yield 1; yield 2; }"
                    "  return [c.add(), Counter.kind, o?.a?.b ?? 'none', String(2n ** 64n), [...numbers()].at(-1),"
                    "          [3, 1, 2].toSorted().join(''), Object.hasOwn(o, 'a')];"
                    "})()");
    }
    EXPECT_EQ(made, "[2,\"c\",\"none\",\"18446744073709551616\",2,\"123\",true]");
    for (const char* moduleOnly : {"import x from 'res/x.js';", "export var y = 1;", "await 0;", "import.meta;"}) {
        const std::string text = output([&] {
            // The module syntax stops the parser, so nothing of the script runs and evalString
            // answers false.
            EXPECT_FALSE(se::ScriptEngine::getInstance()->evalString(moduleOnly, -1, nullptr, "module.js"));
        });
        EXPECT_TRUE(contains(text, "ERROR: SyntaxError")) << moduleOnly << "\n" << text;
    }
}

TEST_F(LanguageLevelTest, ImportAlwaysFailsAndSaysSoWhenUncaught)
{
    // Unlike the import statement, import() is legal in a script. It answers a rejected promise,
    // which is printed here because nothing handles it.
    const std::string uncaught = printed("import('res/level.js');");
    EXPECT_TRUE(contains(uncaught, "ERROR: Uncaught (in promise) Error: Could not import the module 'res/level.js'."))
        << uncaught;
    // The handler is attached in the same script, so nothing is printed. It runs after the
    // script's own code, so the message is read in a second evaluation.
    EXPECT_EQ(printed("var failure = ''; import('./x.js').catch(function (e) { failure = e.message; });"), "");
    EXPECT_EQ(json("failure"), "\"Could not import the module './x.js'.\"");
}

// Time goes through the scheduler, and awaits over it.
TEST_F(LanguageLevelTest, AnAwaitOverAScheduledTimeout)
{
    // An async function runs up to its first await at once, so 'start' is there before a frame has
    // run; 'waited' needs the scheduler to call done.
    eval("var scene = new qf.Scene(); scene.init(); qf.Director.getInstance().runWithScene(scene);"
         "var node = new qf.Node(); scene.addChild(node); var steps = [];"
         "function wait(seconds) { return new Promise(function (done) { node.scheduleOnce(done, seconds); }); }"
         "(async function () { steps.push('start'); await wait(0.05); steps.push('waited'); })();");
    EXPECT_EQ(json("steps"), "[\"start\"]");
    // Ends as soon as the second step is there. With 500 rounds of at least 5 ms, the wait of 0.05
    // s has 2.5 s to pass, and a timeout that never comes fails the check below instead of
    // hanging.
    for (int frame = 0; frame < 500 && json("steps.length") != "2"; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runFrames(1);
    }
    EXPECT_EQ(json("steps"), "[\"start\",\"waited\"]");
}

// The engine's log is read-only: a sloppy script's `var log = []` is ignored, a strict one's throws
// and stops that script there.
TEST_F(LanguageLevelTest, AStrictScriptsVarLogThrows)
{
    std::string text = output([] {
        EXPECT_FALSE(se::ScriptEngine::getInstance()->evalString("'use strict';\nvar log = [];\nvar after = 1;", -1,
                                                                 nullptr, "main.js"));
    });
    EXPECT_TRUE(contains(text, "ERROR: TypeError: Attempted to assign to readonly property., location: main.js:2:"))
        << text;
    // var after is hoisted, but its assignment lies past the error, so its type is still
    // "undefined".
    EXPECT_EQ(json("[typeof log, typeof after]"), "[\"function\",\"undefined\"]");
    // Strictness belongs to one script, so this one is sloppy again and runs on to its second
    // statement.
    text = output([] { EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString("var log = []; var after = 2;")); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(json("[typeof log, after]"), "[\"function\",2]");
}

} // namespace
} // namespace qf::test
