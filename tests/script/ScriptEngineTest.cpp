/*
 * Drives the script engine as a whole: evaluating text, reporting exceptions, formatting console
 * output, and starting, stopping and restarting the machine. Tests on the fixture begin with an
 * initialised engine, while the ScriptEngineLife tests call init, start and cleanup themselves and
 * leave the final destruction to EngineGuard. An uncaught exception can surface in three places,
 * namely standard output, the native exception callback and the script function __errorHandler,
 * and the report tests watch these together with the false returned by the evaluation. Callbacks
 * that cannot capture write into static variables, which each such test resets before use.
 */
#include "script/ScriptEngineFixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace qf::test {
namespace {

using ScriptEval = ScriptEngineTest;
using ScriptExceptionReport = ScriptEngineTest;
using ScriptConsole = ScriptEngineTest;

// Destroys the singleton at the end of a test that drives the engine's life itself.
struct EngineGuard {
    // Being a destructor, it also runs when a failed ASSERT returns early, so the next test does
    // not inherit a used singleton.
    ~EngineGuard() { se::ScriptEngine::destroyInstance(); }
};

// One call of the exception callback. The texts are copied into strings so that they can be
// checked after the callback has returned.
struct ReportedException {
    std::string location;
    std::string message;
    std::string stack;
};

TEST_F(ScriptEval, EvaluatesWithMeasuredOrGivenLength)
{
    se::Value result;
    ASSERT_TRUE(engine->evalString("6 * 7", -1, &result));
    EXPECT_EQ(result.toNumber(), 42.0);
    // The first five bytes are exactly 6 * 7, so the rest is not evaluated. Had it been, the
    // result would be the string and not 42.
    ASSERT_TRUE(engine->evalString("6 * 7; 'ignored'", 5, &result));
    EXPECT_EQ(result.toNumber(), 42.0);
    // The number is set first to show that evaluating to undefined does overwrite the result.
    result.setNumber(1);
    ASSERT_TRUE(engine->evalString("undefined", -1, &result));
    EXPECT_TRUE(result.isUndefined());
    EXPECT_TRUE(engine->evalString("var x = 1;"));
}

TEST_F(ScriptEval, EveryByteOfTheGivenLengthIsEvaluatedNulBytesIncluded)
{
    const char text[] = "var before = 1; /*\0*/ var after = 'a\0b'; after.length";
    // The length comes from sizeof, less one for the terminator, because the text has NUL bytes
    // inside and a measured length would end within the comment.
    const std::string script(text, sizeof(text) - 1);
    se::Value result;
    ASSERT_TRUE(engine->evalString(script.data(), static_cast<ssize_t>(script.size()), &result, "nul.js"));
    // The string holds a, NUL and b, so its length is 3.
    EXPECT_EQ(result.toNumber(), 3.0);
    EXPECT_EQ(evalValue("after.charCodeAt(1)").toNumber(), 0.0);
}

TEST_F(ScriptEval, InvalidUtf8IsRefusedWholeWithItsPlace)
{
    struct Case {
        const char* script;
        const char* printed;
    };
    // Lines and bytes are counted from 1. In the first case the bad byte follows the 12 bytes of
    // var s = 'caf on the second line, which makes it byte 13. In the others 14 bytes come before
    // it, so it is byte 15, and a bad sequence of several bytes is reported at its first one.
    const Case cases[] = {
        {"var ran = 1;\nvar s = 'caf\xe9';", "bad.js is not valid UTF-8 at line 2, byte 13; nothing of it is run\n"},
        {"var ran = 1; '\xff'", "bad.js is not valid UTF-8 at line 1, byte 15;"},
        {"var ran = 1; '\xc0\xaf'", "bad.js is not valid UTF-8 at line 1, byte 15;"},     // overlong "/"
        {"var ran = 1; '\xed\xa0\x80'", "bad.js is not valid UTF-8 at line 1, byte 15;"}, // a lone surrogate
        {"var ran = 1; '\xe2\x82", "bad.js is not valid UTF-8 at line 1, byte 15;"},      // cut short
    };
    for (const Case& c : cases) {
        const std::string output = captureOutput([&] { EXPECT_FALSE(engine->evalString(c.script, -1, nullptr, "bad.js")); });
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        // The assignment to ran stands before the bad byte in each case, so its absence proves
        // that the text was checked before any of it ran.
        EXPECT_EQ(evalValue("typeof ran").toString(), "undefined") << c.script;
    }
    se::Value result;
    // Valid sequences of two and four bytes must come back unchanged.
    ASSERT_TRUE(engine->evalString("'caf\xc3\xa9 \xf0\x9f\x8e\xae'", -1, &result, "good.js"));
    EXPECT_EQ(result.toString(), "caf\xc3\xa9 \xf0\x9f\x8e\xae");
}

TEST_F(ScriptEval, GlobalsOfTheEngine)
{
    EXPECT_EQ(evalValue("[window === this, scriptEngineType, typeof log, typeof forceGC, typeof __QFPrivateData].join()")
                  .toString(),
              "true,JavaScriptCore,function,function,function");
    // Outside strict mode an assignment to a read-only property is ignored without an error, so
    // the evaluation succeeds and both functions survive.
    ASSERT_TRUE(eval("log = 5; forceGC = 6;"));
    EXPECT_EQ(evalValue("typeof log + typeof forceGC").toString(), "functionfunction");
    // log turns its argument into text through the object's own toString. Called without arguments
    // it prints nothing, and forceGC prints nothing either, so one line is expected.
    const std::string output = captureOutput([&] { EXPECT_TRUE(eval("log({toString: function () { return 'hi'; }}); log(); forceGC();")); });
    EXPECT_EQ(output, "JS: hi\n");
}

// The engine's log is read-only: a var of that name leaves it (its assignment is ignored), while a
// lexical declaration or a function declaration gives the game the name.
TEST_F(ScriptEval, AScriptsOwnLogIsALetOrAFunction)
{
    struct Case {
        const char* declaration;
        const char* expected;
    };
    const Case cases[] = {
        {"var log = [];", "function"},
        {"let log = [];", "object"},
        {"const log = [];", "object"},
        {"function log() { return 'own'; }", "own"},
    };
    for (const Case& c : cases) {
        // Each in a fresh engine: a global declared once stays.
        TearDown();
        // SetUp also renews the engine pointer, which still refers to the destroyed instance until
        // then.
        SetUp();
        ASSERT_TRUE(eval(c.declaration)) << c.declaration;
        // Tells the three outcomes apart. A value that is no function gives its type, so an array
        // gives object. The engine's log returns undefined when called and is reported as
        // function, while the script's own function returns own.
        EXPECT_EQ(evalValue("typeof log !== 'function' ? typeof log : log() === undefined ? 'function' : log()")
                      .toString(),
                  c.expected)
            << c.declaration;
    }
}

TEST_F(ScriptEval, SyntaxErrorIsReportedUnderTheFileName)
{
    std::vector<ReportedException> reports;
    engine->setExceptionCallback([&](const char* location, const char* message, const char* stack) {
        reports.push_back({location, message, stack});
    });
    const std::string output = captureOutput([&] {
        // Without a file name the location uses the text (no filename) in its place.
        EXPECT_FALSE(engine->evalString("var = ;", -1, nullptr, nullptr));
        // The reported name drops the path up to and including quick-scripts/, which leaves
        // a/b.js.
        EXPECT_FALSE(engine->evalString("var = ;", -1, nullptr, "/game/temp/quick-scripts/a/b.js"));
    });
    ASSERT_EQ(reports.size(), 2u);
    // rfind with position 0 and a result of 0 means that the text starts with the prefix. The
    // column after it is left open.
    EXPECT_EQ(reports[0].location.rfind("(no filename):1:", 0), 0u) << reports[0].location;
    EXPECT_EQ(reports[1].location.rfind("a/b.js:1:", 0), 0u) << reports[1].location;
    EXPECT_NE(reports[0].message.find("SyntaxError"), std::string::npos);
    EXPECT_NE(output.find("ERROR: SyntaxError"), std::string::npos) << output;
    EXPECT_TRUE(eval("1 + 1")) << "the machine stays usable";
}

TEST_F(ScriptExceptionReport, RuntimeErrorPrintsMessageLocationAndStack)
{
    std::vector<ReportedException> reports;
    engine->setExceptionCallback([&](const char* location, const char* message, const char* stack) {
        reports.push_back({location, message, stack});
    });
    const std::string output = captureOutput([&] {
        EXPECT_FALSE(engine->evalString("function f() {\n  throw new Error('boom');\n}\nf();", -1, nullptr, "dir/game.js"));
    });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Error: boom");
    EXPECT_EQ(reports[0].location.rfind("dir/game.js:2:", 0), 0u) << reports[0].location;
    EXPECT_NE(reports[0].stack.find("dir/game.js:2"), std::string::npos) << reports[0].stack;
    // Built from the strings the callback received, so the printed report and the callback must
    // agree to the last character.
    const std::string expected =
        "ERROR: Error: boom, location: " + reports[0].location + "\nSTACK:\n" + reports[0].stack + "\n";
    EXPECT_EQ(output, expected);
}

TEST_F(ScriptExceptionReport, ErrorHandlerGetsFileLineMessageAndStack)
{
    // The handler is an ordinary global function that the engine finds by its name. It records
    // whether it was called with the global object as this, and the type of the stack, whose text
    // would vary.
    ASSERT_TRUE(eval("var handled = [];"
                     "function __errorHandler(file, line, message, stack) {"
                     "  handled.push([this === globalThis, file, line, message, typeof stack].join('|')); }"));
    captureOutput([&] {
        EXPECT_FALSE(engine->evalString("\nnull.x;", -1, nullptr, "h.js"));
        EXPECT_FALSE(eval("throw 5;"));
    });
    EXPECT_EQ(evalValue("handled.join('\\n')").toString(),
              "true|h.js|2|TypeError: null is not an object (evaluating 'null.x')|string\n"
              "true||0|5|string");
}

TEST_F(ScriptExceptionReport, ThrownPrimitiveHasNoLocation)
{
    std::vector<ReportedException> reports;
    engine->setExceptionCallback([&](const char* location, const char* message, const char* stack) {
        reports.push_back({location, message, stack});
    });
    const std::string output = captureOutput([&] { EXPECT_FALSE(eval("throw 5;")); });
    // With no stack to show, the STACK section is left out altogether.
    EXPECT_EQ(output, "ERROR: 5, location: \n");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "");
    EXPECT_EQ(reports[0].message, "5");
    EXPECT_EQ(reports[0].stack, "");
}

TEST_F(ScriptExceptionReport, EmptyMessageIsNotReported)
{
    ASSERT_TRUE(eval("var handled = 0; function __errorHandler() { ++handled; }"));
    int callbacks = 0;
    engine->setExceptionCallback([&](const char*, const char*, const char*) { ++callbacks; });
    // The evaluation still returns false, so that return value is the only sign of the failure:
    // nothing is printed, and neither the callback nor the handler is called.
    const std::string output = captureOutput([&] { EXPECT_FALSE(eval("throw '';")); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(evalValue("handled").toNumber(), 0.0);
}

TEST_F(ScriptExceptionReport, ThrowingErrorHandlerIsNotCalledAgain)
{
    ASSERT_TRUE(eval("var calls = 0; function __errorHandler() { ++calls; throw new Error('handler broke'); }"));
    // Reporting the first error calls the handler, whose own exception is printed but not passed
    // to the handler again. That keeps calls at 1 and prevents endless recursion.
    const std::string output = captureOutput([&] { EXPECT_FALSE(eval("throw new Error('first');")); });
    EXPECT_EQ(evalValue("calls").toNumber(), 1.0);
    EXPECT_NE(output.find("ERROR: Error: first"), std::string::npos) << output;
    EXPECT_NE(output.find("ERROR: Error: handler broke"), std::string::npos) << output;
    EXPECT_NE(output.find("ERROR: __errorHandler has exception\n"), std::string::npos) << output;
    // The guard is released afterwards: the next exception reaches the handler again.
    captureOutput([&] { EXPECT_FALSE(eval("throw new Error('second');")); });
    EXPECT_EQ(evalValue("calls").toNumber(), 2.0);
}

TEST_F(ScriptExceptionReport, ExceptionWhoseTextThrowsDoesNotLoop)
{
    const std::string output = captureOutput([&] {
        // Turning the exception into text calls toString, which throws another Bad with the same
        // toString. Reporting has to give up at some point and return.
        EXPECT_FALSE(eval("function Bad() {} Bad.prototype.toString = function () { throw new Bad(); }; throw new Bad();"));
    });
    // No particular output is required, only that the machine can still evaluate. The captured
    // text is shown if it cannot.
    EXPECT_TRUE(eval("1")) << output;
}

TEST_F(ScriptConsole, FormatsArgumentsIntoOneLine)
{
    struct Case {
        const char* call;
        const char* printed;
    };
    // A placeholder takes the next argument, and arguments left over are added after a space, so
    // 'a %d b' with 5 and 6 gives a 5 b 6. An unknown placeholder or a lone percent sign stays as
    // written and takes nothing. An assertion prints only when its condition is false and a
    // message is given.
    const Case cases[] = {
        {"console.log('a %d b', 5, 6)", "JS: a 5 b 6\n"},
        {"console.log('100%', 1)", "JS: 100% 1\n"},
        {"console.log('a %x', 1)", "JS: a %x 1\n"},
        {"console.log('%s=%f', 'k', 0.5)", "JS: k=0.500000\n"},
        {"console.log(3, true, null, undefined)", "JS: 3 true null undefined\n"},
        {"console.log({})", "JS: [object Object]\n"},
        {"console.log()", ""},
        {"console.debug('d')", "JS: [DEBUG]: d\n"},
        {"console.info('i')", "JS: [INFO]: i\n"},
        {"console.warn('w')", "JS: [WARN]: w\n"},
        {"console.error('e')", "JS: [ERROR]: e\n"},
        {"console.assert(true, 'x')", ""},
        {"console.assert(false)", ""},
        {"console.assert(0, 'x')", ""},
        {"console.assert(false, 'x %d', 2)", "JS: [ASSERT]: x 2\n"},
    };
    for (const Case& c : cases) {
        const std::string output = captureOutput([&] { EXPECT_TRUE(eval(c.call)) << c.call; });
        EXPECT_EQ(output, c.printed) << c.call;
    }
}

TEST(ScriptEngineLife, HooksRunInOrderOnceEach)
{
    EngineGuard guard;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Static so that the hooks, which capture nothing, can reach it. It would keep its entries if
    // the test were repeated in one process, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    engine->addBeforeInitHook([] { calls.push_back("beforeInit"); });
    engine->addAfterInitHook([] { calls.push_back("afterInit"); });
    engine->addBeforeCleanupHook([] { calls.push_back("beforeCleanup"); });
    engine->addAfterCleanupHook([] {
        // By the time this hook runs, the engine must already report itself as not valid, which
        // the recorded text preserves for the comparison below.
        calls.push_back(std::string("afterCleanup:") + (se::ScriptEngine::getInstance()->isValid() ? "valid" : "stopped"));
    });
    engine->addRegisterCallback([](se::Object* global) {
        calls.push_back(global ? "register1" : "register1:null");
        return true;
    });
    engine->addRegisterCallback([](se::Object*) {
        calls.push_back("register2");
        return true;
    });
    const auto beforeStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine->start());
    // The start time must lie between a clock reading taken before the call and one taken after
    // it.
    EXPECT_GE(engine->getStartTime(), beforeStart);
    EXPECT_LE(engine->getStartTime(), std::chrono::steady_clock::now());
    engine->cleanup();
    EXPECT_EQ(calls, (std::vector<std::string>{"beforeInit", "afterInit", "register1", "register2", "beforeCleanup",
                                               "afterCleanup:stopped"}));
    calls.clear();
    EXPECT_FALSE(engine->start()) << "the register callbacks ran once and were emptied";
    engine->cleanup();
    // The hooks are spent as well: neither the second start nor the second cleanup may record
    // anything.
    EXPECT_TRUE(calls.empty());
}

TEST(ScriptEngineLife, FailingRegistrationStopsTheStart)
{
    EngineGuard guard;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    static int laterCalls;
    laterCalls = 0;
    // Register callbacks run in the order they were added, and the first one to return false ends
    // the sequence.
    engine->addRegisterCallback([](se::Object*) { return false; });
    engine->addRegisterCallback([](se::Object*) {
        ++laterCalls;
        return true;
    });
    EXPECT_FALSE(engine->start());
    EXPECT_EQ(laterCalls, 0);
    // A false result from start does not mean that there is no machine. It still has to be cleaned
    // up, which the guard does here.
    EXPECT_TRUE(engine->isValid()) << "the machine itself started";
}

// Machines are told apart by their numbers (what registers a cleanup hook once per machine, script
// objects made in a machine): a new engine instance's first machine must not take the number of the
// last instance's.
TEST(ScriptEngineLife, ANewEngineInstancesMachineNeverTakesAnEarlierMachinesNumber)
{
    EngineGuard guard;
    std::vector<uint32_t> numbers;
    for (int instance = 0; instance < 2; ++instance) {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        captureOutput([&] { ASSERT_TRUE(engine->init()); });
        numbers.push_back(engine->getVMId());
        // The instance is destroyed inside the loop so that the next getInstance makes a new one.
        // The guard calls this once more at the end, when none is left.
        captureOutput([] { se::ScriptEngine::destroyInstance(); });
    }
    EXPECT_NE(numbers[0], numbers[1]);
}

TEST(ScriptEngineLife, RestartGivesANewMachineAndOldWrappersLeaveItAlone)
{
    EngineGuard guard;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    ASSERT_TRUE(engine->init());
    const uint32_t firstId = engine->getVMId();
    int native = 0;
    // Has no private data and so no entry in the pointer map. The engine's cleanup does not reach
    // it, and its own cleanup is still to be done when the new machine runs.
    se::Object* unmapped = se::Object::createPlainObject();
    se::Object* survivor = se::Object::createPlainObject();
    survivor->incRef(); // the reference a bound script object keeps on its wrapper
    survivor->root();
    survivor->setPrivateData(&native);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 1u);

    // Calling init on a running engine first cleans up the old machine and then starts the next
    // one, as the order of the printed lines shows.
    const std::string output = captureOutput([&] { ASSERT_TRUE(engine->init()); });
    EXPECT_NE(output.find("ScriptEngine::cleanup begin ...\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ScriptEngine::cleanup end ...\nInitializing JavaScriptCore \n"), std::string::npos) << output;
    EXPECT_EQ(engine->getVMId(), firstId + 1);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u);

    // The survivor was still mapped at cleanup: the engine dropped the script object's reference
    // and marked it cleaned, so only our reference is left.
    EXPECT_EQ(survivor->getRefCount(), 1u);
    // The wrapper remembers the number of the machine it was made in. Since that differs from the
    // current number, unroot only prints a notice and leaves the new machine alone.
    const std::string unrootOutput = captureOutput([&] { survivor->unroot(); });
    EXPECT_EQ(unrootOutput, "Object::unroot, ScriptEngine was initialized again, ignore cleanup work, oldVMId: "
                                + std::to_string(firstId) + ", newVMId: " + std::to_string(firstId + 1) + "\n");
    survivor->decRef();
    EXPECT_EQ(captureOutput([&] { unmapped->_cleanup(); }),
              "Object::_cleanup, ScriptEngine was initialized again, ignore cleanup work, oldVMId: "
                  + std::to_string(firstId) + ", newVMId: " + std::to_string(firstId + 1) + "\n");
    // Drops the last reference. The explicit _cleanup above has already marked the wrapper as
    // cleaned, so the notice is not printed a second time.
    EXPECT_EQ(captureOutput([&] { unmapped->decRef(); }), "") << "cleanup runs once";
    se::Value result;
    EXPECT_TRUE(engine->evalString("1 + 2", -1, &result));
    EXPECT_EQ(result.toNumber(), 3.0);
}

TEST(ScriptEngineLife, EvaluationWithoutAMachineFails)
{
    EngineGuard guard;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // getInstance alone starts no machine, so the evaluation must fail with a message and not
    // touch a missing context.
    const std::string output = captureOutput([&] { EXPECT_FALSE(engine->evalString("1")); });
    EXPECT_NE(output.find("not running"), std::string::npos) << output;
    engine->cleanup(); // nothing to clean: no output, no crash
}

TEST_F(ScriptEval, RunScriptReadsThroughTheDelegate)
{
    se::ScriptEngine::FileOperationDelegate delegate;
    std::vector<std::string> asked;
    // The script text carries the path it was asked for, so the value of ran shows which file was
    // run, and the closing 7 becomes the result.
    delegate.onGetStringFromFile = [&](const std::string& path) {
        asked.push_back(path);
        return path == "empty.js" ? std::string() : std::string("var ran = '") + path + "'; 7";
    };
    engine->setFileOperationDelegate(delegate);
    se::Value result;
    EXPECT_TRUE(engine->runScript("main.js", &result));
    EXPECT_EQ(result.toNumber(), 7.0);
    EXPECT_EQ(evalValue("ran").toString(), "main.js");
    const std::string output = captureOutput([&] { EXPECT_FALSE(engine->runScript("empty.js")); });
    // The delegate gave nothing, and the file utilities know no such file either.
    EXPECT_EQ(output, "ScriptEngine::runScript script empty.js, buffer is empty! (not found in the search paths)\n");
    // The delegate is asked once for each script, with the path exactly as it was given to
    // runScript.
    EXPECT_EQ(asked, (std::vector<std::string>{"main.js", "empty.js"}));
}

TEST_F(ScriptEval, DeferredTasksRunAfterTheOutermostEvaluation)
{
    static std::vector<std::string> order;
    order.clear();
    static se::ScriptEngine* s_engine;
    // The native callback below cannot capture the fixture, so it reaches the engine through this
    // static pointer.
    s_engine = engine;
    se::HandleObject obj(se::Object::createPlainObject());
    obj->defineFunction("nested", [](JSContextRef cx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                     JSValueRef*) -> JSValueRef {
        s_engine->addDeferredTask([] { order.push_back("task"); });
        // This evaluation runs inside the outer one. Its end must not run the pending task,
        // because script of the outer call is still on the stack.
        s_engine->evalString("1");
        order.push_back("nested eval done");
        return JSValueMakeUndefined(cx);
    });
    global()->setProperty("probe", se::Value(obj.get()));
    ASSERT_TRUE(eval("probe.nested()"));
    order.push_back("outer eval done");
    EXPECT_EQ(order, (std::vector<std::string>{"nested eval done", "task", "outer eval done"}));

    // Outside an evaluation a task waits for the next occasion, and garbageCollect is one: the
    // task has run by the time it returns.
    engine->addDeferredTask([] { order.push_back("after gc"); });
    engine->garbageCollect();
    EXPECT_EQ(order.back(), "after gc");
}

} // namespace
} // namespace qf::test
