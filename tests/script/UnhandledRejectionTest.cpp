// A promise that ends a call into script rejected with nobody to handle it is reported as an
// uncaught exception is: one "ERROR: Uncaught (in promise) ..." line with its file and line, the
// exception callback and the script's __errorHandler, once per promise.

#include "script/ScriptEngineFixture.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

using UnhandledRejection = ScriptEngineTest;

// What __errorHandler heard, one "file|line|message" entry per call.
constexpr const char* kRecordingHandler =
    "var handled = [];"
    "function __errorHandler(file, line, message, stack) {"
    "  handled.push([file, line, message, typeof stack].join('|')); }";

struct AsyncFailure {
    const char* shape;
    // Run as the third line of "async.js", so that a location says line 3.
    const char* script;
    const char* message;
};

// Every way script code leaves a promise rejected without a handler.
const AsyncFailure kAsyncFailures[] = {
    {"Promise.reject", "Promise.reject(new Error('plain'));", "Error: plain"},
    {"a rejecting executor", "new Promise(function (resolve, reject) { reject(new RangeError('executor')); });",
     "RangeError: executor"},
    {"a throwing executor", "new Promise(function () { throw new Error('executor threw'); });",
     "Error: executor threw"},
    {"a throw in an async function", "(async function () { throw new TypeError('in async'); })();",
     "TypeError: in async"},
    {"a throw after an await", "(async function () { await null; throw new Error('after await'); })();",
     "Error: after await"},
    {"a throw after awaiting a chain",
     "(async () => { await Promise.resolve(1); await new Promise(function (r) { r(); }); null.x; })();",
     "TypeError: null is not an object (evaluating 'null.x')"},
    {"a throw in a then callback", "Promise.resolve().then(function () { throw new Error('in then'); });",
     "Error: in then"},
    {"a rejection passed down a chain",
     "Promise.reject(new Error('down the chain')).then(function () {}).finally(function () {});",
     "Error: down the chain"},
    {"Promise.all of a rejection", "Promise.all([1, Promise.reject(new Error('one of all'))]);",
     "Error: one of all"},
    {"an async generator", "(async function* () { throw new Error('generator'); })().next();", "Error: generator"},
    {"an async method of a class",
     "class Loader { async load() { await 0; throw new Error('method'); } } new Loader().load();",
     "Error: method"},
    {"an uncaught import()", "import('./missing.js');", "Error: Could not import the module './missing.js'."},
};

TEST_F(UnhandledRejection, EveryAsyncFailureIsLoggedWithItsPlaceAndReachesTheHandlerOnce)
{
    for (const AsyncFailure& failure : kAsyncFailures) {
        SCOPED_TRACE(failure.shape);
        TearDown();
        SetUp();
        ASSERT_TRUE(eval(kRecordingHandler));
        std::vector<std::string> callbacks;
        engine->setExceptionCallback([&](const char* location, const char* message, const char*) {
            callbacks.push_back(std::string(location) + " " + message);
        });
        const std::string message = std::string("Uncaught (in promise) ") + failure.message;
        const std::string output = captureOutput([&] {
            EXPECT_TRUE(engine->evalString((std::string("\n\n") + failure.script).c_str(), -1, nullptr, "async.js"));
            // Later calls report nothing more.
            EXPECT_TRUE(eval("1"));
        });
        const std::string line = "ERROR: " + message + ", location: async.js:3:";
        EXPECT_EQ(output.find(line), 0u) << output;
        EXPECT_EQ(output.find("ERROR:", 1), std::string::npos) << output;
        EXPECT_NE(output.find("\nSTACK:\n"), std::string::npos) << output;
        EXPECT_EQ(evalValue("handled.join('\\n')").toString(), "async.js|3|" + message + "|string");
        ASSERT_EQ(callbacks.size(), 1u);
        EXPECT_EQ(callbacks[0].rfind("async.js:3:", 0), 0u) << callbacks[0];
    }
}

TEST_F(UnhandledRejection, AReasonThatIsNoErrorHasNoPlace)
{
    ASSERT_TRUE(eval(kRecordingHandler));
    const std::string output = captureOutput([&] { EXPECT_TRUE(eval("Promise.reject(5); Promise.reject('');")); });
    EXPECT_EQ(output, "ERROR: Uncaught (in promise) 5, location: \nERROR: Uncaught (in promise) , location: \n");
    EXPECT_EQ(evalValue("handled.join('\\n')").toString(),
              "|0|Uncaught (in promise) 5|string\n|0|Uncaught (in promise) |string");
}

// A handler attached before the call into script returns, in the script itself or in a job it
// queued, handles the rejection: nothing is reported.
TEST_F(UnhandledRejection, AHandlerAttachedInTheSameCallReportsNothing)
{
    const char* const handledShapes[] = {
        "var p = Promise.reject(new Error('x')); p.catch(function () {});",
        "Promise.reject(new Error('x')).then(null, function () {});",
        "(async function () { try { await Promise.reject(new Error('x')); } catch (e) {} })();",
        "var late = Promise.reject(new Error('x'));"
        "Promise.resolve().then(function () { return 0; }).then(function () { late.catch(function () {}); });",
        "(async function () { await null; throw new Error('x'); })().catch(function () {});",
        "import('./missing.js').catch(function () {});",
    };
    ASSERT_TRUE(eval(kRecordingHandler));
    for (const char* script : handledShapes) {
        const std::string output = captureOutput([&] { EXPECT_TRUE(eval(script)); });
        EXPECT_EQ(output, "") << script;
    }
    EXPECT_EQ(evalValue("handled.length").toNumber(), 0.0);
}

// Reported when the call ends, a handler attached by a later call runs but brings no second report.
TEST_F(UnhandledRejection, AHandlerAttachedInALaterCallComesAfterTheOneReport)
{
    ASSERT_TRUE(eval(kRecordingHandler));
    const std::string output = captureOutput([&] {
        EXPECT_TRUE(eval("var caught = ''; var pending = Promise.reject(new Error('later'));"));
        EXPECT_TRUE(eval("pending.catch(function (e) { caught = e.message; });"));
        EXPECT_TRUE(eval("1"));
    });
    EXPECT_EQ(output.find("ERROR: Uncaught (in promise) Error: later"), 0u) << output;
    EXPECT_EQ(output.find("ERROR:", 1), std::string::npos) << output;
    EXPECT_EQ(evalValue("handled.length + ' ' + caught").toString(), "1 later");
}

// A call from native code (a timer, a listener) is a call of its own: its rejections are reported
// when it returns.
TEST_F(UnhandledRejection, ACallFromNativeCodeReportsItsOwnRejections)
{
    ASSERT_TRUE(eval(kRecordingHandler));
    ASSERT_TRUE(eval("\nasync function tick() { await 0; throw new Error('in a callback'); }"));
    se::Value tick;
    ASSERT_TRUE(global()->getProperty("tick", &tick));
    const std::string output = captureOutput([&] { EXPECT_TRUE(tick.toObject()->call(se::EmptyValueArray, nullptr)); });
    EXPECT_EQ(output.find("ERROR: Uncaught (in promise) Error: in a callback, location: test.js:2:"), 0u) << output;
    EXPECT_EQ(evalValue("handled.join()").toString(),
              "test.js|2|Uncaught (in promise) Error: in a callback|string");
}

// An __errorHandler that fails, at once or asynchronously, is not called for its own failure: no
// endless report, and the next rejection reaches it again.
TEST_F(UnhandledRejection, AFailingHandlerIsNotCalledForever)
{
    struct Case {
        const char* handler;
        // The line that tells its failure was not handed to it again.
        const char* printed;
    };
    const Case cases[] = {
        {"function __errorHandler() { ++calls; throw new Error('handler broke'); }", "ERROR: __errorHandler has exception"},
        {"async function __errorHandler() { ++calls; throw new Error('async handler broke'); }",
         "ERROR: __errorHandler is not called for the unhandled rejections past the first 100"},
        {"function __errorHandler() { ++calls; Promise.reject(new Error('handler rejects')); }",
         "ERROR: __errorHandler is not called for the unhandled rejections past the first 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        TearDown();
        SetUp();
        ASSERT_TRUE(eval(std::string("var calls = 0; ") + c.handler));
        const std::string output = captureOutput([&] { EXPECT_TRUE(eval("Promise.reject(new Error('first'));")); });
        EXPECT_NE(output.find("ERROR: Uncaught (in promise) Error: first"), std::string::npos) << output;
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        const double callsAfterFirst = evalValue("calls").toNumber();
        EXPECT_GE(callsAfterFirst, 1.0);
        EXPECT_LE(callsAfterFirst, 100.0);
        captureOutput([&] { EXPECT_TRUE(eval("Promise.reject(new Error('second'));")); });
        EXPECT_GT(evalValue("calls").toNumber(), callsAfterFirst);
    }
}

// Many promises of one call rejected at once: each is logged, each reaches the handler up to the
// bound.
TEST_F(UnhandledRejection, ABurstIsLoggedWhole)
{
    ASSERT_TRUE(eval(kRecordingHandler));
    const std::string output = captureOutput(
        [&] { EXPECT_TRUE(eval("for (var i = 0; i < 150; ++i) { Promise.reject(new Error('burst ' + i)); }")); });
    size_t lines = 0;
    for (size_t at = output.find("ERROR: Uncaught (in promise) Error: burst "); at != std::string::npos;
         at = output.find("ERROR: Uncaught (in promise) Error: burst ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 150u);
    EXPECT_EQ(evalValue("handled.length").toNumber(), 100.0);
    EXPECT_NE(output.find("past the first 100 of one call"), std::string::npos);
}

} // namespace
} // namespace qf::test
