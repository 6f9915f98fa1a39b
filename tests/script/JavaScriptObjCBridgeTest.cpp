/*
 * Drives the script-to-Objective-C bridge against a class registered at run time, checking
 * argument conversion, result conversion and failure codes. A test gives that class a method with
 * a chosen signature, call() evaluates bridge.callStaticMethod in the script engine, and the
 * method's lambda stores what arrived in the fixture. Assertions then compare the JSON text of the
 * result, the stored arguments and the captured log. The class has to exist before methods are
 * added and is removed after each test.
 */
#include "scripting/script-engine/JavaScriptObjCBridge.h"

#include "platform/ios/ClassRuntime.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "script/ScriptRuntimeSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qf::MethodSignature;
using qf::RuntimeObject;
using qf::RuntimeType;
using qf::RuntimeValue;

// Many scripts below spell this name out literally, so a change here has to be made there too.
const char* const kClass = "QFBridgeTestClass";

class JavaScriptObjCBridgeTest : public qf::test::ScriptMachineTest {
protected:
    // The script global bridge is the receiver that call() uses, so its binding is registered
    // first. If the class can't be registered, GoogleTest skips the test body, which uses
    // testClass unchecked.
    void SetUp() override
    {
        testClass = qf::ClassRuntime::getInstance()->registerClass(kClass);
        ASSERT_NE(testClass, nullptr);
        startMachine({register_javascript_bridge});
        eval("var bridge = new JavaScriptObjCBridge();");
    }

    // The lambdas stored in the class hold the fixture's address, so the class leaves the shared
    // registry before the fixture is destroyed.
    void TearDown() override
    {
        qf::ClassRuntime::getInstance()->removeClass(kClass);
        ScriptMachineTest::TearDown();
    }

    // A method of the given signature that records what it receives and returns result.
    void addMethod(const std::string& selector, std::vector<RuntimeType> argumentTypes, RuntimeType resultType,
                   RuntimeValue result = RuntimeValue())
    {
        // Adding a selector again replaces its signature and result, which the table-driven tests
        // rely on. result is captured by value because the lambda runs after addMethod has
        // returned.
        testClass->addClassMethod(selector, MethodSignature{std::move(argumentTypes), resultType},
                                  [this, result](const std::vector<RuntimeValue>& arguments) {
                                      ++calls;
                                      received = arguments;
                                      return result;
                                  });
    }

    // The text is pasted into script source, so string arguments need their own quotes. The result
    // is JSON text: strings come back in double quotes, undefined as the bare word.
    std::string call(const std::string& arguments)
    {
        return evalJson("bridge.callStaticMethod(" + arguments + ")");
    }

    qf::RuntimeClass* testClass = nullptr;
    // Holds the latest call only; a call that fails before reaching the method leaves the earlier
    // arguments in place.
    std::vector<RuntimeValue> received;
    int calls = 0;
};

TEST_F(JavaScriptObjCBridgeTest, FewerThanTwoArgumentsPrintTheCountAndGiveUndefined)
{
    std::string result;
    const std::string printed = qf::test::captureOutput([&] { result = call("'" + std::string(kClass) + "'"); });
    EXPECT_EQ(result, "undefined");
    EXPECT_TRUE(contains(printed, "): wrong number of arguments: 1, was expecting >=2\n")) << printed;
    EXPECT_TRUE(contains(printed, "[ERROR] Failed to invoke JavaScriptObjCBridge_callStaticMethod, location: "))
        << printed;
}

TEST_F(JavaScriptObjCBridgeTest, IntAndStringArgumentsArriveConverted)
{
    addMethod("add:to:", {RuntimeType::Int, RuntimeType::Object}, RuntimeType::Int, RuntimeValue::integer(RuntimeType::Int, 9));
    EXPECT_EQ(call("'QFBridgeTestClass', 'add:to:', 41.9, 'text'"), "9");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type(), RuntimeType::Int);
    EXPECT_EQ(received[0].toInteger(), 41);
    ASSERT_TRUE(received[1].isObject());
    EXPECT_EQ(received[1].toObject().kind(), RuntimeObject::Kind::String);
    EXPECT_EQ(received[1].toObject().text(), "text");
}

// The codes told apart here are -2 for an argument count that differs from the signature, -5 for
// an unknown class, -3 for an unknown or empty selector and -1 for a value the declared type can't
// take.
TEST_F(JavaScriptObjCBridgeTest, FailedCallsGiveUndefinedWithTheirCode)
{
    addMethod("add:to:", {RuntimeType::Int, RuntimeType::Object}, RuntimeType::Int);
    addMethod("takesInt:", {RuntimeType::Int}, RuntimeType::Void);
    addMethod("takesNumber:", {RuntimeType::Bool}, RuntimeType::Void);
    struct Case {
        std::string arguments;
        std::string failedCall;
        const char* reason; // a platform-log line, or null
    };
    // The class argument 5 is turned into text and looked up as a name, hence -5. Booleans and
    // numbers don't stand in for each other: true is refused for Int, and 1 for Bool.
    const Case cases[] = {
        {"'QFBridgeTestClass', 'add:to:', 1", "call (QFBridgeTestClass.add:to:) failed, result code: -2", nullptr},
        {"'QFBridgeTestClass', 'add:to:', 1, 'a', 2", "call (QFBridgeTestClass.add:to:) failed, result code: -2",
         nullptr},
        {"'NoSuchClass', 'add:to:', 1, 'a'", "call (NoSuchClass.add:to:) failed, result code: -5", nullptr},
        {"5, 'add:to:', 1, 'a'", "call (5.add:to:) failed, result code: -5", nullptr},
        {"'QFBridgeTestClass', 'missing:', 1", "call (QFBridgeTestClass.missing:) failed, result code: -3",
         "QFBridgeTestClass.missing: method isn't found!"},
        {"'QFBridgeTestClass', '', 1", "call (QFBridgeTestClass.) failed, result code: -3", nullptr},
        {"'QFBridgeTestClass', 'takesInt:', {}", "call (QFBridgeTestClass.takesInt:) failed, result code: -1",
         "Unsupported argument type, se::Value::Type: 5"},
        {"'QFBridgeTestClass', 'takesInt:', true", "call (QFBridgeTestClass.takesInt:) failed, result code: -1",
         "Unsupported argument type: i"},
        {"'QFBridgeTestClass', 'takesNumber:', 1", "call (QFBridgeTestClass.takesNumber:) failed, result code: -1",
         "Unsupported argument type: B"},
    };
    for (const Case& c : cases) {
        std::string result;
        const std::string printed = qf::test::captureOutput([&] { result = call(c.arguments); });
        EXPECT_EQ(result, "undefined") << c.arguments;
        EXPECT_TRUE(contains(printed, "): " + c.failedCall + "\n")) << c.arguments << "\n" << printed;
        EXPECT_TRUE(contains(printed, "Failed to invoke JavaScriptObjCBridge_callStaticMethod")) << printed;
        if (c.reason) {
            EXPECT_TRUE(contains(printed, c.reason)) << c.arguments << "\n" << printed;
        }
    }
    // No row got as far as running a method, not even those whose first argument was valid.
    EXPECT_EQ(calls, 0);
}

TEST_F(JavaScriptObjCBridgeTest, NumbersAreStoredAsTheDeclaredType)
{
    struct Case {
        RuntimeType type;
        const char* number;
        double expected;
    };
    // Int and Long clamp to the 32-bit range, so 1e12 becomes 2147483647. Short, Char and their
    // unsigned forms wrap when the number is too large: 70000 - 65536 = 4464, 200 - 256 = -56, 257
    // - 256 = 1. For UnsignedInt and UnsignedChar, -1 becomes 0 instead of wrapping to the
    // maximum, and NaN becomes 0.
    const Case cases[] = {
        {RuntimeType::Int, "-7.9", -7},
        {RuntimeType::Int, "1e12", 2147483647},
        {RuntimeType::Long, "-1e12", -2147483648.0},
        {RuntimeType::Short, "70000", 4464},
        {RuntimeType::UnsignedInt, "-1", 0},
        {RuntimeType::UnsignedLong, "4294967295", 4294967295.0},
        {RuntimeType::UnsignedShort, "65537", 1},
        {RuntimeType::Float, "0.1", static_cast<double>(0.1f)},
        {RuntimeType::Double, "0.1", 0.1},
        {RuntimeType::Char, "200", -56},
        {RuntimeType::UnsignedChar, "257", 1},
        {RuntimeType::UnsignedChar, "-1", 0},
        {RuntimeType::Int, "NaN", 0},
    };
    for (const Case& c : cases) {
        addMethod("take:", {c.type}, RuntimeType::Void);
        EXPECT_EQ(call(std::string("'QFBridgeTestClass', 'take:', ") + c.number), "undefined");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].type(), c.type) << static_cast<char>(c.type);
        // The comparison is exact, so the Float row expects 0.1 rounded to float and widened back,
        // which differs from the double 0.1.
        EXPECT_EQ(received[0].toReal(), c.expected) << static_cast<char>(c.type) << " " << c.number;
    }

    // An Object parameter names no numeric type, so the number is boxed as a Double and keeps its
    // fraction.
    addMethod("take:", {RuntimeType::Object}, RuntimeType::Void);
    call("'QFBridgeTestClass', 'take:', 2.5");
    ASSERT_TRUE(received[0].isObject());
    EXPECT_EQ(received[0].toObject().kind(), RuntimeObject::Kind::Number);
    EXPECT_EQ(received[0].toObject().numberType(), RuntimeType::Double);
    EXPECT_EQ(received[0].toObject().numberValue(), 2.5);
}

TEST_F(JavaScriptObjCBridgeTest, BooleansUndefinedAndNullArguments)
{
    // Char takes a boolean as Bool does, which matters because Objective-C's BOOL is a signed char
    // on some targets. Null is accepted even for a scalar and arrives as zero.
    addMethod("flags:::", {RuntimeType::Bool, RuntimeType::Char, RuntimeType::Int}, RuntimeType::Void);
    EXPECT_EQ(call("'QFBridgeTestClass', 'flags:::', true, true, null"), "undefined");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].toInteger(), 1);
    EXPECT_EQ(received[1].toInteger(), 1);
    EXPECT_EQ(received[2].type(), RuntimeType::Int);
    EXPECT_EQ(received[2].toInteger(), 0);

    call("'QFBridgeTestClass', 'flags:::', false, false, undefined");
    EXPECT_EQ(received[0].toInteger(), 0);
    EXPECT_EQ(received[1].toInteger(), 0);
    EXPECT_EQ(received[2].toInteger(), 0);
}

TEST_F(JavaScriptObjCBridgeTest, ScalarResultsByTheirType)
{
    struct Case {
        RuntimeType type;
        RuntimeValue returned;
        std::string expected;
    };
    // A Char result becomes a script boolean, while UnsignedChar stays a number. -1 in an unsigned
    // type wraps to its maximum, 65536 - 1 = 65535 for UnsignedShort. In the last row the declared
    // Void wins over the returned 3, so script gets undefined.
    const Case cases[] = {
        {RuntimeType::Bool, RuntimeValue::integer(RuntimeType::Bool, 1), "true"},
        {RuntimeType::Char, RuntimeValue::integer(RuntimeType::Char, 0), "false"},
        {RuntimeType::Int, RuntimeValue::integer(RuntimeType::Int, -5), "-5"},
        {RuntimeType::Short, RuntimeValue::integer(RuntimeType::Short, -1), "-1"},
        {RuntimeType::UnsignedShort, RuntimeValue::integer(RuntimeType::UnsignedShort, -1), "65535"},
        {RuntimeType::UnsignedChar, RuntimeValue::integer(RuntimeType::UnsignedChar, 255), "255"},
        {RuntimeType::UnsignedLong, RuntimeValue::integer(RuntimeType::UnsignedLong, -1), "4294967295"},
        {RuntimeType::Float, RuntimeValue::real(RuntimeType::Float, 0.5), "0.5"},
        {RuntimeType::Double, RuntimeValue::real(RuntimeType::Double, 1e300), "1e+300"},
        {RuntimeType::Void, RuntimeValue::integer(RuntimeType::Int, 3), "undefined"},
    };
    for (const Case& c : cases) {
        addMethod("give", {}, c.type, c.returned);
        std::string result;
        const std::string printed = qf::test::captureOutput([&] { result = call("'QFBridgeTestClass', 'give'"); });
        EXPECT_EQ(result, c.expected) << static_cast<char>(c.type);
        // A failed call gives undefined too, so for the Void row the absence of an error line is
        // what shows success.
        EXPECT_FALSE(contains(printed, "[ERROR]")) << printed;
    }
}

// The result type is rejected only after the method has returned, so its side effects have
// happened although script sees a failure: calls is 1.
TEST_F(JavaScriptObjCBridgeTest, UnsupportedResultTypeFailsAfterTheCall)
{
    addMethod("wide", {}, RuntimeType::LongLong, RuntimeValue::integer(RuntimeType::LongLong, 1));
    std::string result;
    const std::string printed = qf::test::captureOutput([&] { result = call("'QFBridgeTestClass', 'wide'"); });
    EXPECT_EQ(result, "undefined");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(contains(printed, "not support return type = q")) << printed;
    EXPECT_TRUE(contains(printed, "call (QFBridgeTestClass.wide) failed, result code: -1")) << printed;
}

TEST_F(JavaScriptObjCBridgeTest, ObjectResults)
{
    struct Case {
        RuntimeObject returned;
        std::string expected;
    };
    // Boxed Bool and Char values become booleans, Int and Double stay numbers, and LongLong gives
    // undefined. The bytes C3 A9 are valid UTF-8 and pass through, but FF can't occur in UTF-8, so
    // that text becomes null. A dictionary gives undefined, while the other kind of object becomes
    // its text.
    const Case cases[] = {
        {RuntimeObject::nil(), "undefined"},
        {RuntimeObject::number(1, RuntimeType::Bool), "true"},
        {RuntimeObject::number(0, RuntimeType::Char), "false"},
        {RuntimeObject::number(-3, RuntimeType::Int), "-3"},
        {RuntimeObject::number(2.5, RuntimeType::Double), "2.5"},
        {RuntimeObject::number(123456789012.0, RuntimeType::LongLong), "undefined"},
        {RuntimeObject::string("h\xC3\xA9llo"), "\"h\xC3\xA9llo\""},
        {RuntimeObject::string("bad \xFF text"), "null"},
        {RuntimeObject::dictionary({{"key", qf::Value("value")}}), "undefined"},
        {RuntimeObject::other("(1, 2)"), "\"(1, 2)\""},
    };
    for (const Case& c : cases) {
        addMethod("object", {}, RuntimeType::Object, RuntimeValue::object(c.returned));
        EXPECT_EQ(call("'QFBridgeTestClass', 'object'"), c.expected);
    }
}

// The constructor hands its arguments to a script _ctor found on the prototype, so 2 + 3 gives 5.
// The hook is deleted again because all bridges in this engine share that prototype.
TEST_F(JavaScriptObjCBridgeTest, ConstructorCallsScriptInitialiser)
{
    EXPECT_EQ(evalJson("(function(){ JavaScriptObjCBridge.prototype._ctor = function(a, b) { this.got = a + b; };"
                       " var made = new JavaScriptObjCBridge(2, 3); delete JavaScriptObjCBridge.prototype._ctor;"
                       " return made.got; })()"),
              "5");
}

TEST_F(JavaScriptObjCBridgeTest, CollectedBridgesAreFinalized)
{
    // Clearing the fixture's own bridge as well leaves no script variable holding one when the
    // collector runs.
    eval("for (var i = 0; i < 100; ++i) { new JavaScriptObjCBridge(); } bridge = null;");
    se::ScriptEngine::getInstance()->garbageCollect();
    addMethod("ping", {}, RuntimeType::Int, RuntimeValue::integer(RuntimeType::Int, 1));
    // call() would go through bridge, which is now null, so a new object makes the call.
    EXPECT_EQ(evalJson("new JavaScriptObjCBridge().callStaticMethod('QFBridgeTestClass', 'ping')"), "1");
}

} // namespace
