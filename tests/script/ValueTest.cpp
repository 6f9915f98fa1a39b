/*
 * Checks se::Value, the tagged value that carries primitives, strings and objects between native
 * code and script. The ScriptValue tests cover construction, number reading, text and copying with
 * plain TEST, since primitives need no running engine. The ScriptValueObject tests use the engine
 * fixture, because they create real objects and follow their reference and root counts as values
 * are copied, moved, reassigned and destroyed. In those, the test keeps the reference it got at
 * creation and must release it at the end.
 */
#include "script/ScriptEngineFixture.h"

#include <cmath>
#include <limits>
#include <utility>

namespace qf::test {
namespace {

using se::Value;

// The number column is compared just for numbers and booleans; for the other types its 0 is a
// filler. The case 4000000000 is above the int32_t maximum, so it would come out negative if the
// unsigned constructor went through a signed integer.
TEST(ScriptValue, ConstructorsGiveTheirTypes)
{
    struct Case {
        Value value;
        Value::Type type;
        double number;
    };
    const Case cases[] = {
        {Value(), Value::Type::Undefined, 0},
        {Value(true), Value::Type::Boolean, 1},
        {Value(int8_t(-8)), Value::Type::Number, -8},
        {Value(uint8_t(200)), Value::Type::Number, 200},
        {Value(int16_t(-300)), Value::Type::Number, -300},
        {Value(uint16_t(60000)), Value::Type::Number, 60000},
        {Value(int32_t(-70000)), Value::Type::Number, -70000},
        {Value(uint32_t(4000000000u)), Value::Type::Number, 4000000000.0},
        {Value(0.25f), Value::Type::Number, 0.25},
        {Value(1.5), Value::Type::Number, 1.5},
        {Value("text"), Value::Type::String, 0},
        {Value(std::string("text")), Value::Type::String, 0},
        {Value(static_cast<const char*>(nullptr)), Value::Type::Null, 0},
        {Value(static_cast<se::Object*>(nullptr)), Value::Type::Null, 0},
        {Value::Null, Value::Type::Null, 0},
        {Value::Undefined, Value::Type::Undefined, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.getType(), c.type) << c.value.toStringForce();
        if (c.type == Value::Type::Number || c.type == Value::Type::Boolean) {
            EXPECT_EQ(c.value.toNumber(), c.number);
        }
    }
}

// The value first holds text, so a setter that ignored a null pointer would leave it a string.
// Asking for a root along with a null object leaves nothing to root, hence isAutoRooted stays
// false.
TEST(ScriptValue, NullPointersGiveNullNotEmptyString)
{
    Value v("text");
    v.setString(static_cast<const char*>(nullptr));
    EXPECT_TRUE(v.isNull());
    v.setObject(static_cast<se::Object*>(nullptr), true);
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.isAutoRooted());
}

// Readers first drop the fraction, then clamp to the 32-bit range, and the narrow ones keep the
// low bits of that. So 300 (0x12C) read as 8 bits gives 0x2C = 44, but -5 read as uint8_t gives 0
// and not 251, because the unsigned clamp comes before the narrowing. NaN reads as 0, and toLong
// and toUlong keep to 32 bits whatever the width of long on the platform.
TEST(ScriptValue, IntegerReadersTruncateClampAndKeepLowBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Value(3.9).toInt32(), 3);
    EXPECT_EQ(Value(-3.9).toInt32(), -3);
    EXPECT_EQ(Value(-1.0).toUint32(), 0u);
    EXPECT_EQ(Value(300.0).toInt8(), 44);
    EXPECT_EQ(Value(300.0).toUint8(), 44);
    EXPECT_EQ(Value(70000.0).toUint16(), 70000 & 0xffff);
    EXPECT_EQ(Value(-5.0).toUint8(), 0);
    EXPECT_EQ(Value(1e12).toInt32(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Value(-1e12).toLong(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Value(1e12).toUlong(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(Value(nan).toInt32(), 0);
    EXPECT_EQ(Value(nan).toUint32(), 0u);
    const Value yes(true);
    EXPECT_EQ(yes.toInt8(), 1);
    EXPECT_EQ(yes.toInt16(), 1);
    EXPECT_EQ(yes.toInt32(), 1);
    EXPECT_EQ(yes.toUint8(), 1);
    EXPECT_EQ(yes.toUint16(), 1);
    EXPECT_EQ(yes.toUint32(), 1u);
    EXPECT_EQ(yes.toFloat(), 1.0f);
    EXPECT_EQ(Value::Null.toNumber(), 0.0);
}

TEST(ScriptValue, LongSettersTakeThirtyTwoBitIntegers)
{
    Value v;
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one negated int literal.
    v.setLong(-2147483647 - 1);
    EXPECT_EQ(v.toNumber(), -2147483648.0);
    v.setUlong(4294967295u);
    EXPECT_EQ(v.toNumber(), 4294967295.0);
}

// Whole numbers print without decimals, even beyond 32 bits as 1e12 shows, and others with six
// decimals, so 2.5 becomes "2.500000" and not script's "2.5". Negative zero loses its sign.
TEST(ScriptValue, ToStringForceOfPrimitives)
{
    const std::pair<Value, const char*> cases[] = {
        {Value(), "undefined"},
        {Value::Null, "null"},
        {Value(3.0), "3"},
        {Value(2.5), "2.500000"},
        {Value(-0.0), "0"},
        {Value(-7.0), "-7"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value("a b"), "a b"},
        {Value(1e12), "1000000000000"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Value(-std::numeric_limits<double>::infinity()), "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first.toStringForce(), c.second);
    }
}

// Switching from string to number and back must release the old text and build a new one. The
// empty std::string still makes a String value, unlike a null char pointer, which gives Null.
TEST(ScriptValue, TypeChangesCreateAndFreeTheString)
{
    Value v("some text that does not fit a small string buffer at all");
    v.setNumber(4);
    EXPECT_TRUE(v.isNumber());
    EXPECT_EQ(v.toNumber(), 4.0);
    v.setString(std::string());
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.toString(), "");
}

TEST(ScriptValue, CopyIsDeepAndMoveEmptiesTheSource)
{
    Value original("hello");
    Value copy(original);
    copy.setString("changed");
    EXPECT_EQ(original.toString(), "hello");

    // Assigning a value to itself must keep its text; an assignment that freed its own string
    // before copying would lose it.
    Value& self = original;
    original = self;
    EXPECT_EQ(original.toString(), "hello");

    Value moved(std::move(original));
    EXPECT_EQ(moved.toString(), "hello");
    // A moved-from value is Undefined, a firmer promise than the unspecified state that moved-from
    // standard strings have.
    EXPECT_TRUE(original.isUndefined());

    Value target(1.0);
    target = std::move(moved);
    EXPECT_EQ(target.toString(), "hello");
    EXPECT_TRUE(moved.isUndefined());
}

using ScriptValueObject = ScriptEngineTest;

// Each Value holding the object adds one reference, and one root as well if it was made rooted.
// Starting from the creator's single reference, plain makes 2, rooted 3 and the copy 4, with the
// copy adding a second root. Moving hands over both, so the counts stay at 4 and 2.
TEST_F(ScriptValueObject, ObjectValueHoldsOneReferenceAndAnOptionalRoot)
{
    se::Object* obj = se::Object::createPlainObject();
    {
        Value plain(obj);
        EXPECT_EQ(obj->getRefCount(), 2u);
        EXPECT_EQ(obj->getRootCount(), 0u);
        Value rooted(obj, true);
        EXPECT_EQ(obj->getRefCount(), 3u);
        EXPECT_EQ(obj->getRootCount(), 1u);
        Value copyOfRooted(rooted);
        EXPECT_EQ(obj->getRootCount(), 2u);
        EXPECT_TRUE(copyOfRooted.isAutoRooted());
        Value moved(std::move(copyOfRooted));
        EXPECT_EQ(obj->getRefCount(), 4u);
        EXPECT_EQ(obj->getRootCount(), 2u);
    }
    // The end of the scope destroyed the values, and the emptied copyOfRooted must not release
    // anything a second time.
    EXPECT_EQ(obj->getRefCount(), 1u);
    EXPECT_EQ(obj->getRootCount(), 0u);
    obj->decRef();
}

// Roots taken outside the Value are not its own to drop. The test's root makes 1 and the first
// setObject 2; repeating it adds nothing, and passing false gives back just the Value's root while
// its reference stays.
TEST_F(ScriptValueObject, SettingTheSameObjectAgainOnlyAlignsTheRoot)
{
    se::Object* obj = se::Object::createPlainObject();
    obj->root();
    {
        Value v;
        v.setObject(obj, true);
        v.setObject(obj, true);
        EXPECT_EQ(obj->getRootCount(), 2u);
        EXPECT_EQ(obj->getRefCount(), 2u);
        v.setObject(obj, false);
        EXPECT_EQ(obj->getRootCount(), 1u);
        EXPECT_EQ(obj->getRefCount(), 2u);
        // Rooted again before the scope ends, so the destructor has both a root and a reference to
        // give back, leaving the test's own 1 and 1.
        v.setObject(obj, true);
    }
    EXPECT_EQ(obj->getRootCount(), 1u);
    EXPECT_EQ(obj->getRefCount(), 1u);
    obj->unroot();
    obj->decRef();
}

TEST_F(ScriptValueObject, ReplacingTheObjectReleasesTheOldOne)
{
    se::Object* first = se::Object::createPlainObject();
    se::Object* second = se::Object::createPlainObject();
    Value v(first, true);
    // The new object is set without a root although the old one had one: the old root must go with
    // the first object and not carry over to the second.
    v.setObject(second, false);
    EXPECT_EQ(first->getRefCount(), 1u);
    EXPECT_EQ(first->getRootCount(), 0u);
    EXPECT_EQ(second->getRefCount(), 2u);
    EXPECT_EQ(second->getRootCount(), 0u);
    // Changing to a primitive type releases the held object just as replacing it does.
    v.setNumber(1);
    EXPECT_EQ(second->getRefCount(), 1u);
    first->decRef();
    second->decRef();
}

// Objects give the text that script's own conversion gives, so arrays and typed arrays are joined
// with commas and a function shows its source.
TEST_F(ScriptValueObject, ToStringForceOfObjectsUsesTheirText)
{
    EXPECT_EQ(evalValue("({a: 1})").toStringForce(), "[object Object]");
    EXPECT_EQ(evalValue("[1, 'x']").toStringForce(), "1,x");
    EXPECT_EQ(evalValue("new ArrayBuffer(4)").toStringForce(), "[object ArrayBuffer]");
    EXPECT_EQ(evalValue("new Int8Array([1, 2])").toStringForce(), "1,2");
    EXPECT_EQ(evalValue("(function f() { return 1; })").toStringForce(), "function f() { return 1; }");
}

} // namespace
} // namespace qf::test
