#pragma once

#include "NetworkTestSupport.h"
#include "bindings/BindingsFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qf::test {

// The script engine as a game meets it, with frames run until a script condition holds.
class ScriptNetworkTest : public BindingsTest {
protected:
    // Runs frames until the script expression is true.
    bool waitFor(const std::string& condition, double seconds = 10.0)
    {
        return pumpUntil([&] { return eval("!!(" + condition + ")").toBoolean(); }, seconds);
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    // The events the script saw (its global "seen"), as JSON.
    static std::string events() { return json("seen"); }
    // The code answers undefined and prints what includes message.
    static void expectRefusal(const std::string& code, const std::string& message)
    {
        std::string answer;
        const std::string text = output([&] { answer = json(code); });
        EXPECT_EQ(answer, "undefined") << code;
        EXPECT_TRUE(contains(text, message)) << code << "\n" << text;
    }
};

} // namespace qf::test
