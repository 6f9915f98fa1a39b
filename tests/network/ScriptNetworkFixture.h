#pragma once

#include "NetworkTestSupport.h"
#include "bindings/BindingsFixture.h"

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
};

} // namespace qf::test
