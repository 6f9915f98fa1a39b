#pragma once

#include "scripting/script-engine/SeApi.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {

// Standard output while the function runs.
template <typename Function>
std::string captureOutput(Function&& function)
{
    ::testing::internal::CaptureStdout();
    function();
    return ::testing::internal::GetCapturedStdout();
}

// A running script engine for each test; the singleton is destroyed afterwards so every test
// starts from a fresh machine.
class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(engine->init());
    }

    void TearDown() override { se::ScriptEngine::destroyInstance(); }

    bool eval(const std::string& script, se::Value* result = nullptr)
    {
        return engine->evalString(script.c_str(), -1, result, "test.js");
    }

    // The script value of an expression; fails the test when it throws.
    se::Value evalValue(const std::string& expression)
    {
        se::Value result;
        EXPECT_TRUE(eval(expression, &result)) << expression;
        return result;
    }

    se::Object* global() const { return engine->getGlobalObject(); }

    se::ScriptEngine* engine = nullptr;
};

// Finalizers run only inside a collection; only a synchronous one lets a test wait for them.
inline bool hasSynchronousGarbageCollection()
{
#ifdef QF_HAVE_SYNCHRONOUS_GC
    return true;
#else
    return false;
#endif
}

#define QF_REQUIRE_SYNCHRONOUS_GC()                                                                \
    do {                                                                                           \
        if (!::qf::test::hasSynchronousGarbageCollection()) {                                      \
            GTEST_SKIP() << "the script machine offers no synchronous garbage collection";         \
        }                                                                                          \
    } while (false)

} // namespace qf::test
