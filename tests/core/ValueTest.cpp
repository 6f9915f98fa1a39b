/*
 * Pins down how a Value stores one of eleven kinds and converts between them. The first tests fix
 * the kinds and the result of each scalar reader; the next follow the heap-held contents through
 * copy, move and assignment, where addresses show whether a holder was kept, replaced or handed
 * over. The rest cover readers called on the wrong kind, reset and the text form. That text form
 * spells out a whole tree, so the assignment tests also use it to compare nested values in one
 * step.
 */
#include "core/base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using qf::Value;
using qf::ValueMap;
using qf::ValueMapIntKey;
using qf::ValueVector;
using Type = qf::Value::Type;

TEST(Value, KindCodesAreFixed)
{
    // Written as literal numbers, so reordering the enumerators fails here. The codes also show up
    // in the message printed when a container reader meets another kind.
    const std::pair<Type, int> codes[] = {
        {Type::NONE, 0},   {Type::BYTE, 1},    {Type::INTEGER, 2}, {Type::UNSIGNED, 3},
        {Type::FLOAT, 4},  {Type::DOUBLE, 5},  {Type::BOOLEAN, 6}, {Type::STRING, 7},
        {Type::VECTOR, 8}, {Type::MAP, 9},     {Type::INT_KEY_MAP, 10},
    };
    for (const auto& [type, code] : codes) {
        EXPECT_EQ(static_cast<int>(type), code);
    }
    EXPECT_EQ(sizeof(Type), 4u);
}

TEST(Value, ConstructorsTakeTheKindOfTheArgument)
{
    EXPECT_EQ(Value().getType(), Type::NONE);
    // The cast matters: a plain 7 is an int and would give INTEGER.
    EXPECT_EQ(Value(static_cast<unsigned char>(7)).getType(), Type::BYTE);
    EXPECT_EQ(Value(7).getType(), Type::INTEGER);
    EXPECT_EQ(Value(7u).getType(), Type::UNSIGNED);
    EXPECT_EQ(Value(1.5f).getType(), Type::FLOAT);
    EXPECT_EQ(Value(1.5).getType(), Type::DOUBLE);
    EXPECT_EQ(Value(true).getType(), Type::BOOLEAN);
    // A literal decays to a pointer, which also converts to bool, so the character overload has to
    // win here.
    EXPECT_EQ(Value("text").getType(), Type::STRING);
    EXPECT_EQ(Value(std::string("text")).getType(), Type::STRING);
    EXPECT_EQ(Value(ValueVector{}).getType(), Type::VECTOR);
    EXPECT_EQ(Value(ValueMap{}).getType(), Type::MAP);
    EXPECT_EQ(Value(ValueMapIntKey{}).getType(), Type::INT_KEY_MAP);

    // A null pointer becomes an empty string and not NONE, so the kind still follows the
    // argument's type.
    const Value fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.getType(), Type::STRING);
    EXPECT_EQ(fromNull.asString(), "");
}

TEST(Value, NullIsNone)
{
    EXPECT_EQ(Value::Null.getType(), Type::NONE);
    EXPECT_TRUE(Value::Null.isNull());
}

// One row per source value: what each scalar reader gives.
struct ConversionRow {
    const char* name;
    Value value;
    unsigned char asByte;
    int asInt;
    unsigned int asUnsigned;
    float asFloat;
    double asDouble;
    bool asBool;
    std::string asString;
};

TEST(Value, ScalarReadersFollowTheConversionTable)
{
    // Each row lists the expected results in the order of the struct's fields. The pairs around
    // zero, the 8-bit limit and the 32-bit limits matter most: they show where a reader wraps,
    // where it clamps and where it cuts off a fraction.
    const ConversionRow rows[] = {
        {"none", Value(), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"byte 65", Value(static_cast<unsigned char>(65)), 65, 65, 65, 65.0f, 65.0, true, "A"},
        {"byte 0", Value(static_cast<unsigned char>(0)), 0, 0, 0, 0.0f, 0.0, false, std::string(1, '\0')},
        {"integer -3", Value(-3), 253, -3, 4294967293u, -3.0f, -3.0, true, "-3"},
        {"integer 0", Value(0), 0, 0, 0, 0.0f, 0.0, false, "0"},
        {"integer 300", Value(300), 44, 300, 300, 300.0f, 300.0, true, "300"},
        {"unsigned max", Value(4294967295u), 255, -1, 4294967295u, 4294967296.0f, 4294967295.0, true,
         "4294967295"},
        {"float 1.5", Value(1.5f), 1, 1, 1, 1.5f, 1.5, true, "1.5000000"},
        {"float 2.9", Value(2.9f), 2, 2, 2, 2.9f, static_cast<double>(2.9f), true, "2.9000001"},
        {"float 300", Value(300.0f), 44, 300, 300, 300.0f, 300.0, true, "300.0000000"},
        {"float -5", Value(-5.0f), 0, -5, 0, -5.0f, -5.0, true, "-5.0000000"},
        {"float -1", Value(-1.0f), 0, -1, 0, -1.0f, -1.0, true, "-1.0000000"},
        {"float 0", Value(0.0f), 0, 0, 0, 0.0f, 0.0, false, "0.0000000"},
        {"double 0.1", Value(0.1), 0, 0, 0, 0.1f, 0.1, true, "0.1000000000000000"},
        {"double -2.9", Value(-2.9), 0, -2, 0, -2.9f, -2.9, true, "-2.8999999999999999"},
        {"double 1e20", Value(1e20), 255, std::numeric_limits<int>::max(), 4294967295u, 1e20f, 1e20, true,
         "100000000000000000000.0000000000000000"},
        {"double -1e20", Value(-1e20), 0, std::numeric_limits<int>::min(), 0, -1e20f, -1e20, true,
         "-100000000000000000000.0000000000000000"},
        {"boolean true", Value(true), 1, 1, 1, 1.0f, 1.0, true, "true"},
        {"boolean false", Value(false), 0, 0, 0, 0.0f, 0.0, false, "false"},
        {"string 12abc", Value("12abc"), 12, 12, 12, 12.0f, 12.0, true, "12abc"},
        {"string abc", Value("abc"), 0, 0, 0, 0.0f, 0.0, true, "abc"},
        {"string -1", Value("-1"), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1"},
        {"string 0", Value("0"), 0, 0, 0, 0.0f, 0.0, false, "0"},
        {"string false", Value("false"), 0, 0, 0, 0.0f, 0.0, false, "false"},
        {"string empty", Value(""), 0, 0, 0, 0.0f, 0.0, true, ""},
        {"string 3.14159265", Value("3.14159265"), 3, 3, 3, 3.1415926f, 3.1415926, true, "3.14159265"},
        {"string 1.5e3", Value("1.5e3"), 1, 1, 1, 1500.0f, 1500.0, true, "1.5e3"},
        {"string 300", Value(" +300"), 44, 300, 300, 300.0f, 300.0, true, " +300"},
        {"vector", Value(ValueVector{Value(1)}), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, 0, 0.0f, 0.0, false, ""},
        {"int key map", Value(ValueMapIntKey{{1, Value(1)}}), 0, 0, 0, 0.0f, 0.0, false, ""},
    };
    for (const ConversionRow& row : rows) {
        // Adds the row's name to a failure message, since the checks below are the same lines for
        // every row.
        SCOPED_TRACE(row.name);
        // Integers keep their low 8 bits: 300 gives 300 - 256 = 44 and -3 gives 253. Negative
        // floating values give 0 instead, and 1e20 gives 255.
        EXPECT_EQ(row.value.asByte(), row.asByte);
        // Fractions are cut toward zero, so -2.9 gives -2, and 1e20 clamps to the largest int.
        // Text is read up to the first character that cannot belong to an integer: "12abc" gives
        // 12 and "1.5e3" gives 1.
        EXPECT_EQ(row.value.asInt(), row.asInt);
        // The sign is treated differently by kind: integer -3 wraps to 4294967296 - 3 =
        // 4294967293, as does the text "-1" to 4294967295, but float -5 becomes 0.
        EXPECT_EQ(row.value.asUnsignedInt(), row.asUnsigned);
        // Compared exactly, without a tolerance. The largest unsigned value needs 32 bits of
        // precision and a float has 24, so it rounds up to 4294967296.
        EXPECT_EQ(row.value.asFloat(), row.asFloat);
        // A float widens with its rounding error, hence the cast of 2.9f in the table. Text
        // honours an exponent here, so "1.5e3" is 1500, but "3.14159265" is expected to lose its
        // eighth decimal and read as 3.1415926.
        EXPECT_EQ(row.value.asDouble(), row.asDouble);
        // Numbers are true unless zero, while NONE and the containers are false even when they
        // hold elements. Text follows its own rule: "abc" and the empty string are true although
        // they read as the number 0.
        EXPECT_EQ(row.value.asBool(), row.asBool);
        // A byte is taken as a character: 65 gives "A", and 0 gives a string of length one, not an
        // empty one. Floats print 7 decimals and doubles 16, which makes the rounding of 2.9f
        // visible as "2.9000001".
        EXPECT_EQ(row.value.asString(), row.asString);
    }
}

TEST(Value, StringsAreFalseOnlyWhenExactlyZeroOrFalse)
{
    // Near misses of the two false spellings: other case, added spaces, extra digits. The match is
    // on the exact text, so "00" and "0.0" are true though their number is zero.
    for (const char* text : {"False", "00", "no", " 0", "0 ", "false ", "FALSE", "", "0.0"}) {
        EXPECT_TRUE(Value(text).asBool()) << '"' << text << '"';
    }
}

TEST(Value, NotANumberReadsAsTrueAndAsZeroIntegers)
{
    // NaN compares unequal to zero, which fits a true result. Converting it to an integer is
    // undefined in C++, so the integer readers need a fixed answer of their own.
    const Value nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(nan.asBool());
    EXPECT_EQ(nan.asInt(), 0);
    EXPECT_EQ(nan.asUnsignedInt(), 0u);
    EXPECT_EQ(nan.asByte(), 0);
    // NaN is not equal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(nan.asFloat()));
    EXPECT_TRUE(Value(std::numeric_limits<float>::quiet_NaN()).asBool());
}

TEST(Value, StringToUnsignedWrapsLikeA32BitStrtoul)
{
    EXPECT_EQ(Value("4294967295").asUnsignedInt(), 4294967295u);
    // One above the maximum clamps rather than wrapping to 0, and so does the far longer number
    // below.
    EXPECT_EQ(Value("4294967296").asUnsignedInt(), 4294967295u);
    EXPECT_EQ(Value("99999999999999999999999").asUnsignedInt(), 4294967295u);
    // The digits fit in 32 bits, then the minus sign negates modulo 2^32: 4294967296 - 4294967295
    // = 1.
    EXPECT_EQ(Value("-4294967295").asUnsignedInt(), 1u);
    EXPECT_EQ(Value("  42xyz").asUnsignedInt(), 42u);
    // A sign without digits is no number and gives 0.
    EXPECT_EQ(Value("+").asUnsignedInt(), 0u);
}

TEST(Value, StringToIntSaturatesOutOfRange)
{
    EXPECT_EQ(Value("99999999999").asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value("-99999999999").asInt(), std::numeric_limits<int>::min());
}

TEST(Value, StringToNumberReadsOnlyTheFirst255Characters)
{
    // If the tail were read as well, the number would have 258 digits and be about a thousand
    // times larger, still within the range of a double, so the comparison would fail.
    const std::string digits = std::string(255, '1');
    EXPECT_EQ(Value(digits + "999").asDouble(), Value(digits).asDouble());
}

TEST(Value, CopyIsDeepAndKeepsTheTargetHolderOfTheSameKind)
{
    ValueMap source;
    // A setting other than the default marks the map: copying just the elements into an existing
    // map would leave that map's own factor in place.
    source.max_load_factor(0.5f);
    source["a"] = Value(ValueVector{Value(1), Value("x")});
    Value original(source);
    EXPECT_FLOAT_EQ(original.asValueMap().max_load_factor(), 0.5f);

    Value target(ValueMap{{"old", Value(1)}});
    // Between equal kinds the contents are replaced inside the existing holder, so its address
    // must survive the assignment.
    const ValueMap* targetHolder = &target.asValueMap();
    target = original;
    EXPECT_EQ(&target.asValueMap(), targetHolder);
    EXPECT_FLOAT_EQ(target.asValueMap().max_load_factor(), 0.5f);
    // The "old" entry must be gone: assignment replaces the contents and does not merge them.
    ASSERT_EQ(target.asValueMap().size(), 1u);

    // Changes the original two levels down. A copy that shared the inner vector would show the new
    // text as well.
    original.asValueMap()["a"].asValueVector()[1] = "changed";
    EXPECT_EQ(target.asValueMap().at("a").asValueVector()[1].asString(), "x");

    Value fromString("text");
    // The kinds differ here, so the string has to give way to a map.
    fromString = original;
    EXPECT_EQ(fromString.getType(), Type::MAP);
    EXPECT_EQ(fromString.asValueMap().size(), 1u);

    Value copy(original);
    // This copy is made after the change and so sees "changed", unlike the earlier target.
    EXPECT_EQ(copy.asValueMap().at("a").asValueVector()[1].asString(), "changed");
    EXPECT_NE(&copy.asValueMap(), &original.asValueMap());
}

TEST(Value, SelfAssignmentKeepsTheValue)
{
    Value value(ValueVector{Value(3)});
    Value& alias = value;
    value = alias;
    ASSERT_EQ(value.getType(), Type::VECTOR);
    EXPECT_EQ(value.asValueVector()[0].asInt(), 3);
    // A move normally leaves its source as NONE. Here source and target are one object, so that
    // step must not wipe the value.
    value = std::move(alias);
    ASSERT_EQ(value.getType(), Type::VECTOR);
    EXPECT_EQ(value.asValueVector()[0].asInt(), 3);
}

TEST(Value, MoveTakesTheHolderAndLeavesNone)
{
    Value source("payload");
    Value moved(std::move(source));
    EXPECT_EQ(source.getType(), Type::NONE);
    EXPECT_EQ(moved.asString(), "payload");

    Value vector(ValueVector{Value(1)});
    // Finding the same address in the target later proves that the holder itself changed hands and
    // no elements were copied.
    const ValueVector* vectorHolder = &vector.asValueVector();
    // Starts as another kind, so the move also has to change the target's type.
    Value target(5);
    target = std::move(vector);
    EXPECT_EQ(&target.asValueVector(), vectorHolder);
    EXPECT_EQ(vector.getType(), Type::NONE);
}

// The source lies inside the target's own holder: every assignment form must read it before the
// target lets the holder go (the sanitizer build reports a use after free otherwise).
TEST(Value, AssigningAPartOfTheTargetReadsItFirst)
{
    // Builds a fresh tree for each case, because the assignment under test destroys the one it
    // works on.
    const auto nested = [] {
        return Value(ValueMap{{"text", Value("inner")},
                              {"number", Value(7)},
                              {"map", Value(ValueMap{{"b", Value(1)}})},
                              {"vector", Value(ValueVector{Value(ValueVector{Value(2), Value(3)})})}});
    };
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*assign)(Value& value);
        const char* description;
    };
    // The rows reach different assignment forms: a Value, a bare map or vector, a key as string or
    // as raw characters, and moved versions. In the key rows the source is memory owned by the map
    // node, which goes when the target drops its map.
    const Case cases[] = {
        {"string element", [](Value& v) { v = v.asValueMap()["text"]; }, "\ninner\n"},
        {"scalar element", [](Value& v) { v = v.asValueMap()["number"]; }, "\n7\n"},
        {"map element", [](Value& v) { v = v.asValueMap()["map"]; }, "\n{\n\tb: 1\n}\n"},
        {"vector element", [](Value& v) { v = v.asValueMap()["vector"].asValueVector()[0]; },
         "\n[\n\t0: 2\n\t1: 3\n]\n"},
        {"map container", [](Value& v) { v = v.asValueMap()["map"].asValueMap(); }, "\n{\n\tb: 1\n}\n"},
        {"vector container", [](Value& v) { v = v.asValueMap()["vector"].asValueVector(); },
         "\n[\n\t0: \n\t[\n\t\t0: 2\n\t\t1: 3\n\t]\n]\n"},
        {"key string", [](Value& v) { v = v.asValueMap().find("text")->first; }, "\ntext\n"},
        {"key characters", [](Value& v) { v = v.asValueMap().find("text")->first.c_str(); }, "\ntext\n"},
        {"moved element", [](Value& v) { v = std::move(v.asValueMap()["text"]); }, "\ninner\n"},
        {"moved map", [](Value& v) { v = std::move(v.asValueMap()["map"].asValueMap()); }, "\n{\n\tb: 1\n}\n"},
        {"moved vector", [](Value& v) { v = std::move(v.asValueMap()["vector"].asValueVector()[0].asValueVector()); },
         "\n[\n\t0: 2\n\t1: 3\n]\n"},
    };
    for (const Case& test : cases) {
        Value value = nested();
        test.assign(value);
        EXPECT_EQ(value.getDescription(), test.description) << test.name;
    }
}

TEST(Value, AnElementCanTakeACopyOfItsContainer)
{
    Value value(ValueMap{{"a", Value(1)}});
    // operator[] has already added the "copy" entry when the assignment starts, so the source map
    // contains the very element being written. The copy must be complete before that element
    // changes.
    value.asValueMap()["copy"] = value;
    const ValueMap& copy = value.asValueMap().at("copy").asValueMap();
    EXPECT_EQ(copy.at("a").asInt(), 1);
    EXPECT_EQ(value.asValueMap().at("a").asInt(), 1);
}

TEST(Value, ContainerReadersOfAnotherKindGiveAnEmptyContainer)
{
    const Value others[] = {Value(), Value(5), Value(2.5), Value(true), Value("text")};
    // Readers of the wrong kind print a message; capturing it keeps the log quiet and lets the end
    // of the test check the wording.
    testing::internal::CaptureStdout();
    for (const Value& other : others) {
        EXPECT_TRUE(other.asValueVector().empty());
        EXPECT_TRUE(other.asValueMap().empty());
        EXPECT_TRUE(other.asIntKeyMap().empty());
    }
    EXPECT_TRUE(Value(ValueVector{Value(1)}).asValueMap().empty());
    EXPECT_TRUE(Value(ValueMap{{"a", Value(1)}}).asValueVector().empty());

    // A write through the stand-in changes neither the value nor what the next reader sees.
    Value number(42);
    // The non-const readers hand out a writable container even for a number. What is written there
    // must not turn the value into a map or show up in a later read.
    number.asValueMap()["x"] = Value(1);
    number.asValueVector().push_back(Value(2));
    number.asIntKeyMap()[3] = Value(3);
    EXPECT_EQ(number.getType(), Type::INTEGER);
    EXPECT_EQ(number.asInt(), 42);
    EXPECT_TRUE(number.asValueMap().empty());
    EXPECT_TRUE(number.asValueVector().empty());
    EXPECT_TRUE(number.asIntKeyMap().empty());
    const std::string output = testing::internal::GetCapturedStdout();
    // Searched for and not compared whole, so the number and order of the messages stay open. Kind
    // 2 is the integer, kind 7 the string.
    EXPECT_NE(output.find("Value: asValueMap on a value of kind 2 gives an empty container\n"), std::string::npos);
    EXPECT_NE(output.find("Value: asIntKeyMap on a value of kind 7 gives an empty container\n"), std::string::npos);
}

TEST(Value, ConstructingFromAMovedMapLeavesTheSourceEmpty)
{
    ValueMap map{{"a", Value(1)}, {"b", Value(2)}};
    const Value value(std::move(map));
    // The standard leaves a moved-from map in an unspecified state; here it is required to be
    // empty.
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(value.asValueMap().size(), 2u);
}

TEST(Value, ScalarAssignmentChangesTheKind)
{
    Value value(ValueMap{{"a", Value(1)}});
    // The first step has to let go of a map; the later ones switch between scalar kinds and text.
    value = 3;
    EXPECT_EQ(value.getType(), Type::INTEGER);
    value = 2.5;
    EXPECT_EQ(value.getType(), Type::DOUBLE);
    value = true;
    EXPECT_EQ(value.getType(), Type::BOOLEAN);
    value = std::string("s");
    EXPECT_EQ(value.getType(), Type::STRING);
    value = "literal";
    EXPECT_EQ(value.getType(), Type::STRING);
    EXPECT_EQ(value.asString(), "literal");
    value = 1.5f;
    EXPECT_EQ(value.getType(), Type::FLOAT);
}

TEST(Value, ResetGivesAnEmptyHolderOnlyWhenTheKindChanges)
{
    Value value(ValueVector{Value(1)});
    // Same kind, so nothing happens and the element stays. Code that wants an empty vector cannot
    // rely on reset alone.
    value.reset(Type::VECTOR);
    EXPECT_EQ(value.asValueVector().size(), 1u);
    value.reset(Type::MAP);
    EXPECT_TRUE(value.asValueMap().empty());
    value.reset(Type::INT_KEY_MAP);
    EXPECT_TRUE(value.asIntKeyMap().empty());
    value.reset(Type::STRING);
    EXPECT_EQ(value.asString(), "");
    // Going from text to a number must give 0 and not leftover contents.
    value.reset(Type::INTEGER);
    EXPECT_EQ(value.asInt(), 0);
    value.clear();
    EXPECT_EQ(value.getType(), Type::NONE);
}

TEST(Value, DescriptionOfScalars)
{
    // The text is framed by a line break on both sides, so NONE, whose text is empty, leaves just
    // the two breaks.
    EXPECT_EQ(Value().getDescription(), "\n\n");
    EXPECT_EQ(Value(5).getDescription(), "\n5\n");
    EXPECT_EQ(Value(true).getDescription(), "\ntrue\n");
}

TEST(Value, DescriptionOfContainers)
{
    // Elements are indented by one tab per level and labelled with their index or key. A nested
    // container starts on its own line, which leaves a space after the colon above it.
    EXPECT_EQ(Value(ValueVector{Value(1), Value("a")}).getDescription(), "\n[\n\t0: 1\n\t1: a\n]\n");
    EXPECT_EQ(Value(ValueVector{}).getDescription(), "\n[\n]\n");
    // Each map in these cases has a single entry, so the expected text does not depend on
    // iteration order.
    EXPECT_EQ(Value(ValueMap{{"v", Value(ValueVector{Value(true)})}}).getDescription(),
              "\n{\n\tv: \n\t[\n\t\t0: true\n\t]\n}\n");
    EXPECT_EQ(Value(ValueMapIntKey{{-4, Value(ValueMap{{"k", Value(2)}})}}).getDescription(),
              "\n{\n\t-4: \n\t{\n\t\tk: 2\n\t}\n}\n");
}

} // namespace
