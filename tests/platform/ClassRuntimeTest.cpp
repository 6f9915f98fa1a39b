/*
 * Fixes the rules by which native methods are found by name and called with typed values. A class
 * name leads to a class and a selector to a method, whose signature then decides the type of every
 * argument and of the result. The value conversions are tested on their own first and then again
 * as invocation applies them. The registry is shared by the whole process, so the test that uses
 * it removes its class again, while the others work on local objects.
 */
#include "platform/ios/ClassRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using qf::ClassRuntime;
using qf::MethodSignature;
using qf::RuntimeObject;
using qf::RuntimeType;
using qf::RuntimeValue;

// An empty name is refused with null, and lookup is case-sensitive. Registering a name again
// returns the existing class object rather than a new one.
TEST(ClassRuntimeTest, OnlyRegisteredClassesAreFound)
{
    ClassRuntime* runtime = ClassRuntime::getInstance();
    EXPECT_EQ(runtime->lookUpClass("QFRuntimeTestClass"), nullptr);
    EXPECT_EQ(runtime->registerClass(""), nullptr);

    qf::RuntimeClass* cls = runtime->registerClass("QFRuntimeTestClass");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name(), "QFRuntimeTestClass");
    EXPECT_EQ(runtime->registerClass("QFRuntimeTestClass"), cls);
    EXPECT_EQ(runtime->lookUpClass("QFRuntimeTestClass"), cls);
    EXPECT_EQ(runtime->lookUpClass("qfruntimetestclass"), nullptr);

    runtime->removeClass("QFRuntimeTestClass");
    EXPECT_EQ(runtime->lookUpClass("QFRuntimeTestClass"), nullptr);
}

TEST(ClassRuntimeTest, MethodsAreFoundBySelectorAndReplaced)
{
    qf::RuntimeClass cls("Local");
    // Builds implementations that differ only in the number they return, so the result shows which
    // one is installed.
    const auto returning = [](int64_t value) {
        return [value](const std::vector<RuntimeValue>&) { return RuntimeValue::integer(RuntimeType::Int, value); };
    };
    EXPECT_FALSE(cls.addClassMethod("", MethodSignature{{}, RuntimeType::Int}, returning(1)));
    // A method without an implementation is refused and leaves no entry behind, so a later lookup
    // cannot find something uncallable.
    EXPECT_FALSE(cls.addClassMethod("empty", MethodSignature{{}, RuntimeType::Int}, nullptr));
    EXPECT_EQ(cls.classMethod("empty"), nullptr);

    ASSERT_TRUE(cls.addClassMethod("value", MethodSignature{{}, RuntimeType::Int}, returning(1)));
    ASSERT_TRUE(cls.addClassMethod("value", MethodSignature{{}, RuntimeType::Int}, returning(2)));
    ASSERT_NE(cls.classMethod("value"), nullptr);
    // The second registration under the same selector wins, hence 2.
    EXPECT_EQ(cls.classMethod("value")->invoke({}).toInteger(), 2);
    // The colon is part of the selector, so this names a different method.
    EXPECT_EQ(cls.classMethod("value:"), nullptr);
}

// The low bits are kept and read in the target type: as a Char 200 becomes 200 - 256 = -56, and as
// a Short 70000 becomes 70000 - 65536 = 4464. Long and UnsignedLong are 32 bits wide here whatever
// the host uses. Bool does not truncate: any nonzero value becomes 1.
TEST(ClassRuntimeTest, IntegersAreNarrowedToTheirType)
{
    struct Case {
        RuntimeType type;
        int64_t given;
        int64_t stored;
    };
    const Case cases[] = {
        {RuntimeType::Char, 200, -56},
        {RuntimeType::UnsignedChar, -1, 255},
        {RuntimeType::Short, 70000, 4464},
        {RuntimeType::UnsignedShort, -1, 65535},
        {RuntimeType::Int, 0x1'0000'0005, 5},
        {RuntimeType::Int, 0xFFFF'FFFF, -1},
        {RuntimeType::Long, 0x8000'0000, std::numeric_limits<int32_t>::min()},
        {RuntimeType::UnsignedInt, -1, 0xFFFF'FFFF},
        {RuntimeType::UnsignedLong, -2, 0xFFFF'FFFE},
        {RuntimeType::LongLong, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
        {RuntimeType::Bool, 42, 1},
        {RuntimeType::Bool, 0, 0},
        {RuntimeType::Double, -3, -3},
    };
    for (const Case& c : cases) {
        const RuntimeValue value = RuntimeValue::integer(c.type, c.given);
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(value.toInteger(), c.stored) << static_cast<char>(c.type) << " " << c.given;
    }
}

// Fractions are cut towards zero, so -7.9 gives -7. NaN and values beyond the integer range give
// 0, because casting them directly is undefined behaviour in C++.
TEST(ClassRuntimeTest, RealsConvertWithoutOverflow)
{
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Float, 0.1).toReal(), static_cast<double>(0.1f));
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Double, 0.1).toReal(), 0.1);
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Int, -7.9).toInteger(), -7);
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Int, std::nan("")).toInteger(), 0);
    EXPECT_EQ(RuntimeValue::real(RuntimeType::LongLong, 1e300).toInteger(), 0);
    EXPECT_EQ(RuntimeValue::real(RuntimeType::LongLong, -HUGE_VAL).toInteger(), 0);
    // The Double slot can hold 1e300; only reading it as an integer gives 0.
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Double, 1e300).toInteger(), 0);
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Double, -2.5).toInteger(), -2);
}

// Numbers and objects never convert into each other: the string "5" is not parsed, and an integer
// read as an object is nil.
TEST(ClassRuntimeTest, SlotsOfOtherTypesReadAsZero)
{
    const RuntimeValue string = RuntimeValue::object(RuntimeObject::string("5"));
    EXPECT_EQ(string.toInteger(), 0);
    EXPECT_EQ(string.toReal(), 0.0);
    EXPECT_EQ(string.convertedTo(RuntimeType::Int).toInteger(), 0);
    EXPECT_EQ(string.convertedTo(RuntimeType::Object).toObject().text(), "5");
    EXPECT_TRUE(RuntimeValue::integer(RuntimeType::Int, 3).convertedTo(RuntimeType::Object).toObject().isNil());
    EXPECT_TRUE(RuntimeValue::integer(RuntimeType::Int, 3).toObject().isNil());
    // Two steps: 300.7 is cut to 300, which then wraps in a Char to 300 - 256 = 44.
    EXPECT_EQ(RuntimeValue::real(RuntimeType::Double, 300.7).convertedTo(RuntimeType::Char).toInteger(), 44);
}

TEST(ClassRuntimeTest, InvocationFillsMissingArgumentsAndReadsTheDeclaredResult)
{
    std::vector<RuntimeValue> received;
    // The implementation deliberately returns a Double although UnsignedChar is declared, so the
    // test can see the result being converted.
    const qf::ClassMethod method(MethodSignature{{RuntimeType::Int, RuntimeType::Double, RuntimeType::Object},
                                                 RuntimeType::UnsignedChar},
                                 [&received](const std::vector<RuntimeValue>& arguments) {
                                     // Copied out so that the arguments can be examined after the
                                     // call has returned.
                                     received = arguments;
                                     return RuntimeValue::real(RuntimeType::Double, 511.9);
                                 });

    // Gives one slot per declared parameter, already carrying its type, for a caller to fill.
    const std::vector<RuntimeValue> slots = method.makeArguments();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].type(), RuntimeType::Int);
    EXPECT_EQ(slots[1].type(), RuntimeType::Double);
    EXPECT_TRUE(slots[2].isObject());

    const RuntimeValue result = method.invoke({RuntimeValue::integer(RuntimeType::Int, 4)});
    EXPECT_EQ(result.type(), RuntimeType::UnsignedChar);
    // 511.9 is cut to 511 and wraps in eight bits to 511 - 256 = 255.
    EXPECT_EQ(result.toInteger(), 255);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].toInteger(), 4);
    EXPECT_EQ(received[1].type(), RuntimeType::Double);
    // Parameters that were not passed arrive as zero or nil of their declared type, so an
    // implementation can index all three without checking the size.
    EXPECT_EQ(received[1].toReal(), 0.0);
    EXPECT_TRUE(received[2].toObject().isNil());

    std::vector<RuntimeValue> surplus(5, RuntimeValue::integer(RuntimeType::Int, 1));
    method.invoke(surplus);
    // Five arguments were passed, but the implementation sees only the three that were declared.
    EXPECT_EQ(received.size(), 3u);
}

// The implementation still runs, but the 7 it returns is dropped because the signature declares no
// result.
TEST(ClassRuntimeTest, VoidMethodsGiveAnEmptyResult)
{
    int runs = 0;
    const qf::ClassMethod method(MethodSignature{{}, RuntimeType::Void}, [&runs](const std::vector<RuntimeValue>&) {
        ++runs;
        return RuntimeValue::integer(RuntimeType::Int, 7);
    });
    const RuntimeValue result = method.invoke({});
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(result.type(), RuntimeType::Void);
    EXPECT_EQ(result.toInteger(), 0);
}

TEST(ClassRuntimeTest, ObjectsKeepWhatTheyWereMadeFrom)
{
    // A number object remembers the type it was made from beside its value, which is read back as
    // a double. Without a given type it counts as Double.
    const RuntimeObject number = RuntimeObject::number(3, RuntimeType::LongLong);
    EXPECT_EQ(number.kind(), RuntimeObject::Kind::Number);
    EXPECT_EQ(number.numberType(), RuntimeType::LongLong);
    EXPECT_EQ(number.numberValue(), 3.0);
    EXPECT_EQ(RuntimeObject::number(1).numberType(), RuntimeType::Double);

    const RuntimeObject dictionary = RuntimeObject::dictionary({{"a", qf::Value(1)}});
    EXPECT_EQ(dictionary.kind(), RuntimeObject::Kind::Dictionary);
    EXPECT_EQ(dictionary.entries().at("a").asInt(), 1);
    EXPECT_EQ(RuntimeObject::other("<thing>").text(), "<thing>");
    EXPECT_EQ(qf::typeEncoding(RuntimeType::UnsignedShort), "S");
}

} // namespace
