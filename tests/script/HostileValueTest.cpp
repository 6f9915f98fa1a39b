#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/JavaScriptObjCBridge.h"
#include "script/CounterBinding.h"
#include "script/ScriptRuntimeSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Values a game script can hand to native code that fight back: proxies whose traps throw, getters
// that throw, objects whose text or number conversion throws.
const char* const kHostileValues = R"(
    var everyTrapThrows = new Proxy({}, new Proxy({}, {
        get: function (handler, trap) { return function () { throw 'trap ' + trap; }; }
    }));
    var throwingHas = new Proxy({}, {has: function () { throw 'has'; }});
    var throwingKeys = new Proxy({a: 1}, {ownKeys: function () { throw 'keys'; }});
    var revoked = (function () { var r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; })();
    var throwingPoint = {get x() { throw 'x getter'; }, y: 1};
    var throwingText = {toString: function () { throw 'no text'; }, valueOf: function () { throw 'no number'; }};
    var throwingElement = [{toString: function () { throw 'element text'; }}];
    var fakeHolder = {__qf_private_data: new Proxy({}, {})};
)";

struct HostileCall {
    const char* call;
    // Text the output must hold: the exception report, the failed call, the printed line.
    const char* printed;
};

// The first is the crash that a pending exception used to cause: the next argument's conversion
// gave a null object, and its private data was read through it.
const HostileCall kHostileCalls[] = {
    {"console.log(new Proxy({}, {has() { throw 1; }}), {})", "JS: [object Object] [object Object]"},
    {"console.log(throwingHas, {}, throwingHas, {})", "JS: [object Object] [object Object] [object Object]"},
    {"console.log(everyTrapThrows, {})", "JS: [object Object] [object Object]"},
    {"console.warn(revoked, {})", "JS: [WARN]: [object Object] [object Object]"},
    {"console.error(throwingElement, {})", "ERROR: element text, location: "},
    {"console.log(fakeHolder, {})", "JS: [object Object] [object Object]"},
    {"log(throwingText)", "ERROR: no text, location: "},
    {"log(everyTrapThrows)", "ERROR: trap get, location: "},
    {"qf.pAdd(throwingPoint, {x: 1, y: 1})", "ERROR: x getter, location: "},
    {"qf.pAdd(throwingPoint, {x: 1, y: 1})", "Failed to invoke qfpAdd"},
    {"qf.pDot(everyTrapThrows, everyTrapThrows)", "Failed to invoke qfpDot"},
    {"qf.pMult({x: 1, y: 2}, throwingText)", ""},
    // Finding an object's native pointer runs none of a proxy's traps.
    {"__isObjectValid(everyTrapThrows)", ""},
    {"__isObjectValid(revoked)", ""},
    // require throws its own error into the caller, without reading the value's text.
    {"try { require(throwingText); } catch (e) { log(e.message); }", "JS: require: the path of a script file is expected"},
    {"new JavaScriptObjCBridge().callStaticMethod(throwingText, everyTrapThrows)", "call (.) failed"},
    {"new JavaScriptObjCBridge(everyTrapThrows, throwingHas, {})", ""},
    {"ns.Counter.prototype.add.call(new Proxy({}, {has() { throw 1; }}), {})", "Failed to invoke js_counter_add"},
    {"ns.Counter.prototype.add.call(everyTrapThrows, 1)", "Failed to invoke js_counter_add"},
    {"new ns.Counter(everyTrapThrows).add(throwingHas)", "Failed to invoke js_counter_add"},
    {"ns.Counter.make(throwingText).value", ""},
};

class HostileValue : public ScriptMachineTest {
protected:
    void SetUp() override
    {
        startMachine({jsb_register_global_variables, register_javascript_bridge, [](se::Object* global) {
                          s_classes = registerCounterClasses(global);
                          return true;
                      }});
        eval(kHostileValues);
    }

    void TearDown() override
    {
        unregisterCounterClasses(&s_classes);
        ScriptMachineTest::TearDown();
    }

    static CounterClasses s_classes;
};

CounterClasses HostileValue::s_classes;

TEST_F(HostileValue, NativeFunctionsReportWhatIsThrownAndReturnCleanly)
{
    for (const HostileCall& hostile : kHostileCalls) {
        // The native function must return to the script with nothing pending: the next native
        // call in the same script then converts its plain arguments as usual.
        const std::string script = std::string(hostile.call) + "; qf.pAdd({x: 1, y: 2}, {x: 3, y: 4}).x";
        se::Value result;
        const std::string output = captureOutput([&] {
            EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(script.c_str(), -1, &result, "hostile.js"))
                << hostile.call;
        });
        EXPECT_TRUE(result.isNumber() && result.toNumber() == 4.0) << hostile.call << "\n" << output;
        EXPECT_TRUE(contains(output, hostile.printed)) << hostile.call << "\n" << output;
    }
}

TEST_F(HostileValue, KeysThatThrowFailTheConversionAndLeaveNothingPending)
{
    const se::Value proxy = eval("throwingKeys");
    const se::Value plain = eval("({a: 1})");
    std::vector<std::string> keys;
    qf::ValueMap map;
    se::Value a;
    const std::string output = captureOutput([&] {
        EXPECT_FALSE(proxy.toObject()->getAllKeys(&keys));
        EXPECT_FALSE(seval_to_qfvaluemap(proxy, &map));
        EXPECT_TRUE(plain.toObject()->getProperty("a", &a));
    });
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(a.toNumber(), 1.0);
    const size_t first = output.find("ERROR: keys, location: ");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("ERROR: keys, location: ", first + 1), std::string::npos) << output;
}

TEST_F(HostileValue, PropertyTestsThatThrowAreReported)
{
    const se::Value proxy = eval("new Proxy({}, {has() { throw 'has'; }, get() { return undefined; }})");
    se::Value data("kept");
    const std::string output = captureOutput([&] { EXPECT_FALSE(proxy.toObject()->getProperty("a", &data)); });
    EXPECT_EQ(data.toString(), "kept");
    EXPECT_TRUE(contains(output, "ERROR: has, location: ")) << output;
    EXPECT_EQ(eval("1 + 1").toNumber(), 2.0);
}

} // namespace
} // namespace qf::test
