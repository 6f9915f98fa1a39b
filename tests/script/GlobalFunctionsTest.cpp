/*
 * Tests the functions that jsb_register_global_variables puts on the script's global object, from
 * point arithmetic and platform queries to restarting and closing. The fixture starts a script
 * machine with that registration, and the tests evaluate script text, then compare its JSON result
 * and the output captured meanwhile. The restart and close tests also need a director with a test
 * view, because script only files a request there and a later mainLoop() or after-draw event
 * carries it out. Tests that clean the engine up in between start the machine again themselves.
 */
#include "scripting/script-engine/GlobalFunctions.h"

#include "core/base/Configuration.h"
#include "core/base/Director.h"
#include "core/base/ScriptEngineManager.h"
#include "core/events/EventDispatcher.h"
#include "platform/ios/Application.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "script/CounterBinding.h"
#include "script/ScriptRuntimeSupport.h"
#include "support/TestGLView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using qf::test::captureOutput;

// Stands in for the running application: while one exists, `__getPlatform()` reports the platform
// given to its constructor. The other overrides are fixed answers.
class PlatformApplication : public qf::Application {
public:
    explicit PlatformApplication(TargetPlatform platform) : _platform(platform) {}

    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    LanguageType getCurrentLanguage() override { return LanguageType::ENGLISH; }
    const char* getCurrentLanguageCode() override { return "en"; }
    TargetPlatform getTargetPlatform() override { return _platform; }
    std::string getVersion() override { return ""; }
    bool openURL(const std::string&) override { return false; }

private:
    TargetPlatform _platform;
};

// Records the restart events the director sends to the script side.
class RestartRecorder : public qf::ScriptEngineProtocol {
public:
    explicit RestartRecorder(int* restarts) : _restarts(restarts) {}
    int32_t scriptKind() const override { return 2; }
    void linkScriptObject(qf::Ref*, qf::Ref*, qf::TieReason) override {}
    void unlinkScriptObject(qf::Ref*, qf::Ref*, qf::TieReason) override {}
    void unlinkChildrenRecursive(qf::Node*) override {}
    void dropHandler(int32_t) override {}
    int32_t deliverScriptEvent(qf::ScriptHookEvent* event) override
    {
        if (event->kind == qf::ScriptHookKind::restart) {
            ++*_restarts;
        }
        return 0;
    }
    void setCallFromScript(bool) override {}
    bool isCallFromScript() const override { return false; }

private:
    // Not owned. It points at a local of the test, so the recorder must be out of use before that
    // test returns.
    int* _restarts;
};

class GlobalFunctionsTest : public qf::test::ScriptMachineTest {
protected:
    void SetUp() override { startMachine({jsb_register_global_variables}); }

    void TearDown() override
    {
        // The handler is kept outside the script machine, and a test's handler may capture its
        // locals by reference. Clearing it here keeps a later `close()` from calling into a
        // finished test, and lets the test without a handler rely on there being none.
        jsb_set_application_quit_handler(nullptr);
        ScriptMachineTest::TearDown();
    }

    // Evaluates a call that must fail: its result is undefined; gives what it printed.
    std::string failingCall(const std::string& call)
    {
        std::string result;
        const std::string printed = captureOutput([&] { result = evalJson(call); });
        EXPECT_EQ(result, "undefined") << call;
        return printed;
    }

    // The director with a test view, which also enables its event dispatcher.
    qf::Director* directorWithView()
    {
        // `new` gives the test one reference, and the release() below gives it up once the
        // director has the view, so the view then lives as long as the director keeps it.
        auto* view = new qf::test::TestGLView(qf::Size(480, 320), &viewRecord);
        qf::Director* director = qf::Director::getInstance();
        director->setOpenGLView(view);
        view->release();
        return director;
    }

    // Ends the director at once (it was made by the test).
    static void endDirector()
    {
        qf::Director* director = qf::Director::getInstance();
        // end() only marks the director to be purged; the mainLoop() call after it does the purge.
        // Without that call the director would go into the next test still holding this test's
        // view.
        director->end();
        director->mainLoop();
    }

    // The view gets the address of this record, so it is a fixture member, which outlives the test
    // body where the director is ended.
    qf::test::TestGLViewRecord viewRecord;
};

TEST_F(GlobalFunctionsTest, PointFunctions)
{
    struct Case {
        const char* call;
        const char* expected;
    };
    // Some rows pin less obvious results. The factor of pMult may be a boolean, where true counts
    // as 1, but the string '3' gives 0, not 3. pClamp accepts its bounds in either order. pRotate
    // multiplies the points as complex numbers: (1, 2) by (0, 1) gives (1*0 - 2*1, 1*1 + 2*0) =
    // (-2, 1). Projecting onto a zero vector divides 0 by 0, and that row asks isNaN because JSON
    // would write NaN as null.
    const Case cases[] = {
        {"qf.pAdd({x:1, y:2}, {x:3, y:4})", "{\"x\":4,\"y\":6}"},
        {"qf.pSub({x:1, y:2}, {x:3, y:4})", "{\"x\":-2,\"y\":-2}"},
        {"qf.pNeg({x:1, y:-2})", "{\"x\":-1,\"y\":2}"},
        {"qf.pMult({x:1.5, y:-2}, 2)", "{\"x\":3,\"y\":-4}"},
        {"qf.pMult({x:1.5, y:-2}, true)", "{\"x\":1.5,\"y\":-2}"},
        {"qf.pMult({x:1.5, y:-2}, '3')", "{\"x\":0,\"y\":0}"},
        {"qf.pMidpoint({x:1, y:2}, {x:3, y:5})", "{\"x\":2,\"y\":3.5}"},
        {"qf.pDot({x:1, y:0}, {x:0, y:1})", "0"},
        {"qf.pCross({x:1, y:0}, {x:0, y:1})", "1"},
        {"qf.pPerp({x:1, y:2})", "{\"x\":-2,\"y\":1}"},
        {"qf.pRPerp({x:1, y:2})", "{\"x\":2,\"y\":-1}"},
        {"qf.pProject({x:2, y:2}, {x:1, y:0})", "{\"x\":2,\"y\":0}"},
        {"qf.pRotate({x:1, y:2}, {x:0, y:1})", "{\"x\":-2,\"y\":1}"},
        {"qf.pNormalize({x:0, y:-5})", "{\"x\":0,\"y\":-1}"},
        {"qf.pClamp({x:5, y:-5}, {x:0, y:0}, {x:2, y:2})", "{\"x\":2,\"y\":0}"},
        {"qf.pClamp({x:5, y:-5}, {x:2, y:2}, {x:0, y:0})", "{\"x\":2,\"y\":0}"},
        {"qf.pClamp({x:1, y:1.5}, {x:0, y:0}, {x:2, y:2})", "{\"x\":1,\"y\":1.5}"},
        {"qf.pLengthSQ({x:3, y:4})", "25"},
        {"qf.pLength({x:3, y:4})", "5"},
        {"qf.pDistanceSQ({x:1, y:1}, {x:4, y:5})", "25"},
        {"qf.pDistance({x:1, y:1}, {x:4, y:5})", "5"},
        // Single precision, and a new object for every result.
        {"qf.pAdd({x:0.1, y:0}, {x:0.2, y:0}).x === Math.fround(Math.fround(0.1) + Math.fround(0.2))", "true"},
        {"(function(){ var p = {x:1, y:2}; return qf.pAdd(p, {x:0, y:0}) !== p; })()", "true"},
        {"(function(){ var r = qf.pProject({x:1, y:1}, {x:0, y:0}); return [isNaN(r.x), isNaN(r.y)]; })()",
         "[true,true]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evalJson(c.call), c.expected) << c.call;
    }
}

TEST_F(GlobalFunctionsTest, WrongArgumentCountsPrintTheCounts)
{
    struct Case {
        const char* call;
        const char* counts;
        const char* function;
    };
    // `counts` is the text that follows the colon in the message, and `function` is the native
    // name in the failure line, which has no dot: `qf.pAdd` is reported as qfpAdd.
    const Case cases[] = {
        {"qf.pAdd({x:1, y:2})", "1, was expecting 2", "qfpAdd"},
        {"qf.pAdd({x:1, y:2}, {x:1, y:2}, {x:1, y:2})", "3, was expecting 2", "qfpAdd"},
        {"qf.pNeg()", "0, was expecting 1", "qfpNeg"},
        {"qf.pMult({x:1, y:2})", "1, was expecting 2", "qfpMult"},
        {"qf.pClamp({x:1, y:2}, {x:1, y:2})", "2, was expecting 3", "qfpClamp"},
        {"qf.assert()", "0, was expecting 1", "qfassert"},
    };
    for (const Case& c : cases) {
        const std::string printed = failingCall(c.call);
        // The newline belongs to the expected text, so the line must end right after the expected
        // count.
        EXPECT_TRUE(contains(printed, "): wrong number of arguments: " + std::string(c.counts) + "\n"))
            << c.call << "\n" << printed;
        EXPECT_TRUE(contains(printed, "[ERROR] Failed to invoke " + std::string(c.function) + ", location: "))
            << printed;
    }
}

TEST_F(GlobalFunctionsTest, ArgumentsThatAreNoPointsFail)
{
    // A point needs both coordinates as real numbers: a missing `y`, a plain number, a string, and
    // an `x` given as '1' are all refused. No coordinate is converted from text.
    for (const char* call : {"qf.pAdd({x:1}, {x:1, y:2})", "qf.pLength(5)", "qf.pMult('a', 2)",
                             "qf.pDistance({x:1, y:2}, {x:'1', y:2})"}) {
        const std::string printed = failingCall(call);
        EXPECT_TRUE(contains(printed, "jsb: ERROR: File ")) << call << "\n" << printed;
        EXPECT_TRUE(contains(printed, "GlobalFunctions.cpp: Line: ")) << printed;
        EXPECT_TRUE(contains(printed, "\nError processing arguments\n")) << printed;
        EXPECT_TRUE(contains(printed, "[ERROR] Failed to invoke qfp")) << printed;
    }
    // The loop covers several functions and so checks only the common qfp prefix; this call pins
    // the full name in the message.
    EXPECT_TRUE(contains(failingCall("qf.pLength(5)"), ", Function: qfpLength\n"));
}

TEST_F(GlobalFunctionsTest, SourceLocationsInMessagesAreRelativeToTheRepository)
{
    const std::string file = "engine/scripting/script-engine/GlobalFunctions.cpp";
    // Two different failures are needed to get all the message forms: the wrong count prints the
    // "[ERROR] (" line, and the incomplete point prints the "jsb: ERROR: File" line.
    const std::string printed = failingCall("qf.pAdd()") + failingCall("qf.pAdd({x:1}, {x:1, y:2})");
    for (const std::string& location : {"[ERROR] (" + file + ", ", "jsb: ERROR: File " + file + ": Line: ",
                                        "[ERROR] Failed to invoke qfpAdd, location: " + file + ":"}) {
        // The location must open a line, either after a newline or at the very start of the
        // output, which is what `rfind(location, 0) == 0` tests. A directory in front of `engine/`
        // would break the match.
        EXPECT_TRUE(contains(printed, "\n" + location) || printed.rfind(location, 0) == 0) << location << "\n" << printed;
    }
}

TEST_F(GlobalFunctionsTest, AssertIgnoresItsArguments)
{
    // Even a false condition prints nothing and fails nothing. Only a call with no argument at all
    // is an error, as the argument count test shows.
    const std::string printed = captureOutput([&] {
        EXPECT_EQ(evalJson("qf.assert(false, 'message')"), "undefined");
        EXPECT_EQ(evalJson("qf.assert(true)"), "undefined");
    });
    EXPECT_EQ(printed, "");
}

TEST_F(GlobalFunctionsTest, PlatformOsAndVersion)
{
    {
        // Each application has its own block, so the first is destroyed before the second is made.
        PlatformApplication phone(qf::ApplicationProtocol::TargetPlatform::IPHONE);
        EXPECT_EQ(evalJson("__getPlatform()"), "4");
    }
    {
        PlatformApplication pad(qf::ApplicationProtocol::TargetPlatform::IPAD);
        EXPECT_EQ(evalJson("__getPlatform()"), "5");
    }
    EXPECT_EQ(evalJson("__getOS()"), "\"iOS\"");
    const se::Value version = eval("__getVersion()");
    ASSERT_TRUE(version.isString());
    // The script function is expected to give at most the first 254 characters; a shorter version
    // string is compared whole, since substr() stops at its end.
    EXPECT_EQ(version.toString(), std::string(qf::qfVersion()).substr(0, 254));

    for (const char* name : {"__getPlatform", "__getOS", "__getVersion"}) {
        const std::string printed = failingCall(std::string(name) + "(1)");
        EXPECT_TRUE(contains(printed, "): Invalid number of arguments in " + std::string(name) + "\n")) << printed;
    }
}

TEST_F(GlobalFunctionsTest, ObjectValidity)
{
    qf::test::CounterClasses classes = qf::test::registerCounterClasses(se::ScriptEngine::getInstance()->getGlobalObject());
    // Only the two constructed objects have a native object behind them. The prototype carries
    // Counter's methods but no native, and null or a number gives false instead of a failed call.
    const std::string results =
        evalJson("[__isObjectValid(new ns.Counter(1)), __isObjectValid(new ns.SubCounter(2)), __isObjectValid({}),"
                 " __isObjectValid(null), __isObjectValid(5), __isObjectValid(ns.Counter.prototype)]");
    EXPECT_EQ(results, "[true,true,false,false,false,false]");
    for (const char* call : {"__isObjectValid()", "__isObjectValid({}, {})"}) {
        const std::string printed = failingCall(call);
        EXPECT_TRUE(contains(printed, "): Invalid number of arguments: ")) << printed;
        EXPECT_TRUE(contains(printed, ". Expecting: 1\n")) << printed;
        EXPECT_TRUE(contains(printed, "Failed to invoke JSB_isObjectValid")) << printed;
    }
    qf::test::unregisterCounterClasses(&classes);
}

TEST_F(GlobalFunctionsTest, DumpListsTheNativePointerMapByClassName)
{
    qf::test::CounterClasses classes = qf::test::registerCounterClasses(se::ScriptEngine::getInstance()->getGlobalObject());
    // The global array keeps the three objects reachable, so a collection cannot remove them
    // before the dump. A SubCounter is made first and last, so the order of creation differs from
    // the order by class name checked below.
    eval("var kept = [new ns.SubCounter(1), new ns.Counter(2), new ns.SubCounter(3)];");
    const std::string printed = captureOutput([&] { eval("__jsc__.dumpNativePtrToSeObjectMap()"); });
    const size_t begin = printed.find(">>> total: 3, Dump (native -> jsobj) map begin\n");
    // The leading newline keeps this search from matching inside a "SubCounter: 0x" line.
    const size_t counter = printed.find("\nCounter: 0x");
    const size_t subCounter = printed.find("\nSubCounter: 0x");
    const size_t end = printed.find(">>> total: 3, nonRefMap: ");
    ASSERT_NE(begin, std::string::npos) << printed;
    ASSERT_NE(counter, std::string::npos) << printed;
    ASSERT_NE(subCounter, std::string::npos) << printed;
    ASSERT_NE(end, std::string::npos) << printed;
    EXPECT_LT(begin, counter);
    EXPECT_LT(counter, subCounter);
    // No Counter line may follow the first SubCounter line, which shows that the entries are
    // grouped by class.
    EXPECT_EQ(printed.find("\nCounter: 0x", subCounter), std::string::npos);
    EXPECT_LT(printed.rfind("\nSubCounter: 0x"), end);
    EXPECT_TRUE(contains(printed, ", Dump (native -> jsobj) map end\n")) << printed;
    qf::test::unregisterCounterClasses(&classes);
}

TEST_F(GlobalFunctionsTest, EngineUtilitiesTakeAnyArguments)
{
    const std::string printed = captureOutput([&] {
        EXPECT_EQ(evalJson("__jsc__.garbageCollect(1, 2)"), "undefined");
        EXPECT_EQ(evalJson("__cleanScript('anything')"), "undefined");
    });
    EXPECT_FALSE(contains(printed, "[ERROR]")) << printed;
    EXPECT_EQ(evalJson("[typeof jsb, typeof gl, typeof __jsc__, typeof require, typeof close]"),
              "[\"object\",\"object\",\"object\",\"function\",\"function\"]");
}

TEST_F(GlobalFunctionsTest, PerformanceNowCountsFromTheEngineStart)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    const auto millisecondsSince = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double first = eval("performance.now()").toNumber();
    const double second = eval("performance.now()").toNumber();
    EXPECT_GE(first, 0.0);
    EXPECT_LE(first, second);
    // The right side reads the clock after the script did, so it is an upper bound for a count
    // that began at the engine's start time.
    EXPECT_LE(second, millisecondsSince(engine->getStartTime()));

    engine->cleanup();
    // Taken before the machine starts again, so the new count cannot exceed the time since this
    // point. A count still running from the first start would be ahead of it.
    const auto restarted = std::chrono::steady_clock::now();
    startMachine({jsb_register_global_variables});
    const double afterRestart = eval("performance.now()").toNumber();
    EXPECT_GE(afterRestart, 0.0);
    EXPECT_LE(afterRestart, millisecondsSince(restarted));
}

TEST_F(GlobalFunctionsTest, ExistingNamespaceObjectsAreKept)
{
    // SetUp has already registered the functions, so the engine is cleaned up to let a script
    // define `qf` and `gl` before the registration runs.
    se::ScriptEngine::getInstance()->cleanup();
    startMachine({[](se::Object*) {
                      return se::ScriptEngine::getInstance()->evalString("var qf = {keep: 1}; var gl = 7;");
                  },
                  jsb_register_global_variables});
    // An existing object is extended and keeps its own properties, while `gl`, a number here, is
    // replaced by an object.
    EXPECT_EQ(evalJson("[qf.keep, typeof qf.pAdd, typeof gl]"), "[1,\"function\",\"object\"]");

    // Every start registers on the new global object.
    se::ScriptEngine::getInstance()->cleanup();
    startMachine({jsb_register_global_variables});
    // `qf.keep` is undefined on the fresh global object, and JSON writes undefined inside an array
    // as null.
    EXPECT_EQ(evalJson("[qf.keep, qf.pAdd({x:1, y:1}, {x:1, y:1}).x]"), "[null,2]");
}

TEST_F(GlobalFunctionsTest, ExtendPropertyNeedsEveryPiece)
{
    // Each step adds one piece and the call still fails: first there is no `ns`, then no
    // `qf.Class`, then an `extend` that is not a function, and last a target name that does not
    // exist.
    EXPECT_FALSE(jsb_set_extend_property("ns", "Thing"));
    eval("var ns = {Thing: {}};");
    EXPECT_FALSE(jsb_set_extend_property("ns", "Thing"));
    eval("qf.Class = {extend: {}};");
    EXPECT_FALSE(jsb_set_extend_property("ns", "Thing"));
    eval("qf.Class.extend = function () { return 'extended'; };");
    EXPECT_FALSE(jsb_set_extend_property("ns", "Missing"));
    EXPECT_FALSE(jsb_set_extend_property("missing", "Thing"));
    // The refused calls must not have left anything behind on the target.
    EXPECT_EQ(evalJson("ns.Thing.extend"), "undefined");
    EXPECT_TRUE(jsb_set_extend_property("ns", "Thing"));
    EXPECT_EQ(evalJson("[ns.Thing.extend === qf.Class.extend, ns.Thing.extend()]"), "[true,\"extended\"]");
}

TEST_F(GlobalFunctionsTest, RestartVMAsksTheDirectorToRestart)
{
    PlatformApplication application(qf::ApplicationProtocol::TargetPlatform::IPHONE);
    int restarts = 0;
    qf::ScriptEngineManager::getInstance()->setScriptEngine(new RestartRecorder(&restarts));
    qf::Director* director = directorWithView();

    eval("__restartVM()");
    // The request alone sends nothing; the restart event goes out once, during the next
    // mainLoop().
    EXPECT_EQ(restarts, 0);
    director->mainLoop();
    EXPECT_EQ(restarts, 1);

    endDirector();
    // Takes the recorder out of use while `restarts`, which it writes to, still exists. The
    // director is ended first, with the recorder still in place.
    qf::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
}

TEST_F(GlobalFunctionsTest, CloseEndsTheDirectorAndAsksTheApplicationToQuit)
{
    int quitRequests = 0;
    jsb_set_application_quit_handler([&quitRequests] { ++quitRequests; });
    qf::Director* director = directorWithView();

    eval("close()");
    // The quit handler runs during `close()` itself, while the director is only marked for its
    // next loop.
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(director->isPurgeDirectorInNextLoop());

    // The application cleans the script machine up when it quits, after the director's reset,
    // which script still hears: not after the frame's draw.
    director->getEventDispatcher()->dispatchCustomEvent(qf::Director::EVENT_AFTER_DRAW);
    EXPECT_TRUE(se::ScriptEngine::getInstance()->isValid());

    // Carries out the pending end, so that no director is left over for the next test.
    director->mainLoop();
}

TEST_F(GlobalFunctionsTest, CloseWithoutQuitHandlerEndsTheDirectorAndTheMachineAfterTheDraw)
{
    qf::Director* director = directorWithView();
    const std::string printed = captureOutput([&] { eval("close()"); });
    EXPECT_TRUE(contains(printed, "close: no application quit handler is installed")) << printed;
    EXPECT_TRUE(director->isPurgeDirectorInNextLoop());
    // The machine must outlive the `close()` call, which is itself running inside script.
    EXPECT_TRUE(se::ScriptEngine::getInstance()->isValid());

    // After the frame's draw the script machine is cleaned up, once.
    director->getEventDispatcher()->dispatchCustomEvent(qf::Director::EVENT_AFTER_DRAW);
    EXPECT_FALSE(se::ScriptEngine::getInstance()->isValid());
    // A fresh machine and a second after-draw event show that the cleanup was tied to that one
    // `close()`: if it ran on every draw, the new machine would be gone too.
    startMachine({jsb_register_global_variables});
    director->getEventDispatcher()->dispatchCustomEvent(qf::Director::EVENT_AFTER_DRAW);
    EXPECT_TRUE(se::ScriptEngine::getInstance()->isValid());
    endDirector();
}

} // namespace
