#include "script/ScriptEngineFixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qf::test {
namespace {

using namespace std::chrono_literals;

// A test whose script is never stopped would hang: the alarm ends the test program instead.
class ScriptTermination : public ScriptEngineTest {
protected:
    void SetUp() override
    {
        se::ScriptEngine::setStopChecks(true);
        if (!se::ScriptEngine::hasStopChecks()) {
            se::ScriptEngine::setStopChecks(false);
            GTEST_SKIP() << "this script machine cannot stop a running script";
        }
        ScriptEngineTest::SetUp();
        alarm(60);
    }

    void TearDown() override
    {
        alarm(0);
        se::ScriptEngine::cancelTermination();
        ScriptEngineTest::TearDown();
        se::ScriptEngine::setStopChecks(false);
    }

    // Asks for the stop from another thread, as a signal handler or the shell's timer would, delay
    // after the script is about to start: counted from the thread's own start, a loaded machine
    // could ask before the script runs, and a script asked to stop before it starts is not run.
    static std::thread requestTerminationAfter(const std::atomic<bool>& starting, std::chrono::milliseconds delay)
    {
        return std::thread([&starting, delay] {
            while (!starting) {
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(delay);
            se::ScriptEngine::requestTermination();
        });
    }
};

TEST_F(ScriptTermination, AStopRequestEndsAScriptThatNeverReturns)
{
    for (const char* script : {"while (true) {}", "var o = {get x() { for (;;) {} }}; o.x;",
                               "for (;;) { try { while (true) {} } catch (e) {} }"}) {
        std::atomic<bool> starting{false};
        std::thread requester = requestTerminationAfter(starting, 200ms);
        const auto start = std::chrono::steady_clock::now();
        const std::string output = captureOutput([&] {
            starting = true;
            EXPECT_FALSE(engine->evalString(script, -1, nullptr, "forever.js"));
        });
        requester.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << script;
        EXPECT_NE(output.find("forever.js did not return; it was stopped"), std::string::npos) << output;
        se::ScriptEngine::cancelTermination();
    }
    EXPECT_EQ(evalValue("1 + 1").toNumber(), 2.0);
}

TEST_F(ScriptTermination, WhileAStopIsAskedNoScriptStarts)
{
    ASSERT_TRUE(eval("var calls = 0; function f() { ++calls; }"));
    se::Value function = evalValue("f");
    se::ScriptEngine::requestTermination();
    const std::string output = captureOutput([&] {
        EXPECT_FALSE(eval("calls = 100;"));
        EXPECT_FALSE(function.toObject()->call(se::EmptyValueArray, nullptr));
    });
    EXPECT_NE(output.find("the game is being stopped, test.js is not evaluated"), std::string::npos) << output;
    se::ScriptEngine::cancelTermination();
    EXPECT_EQ(evalValue("calls").toNumber(), 0.0);
}

TEST_F(ScriptTermination, LongScriptsAreNotLimitedWhenNoStopIsAsked)
{
    // Many periods of the machine's stop check pass while this runs.
    const se::Value busy = evalValue("var end = Date.now() + 400, turns = 0; while (Date.now() < end) ++turns; turns");
    EXPECT_GT(busy.toNumber(), 0.0);
}

} // namespace
} // namespace qf::test
