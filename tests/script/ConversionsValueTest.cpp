/*
 * Checks the conversion between script values and qf::Value trees, including the vector,
 * string-key map and integer-key map forms that have converters of their own. Script literals are
 * converted and inspected by kind and content; in the other direction, values are converted and
 * compared as JSON text. Script numbers arrive as DOUBLE, so expected trees must be built from
 * doubles to match. Most tests fill the output with a marker first, because what a failing call
 * leaves in it is part of the behaviour being checked.
 */
#include "script/ScriptEngineFixture.h"

#include "scripting/script-engine/Conversions.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace qf::test {
namespace {

using Type = qf::Value::Type;

class ConversionsValueTest : public ScriptEngineTest {
protected:
    // The script's JSON text of a converted value.
    std::string json(const se::Value& value)
    {
        // The global makes the value reachable by name for the evaluated script; the next call
        // replaces it.
        global()->setProperty("__converted", value);
        return evalValue("JSON.stringify(__converted)").toStringForce();
    }
};

// Deep equality of kinds and contents.
bool sameValue(const qf::Value& a, const qf::Value& b)
{
    // Kinds must match before any content is read, since the accessors below are picked by a's
    // kind and applied to both sides. An integer 1 and a double 1.0 therefore count as different.
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
    case Type::VECTOR: {
        const qf::ValueVector& va = a.asValueVector();
        const qf::ValueVector& vb = b.asValueVector();
        if (va.size() != vb.size()) {
            return false;
        }
        for (size_t i = 0; i < va.size(); ++i) {
            if (!sameValue(va[i], vb[i])) {
                return false;
            }
        }
        return true;
    }
    case Type::MAP: {
        const qf::ValueMap& ma = a.asValueMap();
        const qf::ValueMap& mb = b.asValueMap();
        if (ma.size() != mb.size()) {
            return false;
        }
        // Looking up a's keys in b is enough: the sizes are equal and keys are unique, so b cannot
        // hold a key that a lacks. Iteration order plays no part.
        for (const auto& entry : ma) {
            const auto other = mb.find(entry.first);
            if (other == mb.end() || !sameValue(entry.second, other->second)) {
                return false;
            }
        }
        return true;
    }
    case Type::NONE:
        return true;
    // Doubles are compared as numbers, so the outcome does not depend on how they are formatted as
    // text. A NaN is unequal even to itself.
    case Type::DOUBLE:
        return a.asDouble() == b.asDouble();
    default:
        return a.asString() == b.asString();
    }
}

TEST_F(ConversionsValueTest, ScriptValuesBecomeValuesOfTheirKind)
{
    // An empty text means that only the kind is checked. A function and a DataView become maps,
    // while a typed array becomes a vector even though all three are objects to script.
    const struct {
        const char* script;
        Type type;
        const char* text;
    } cases[] = {
        {"3.5", Type::DOUBLE, "3.5"},       {"-2", Type::DOUBLE, "-2"},     {"true", Type::BOOLEAN, "true"},
        {"'x'", Type::STRING, "x"},         {"''", Type::STRING, ""},       {"null", Type::NONE, ""},
        {"undefined", Type::NONE, ""},      {"[]", Type::VECTOR, ""},       {"({})", Type::MAP, ""},
        {"(function() {})", Type::MAP, ""}, {"new Uint8Array(2)", Type::VECTOR, ""},
        {"new DataView(new ArrayBuffer(4))", Type::MAP, ""},
    };
    for (const auto& c : cases) {
        // The integer marker is of a kind that no case expects, so an output that was never
        // written fails the kind check.
        qf::Value out(42);
        EXPECT_TRUE(seval_to_qfvalue(evalValue(c.script), &out)) << c.script;
        EXPECT_EQ(out.getType(), c.type) << c.script;
        // The expected text is parsed instead of formatting the value, which keeps the check
        // independent of how asString prints a double.
        if (c.type == Type::DOUBLE) {
            EXPECT_EQ(out.asDouble(), std::stod(c.text)) << c.script;
        } else if (*c.text) {
            EXPECT_EQ(out.asString(), c.text) << c.script;
        }
    }
}

TEST_F(ConversionsValueTest, NestedObjectsBecomeNestedContainers)
{
    qf::Value out;
    ASSERT_TRUE(seval_to_qfvalue(evalValue("({a: [1, 'x', true], b: null})"), &out));
    ASSERT_EQ(out.getType(), Type::MAP);
    const qf::ValueMap& map = out.asValueMap();
    // The null property counts: it becomes an entry of kind NONE instead of being left out.
    ASSERT_EQ(map.size(), 2u);
    const qf::Value& a = map.at("a");
    ASSERT_EQ(a.getType(), Type::VECTOR);
    ASSERT_EQ(a.asValueVector().size(), 3u);
    EXPECT_EQ(a.asValueVector()[0].getType(), Type::DOUBLE);
    EXPECT_EQ(a.asValueVector()[0].asDouble(), 1.0);
    EXPECT_EQ(a.asValueVector()[1].getType(), Type::STRING);
    EXPECT_EQ(a.asValueVector()[1].asString(), "x");
    EXPECT_EQ(a.asValueVector()[2].getType(), Type::BOOLEAN);
    EXPECT_EQ(map.at("b").getType(), Type::NONE);
}

TEST_F(ConversionsValueTest, ContainersKeepWhatTheyHeld)
{
    qf::ValueMap map;
    // Converting an object only adds keys that are not there yet, so "a" stays "old" although the
    // script says 1. Null succeeds and empties the map, whereas a text fails and empties it as
    // well.
    map.emplace("a", qf::Value("old"));
    ASSERT_TRUE(seval_to_qfvaluemap(evalValue("({a: 1, b: 2})"), &map));
    EXPECT_EQ(map.at("a").asString(), "old") << "an entry already there stays";
    EXPECT_EQ(map.at("b").asDouble(), 2.0);
    EXPECT_TRUE(seval_to_qfvaluemap(evalValue("null"), &map));
    EXPECT_TRUE(map.empty());
    // Puts an entry back, since the map is already empty here and the next check could not
    // otherwise show that the failing call clears it.
    map.emplace("a", qf::Value(1));
    EXPECT_FALSE(seval_to_qfvaluemap(evalValue("'text'"), &map));
    EXPECT_TRUE(map.empty());

    // New elements are appended behind "front", giving three in total. The array-like object
    // further down is refused in spite of its length property, and the refusal empties the vector.
    qf::ValueVector vector{qf::Value("front")};
    ASSERT_TRUE(seval_to_qfvaluevector(evalValue("[1, 2]"), &vector));
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[0].asString(), "front");
    EXPECT_FALSE(seval_to_qfvaluevector(evalValue("({0: 1, length: 1})"), &vector)) << "only arrays";
    EXPECT_TRUE(vector.empty());
}

// A typed array is an array of numbers: as a value it is the vector of its elements, read from its
// bytes (it once became a map of "0", "1", ... built one script lookup per element); where a map is
// required, it is refused.
TEST_F(ConversionsValueTest, TypedArraysConvertAsTheArraysOfNumbersTheyAre)
{
    // The clamped array turns 300 into 255 and -5 into 0 in script itself. The views over a buffer
    // test the byte offset: offset 4 skips one 4-byte float, so two elements read 2 and 3; offset
    // 2 skips one half float and reads 2. For half floats, 65504 is the largest finite value and 2
    // ** -24 the smallest above zero.
    const struct {
        const char* script;
        const char* elements; // JSON text of the vector's numbers
    } cases[] = {
        {"new Int8Array([-128, 2])", "[-128,2]"},
        {"new Uint8Array([255, 0])", "[255,0]"},
        {"new Uint8ClampedArray([300, -5])", "[255,0]"},
        {"new Int16Array([-300])", "[-300]"},
        {"new Uint16Array([65535])", "[65535]"},
        {"new Int32Array([-2147483648])", "[-2147483648]"},
        {"new Uint32Array([4294967295])", "[4294967295]"},
        {"new Float32Array([1.5, -0.25])", "[1.5,-0.25]"},
        {"new Float64Array([0.1, 1e300])", "[0.1,1e+300]"},
        {"new Float32Array(new Float32Array([1, 2, 3, 4]).buffer, 4, 2)", "[2,3]"},
        {"new Float32Array(0)", "[]"},
        {"new Float16Array([1.5, -2, 65504, 2 ** -24])", "[1.5,-2,65504,5.960464477539063e-8]"},
        {"new Float16Array(new Float16Array([1, 2, 3]).buffer, 2, 1)", "[2]"},
    };
    for (const auto& c : cases) {
        const se::Value array = evalValue(c.script);
        qf::Value value;
        ASSERT_TRUE(seval_to_qfvalue(array, &value)) << c.script;
        ASSERT_EQ(value.getType(), Type::VECTOR) << c.script;
        // Rebuilds the array's JSON text one element at a time by sending each back to script. The
        // text is longer than one character once an element follows the bracket, so the comma is
        // skipped before the first, and an empty array gives "[]".
        std::string text = "[";
        for (const qf::Value& element : value.asValueVector()) {
            EXPECT_EQ(element.getType(), Type::DOUBLE) << c.script;
            se::Value number;
            ASSERT_TRUE(qfvalue_to_seval(element, &number));
            text += (text.size() > 1 ? "," : "") + json(number);
        }
        EXPECT_EQ(text + "]", c.elements) << c.script;
        // The dedicated vector converter must produce the same elements as the general one.
        qf::ValueVector vector;
        EXPECT_TRUE(seval_to_qfvaluevector(array, &vector)) << c.script;
        EXPECT_TRUE(sameValue(qf::Value(vector), value)) << c.script;

        // The entry is there so that the emptiness check proves that a refused typed array clears
        // the map.
        qf::ValueMap map{{"kept", qf::Value(1)}};
        EXPECT_FALSE(seval_to_qfvaluemap(array, &map)) << c.script;
        EXPECT_TRUE(map.empty()) << c.script;
        qf::ValueMapIntKey intKeyMap;
        EXPECT_FALSE(seval_to_qfvaluemapintkey(array, &intKeyMap)) << c.script;
        std::map<std::string, std::string> texts;
        EXPECT_FALSE(seval_to_std_map_string_string(array, &texts)) << c.script;
    }

    // Typed arrays must be recognised inside objects and inside plain arrays too. The expected
    // numbers are written as 7.0, not 7, because sameValue would reject an integer.
    qf::Value nested;
    ASSERT_TRUE(seval_to_qfvalue(evalValue("({data: new Uint8Array([7, 8]), list: [new Int16Array([-1])]})"), &nested));
    EXPECT_TRUE(sameValue(nested, qf::Value(qf::ValueMap{
                                      {"data", qf::Value(qf::ValueVector{qf::Value(7.0), qf::Value(8.0)})},
                                      {"list", qf::Value(qf::ValueVector{qf::Value(qf::ValueVector{qf::Value(-1.0)})})},
                                  })));
    // These values need checks of their own: NaN equals nothing, and -0 compares equal to 0, so
    // only its sign bit tells them apart. The last number is 1365/4096, which a half float holds
    // exactly.
    qf::Value halves;
    ASSERT_TRUE(seval_to_qfvalue(evalValue("new Float16Array([-Infinity, NaN, -0, 0.333251953125])"), &halves));
    ASSERT_EQ(halves.asValueVector().size(), 4u);
    EXPECT_EQ(halves.asValueVector()[0].asDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(halves.asValueVector()[1].asDouble()));
    EXPECT_TRUE(std::signbit(halves.asValueVector()[2].asDouble()));
    EXPECT_EQ(halves.asValueVector()[3].asDouble(), 0.333251953125);
    // Their elements are BigInts, which no qf::Value holds.
    qf::Value big(1);
    EXPECT_FALSE(seval_to_qfvalue(evalValue("new BigInt64Array(2)"), &big));
    EXPECT_EQ(big.getType(), Type::NONE);
}

TEST_F(ConversionsValueTest, IntKeyMapsTakeOnlyDecimalKeysThatFit)
{
    // Unusable keys are skipped without failing the call: 'x' is no number, '-2' has a sign, and
    // '99999999999' exceeds a 32-bit int. 2147483647 is the largest such int and is kept, leaving
    // two entries of five.
    qf::ValueMapIntKey map;
    ASSERT_TRUE(seval_to_qfvaluemapintkey(evalValue("({1: 5, x: 6, '-2': 7, '99999999999': 8, '2147483647': 9})"), &map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1).asDouble(), 5.0);
    EXPECT_EQ(map.at(2147483647).asDouble(), 9.0);

    // An empty key has no offending character and is taken as 0. Leading zeros are accepted in
    // decimal, so '007' lands at 7.
    map.clear();
    ASSERT_TRUE(seval_to_qfvaluemapintkey(evalValue("({'': 'empty', '007': 'bond'})"), &map));
    EXPECT_EQ(map.at(0).asString(), "empty");
    EXPECT_EQ(map.at(7).asString(), "bond");
}

TEST_F(ConversionsValueTest, SelfContainingObjectsFailInsteadOfRecursingForever)
{
    // The last entry contains no cycle: it is 301 objects nested in each other. Nesting that deep
    // is refused as well, while the 100 nested arrays at the end of this test are accepted.
    const char* const cyclic[] = {
        "(function() { var a = {}; a.self = a; return a; })()",
        "(function() { var a = []; a.push(1, a); return a; })()",
        "(function() { var a = {b: {c: []}}; a.b.c.push(a); return a; })()",
        "(function() { var a = {}; for (var i = 0; i < 300; ++i) { a = {next: a}; } return a; })()",
    };
    for (const char* script : cyclic) {
        const se::Value v = evalValue(script);
        qf::Value out(1);
        bool ok = true;
        // The failure must also be logged under the converter's name. The script was evaluated
        // beforehand, so the captured text comes from the conversion.
        const std::string output = captureOutput([&] { ok = seval_to_qfvalue(v, &out); });
        EXPECT_FALSE(ok) << script;
        EXPECT_EQ(out.getType(), Type::NONE) << script;
        EXPECT_NE(output.find("seval_to_qfvalue: "), std::string::npos) << output;
    }

    // Sharing one object in two places is no cycle.
    qf::Value shared;
    EXPECT_TRUE(seval_to_qfvalue(evalValue("(function() { var s = {v: 1}; return [s, {t: s}]; })()"), &shared));
    EXPECT_EQ(shared.asValueVector().size(), 2u);
    qf::Value deep;
    EXPECT_TRUE(seval_to_qfvalue(
        evalValue("(function() { var a = 1; for (var i = 0; i < 100; ++i) { a = [a]; } return a; })()"), &deep));
}

TEST_F(ConversionsValueTest, ValuesReachScriptByKind)
{
    // 4000000000 lies above the signed 32-bit range and would turn negative if it passed through
    // an int. The map entry with the empty key does not reach script, and an integer key becomes a
    // text property, -3 turning into "-3".
    const struct {
        qf::Value value;
        const char* json;
    } cases[] = {
        {qf::Value(), "null"},
        {qf::Value(-5), "-5"},
        {qf::Value(4000000000u), "4000000000"},
        {qf::Value(0.5f), "0.5"},
        {qf::Value(0.1), "0.1"},
        {qf::Value(true), "true"},
        {qf::Value("a\"b"), "\"a\\\"b\""},
        {qf::Value(qf::ValueVector{qf::Value(1), qf::Value("x")}), "[1,\"x\"]"},
        {qf::Value(qf::ValueMap{{"k", qf::Value(false)}, {"", qf::Value(1)}}), "{\"k\":false}"},
        {qf::Value(qf::ValueMapIntKey{{-3, qf::Value("m")}}), "{\"-3\":\"m\"}"},
    };
    for (const auto& c : cases) {
        se::Value out;
        ASSERT_TRUE(qfvalue_to_seval(c.value, &out)) << c.json;
        EXPECT_EQ(out.isAutoRooted(), out.isObject()) << "a new object is rooted while only native code holds it";
        EXPECT_EQ(json(out), c.json);
    }
}

TEST_F(ConversionsValueTest, ByteValuesAreNotConverted)
{
    // A lone byte value fails and leaves the output as it was. The containers below behave
    // differently: their output ends up undefined.
    se::Value out("unchanged");
    bool ok = true;
    const std::string output = captureOutput([&] { ok = qfvalue_to_seval(qf::Value(static_cast<unsigned char>(7)), &out); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, "Could not the way to convert qf::Value::Type (1) type!");
    EXPECT_EQ(out.toString(), "unchanged");

    // Each container kind holds a byte value. In the vector a convertible 1 comes first, so the
    // check shows that no partly filled array is handed out.
    const qf::Value containers[] = {
        qf::Value(qf::ValueVector{qf::Value(1), qf::Value(static_cast<unsigned char>(7))}),
        qf::Value(qf::ValueMap{{"b", qf::Value(static_cast<unsigned char>(7))}}),
        qf::Value(qf::ValueMapIntKey{{1, qf::Value(static_cast<unsigned char>(7))}}),
    };
    for (const qf::Value& container : containers) {
        se::Value element("unchanged");
        captureOutput([&] { ok = qfvalue_to_seval(container, &element); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(element.isUndefined());
    }
}

TEST_F(ConversionsValueTest, TreesOfScriptKindsSurviveARoundTrip)
{
    // Only kinds that script can give back are used here. The level is 12.0 because an integer 12
    // would return as DOUBLE and no longer match.
    const qf::Value trees[] = {
        qf::Value(qf::ValueMap{
            {"name", qf::Value("hero")},
            {"level", qf::Value(12.0)},
            {"alive", qf::Value(true)},
            {"nothing", qf::Value()},
            {"items", qf::Value(qf::ValueVector{qf::Value("sword"), qf::Value(-0.5),
                                                qf::Value(qf::ValueMap{{"deep", qf::Value(qf::ValueVector{})}})})},
        }),
        qf::Value(qf::ValueVector{}),
        qf::Value(qf::ValueMap{}),
        qf::Value(1e300),
    };
    for (const qf::Value& tree : trees) {
        se::Value script;
        ASSERT_TRUE(qfvalue_to_seval(tree, &script));
        qf::Value back;
        ASSERT_TRUE(seval_to_qfvalue(script, &back));
        EXPECT_TRUE(sameValue(tree, back)) << tree.getDescription() << back.getDescription();
    }

    // Integer-key maps need their own pair of converters for the round trip: in script they are
    // ordinary objects with text keys, which seval_to_qfvalue would turn into a MAP.
    qf::ValueMapIntKey intKeys{{0, qf::Value("zero")}, {42, qf::Value(1.5)}};
    se::Value script;
    ASSERT_TRUE(qfvaluemapintkey_to_seval(intKeys, &script));
    qf::ValueMapIntKey back;
    ASSERT_TRUE(seval_to_qfvaluemapintkey(script, &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(0).asString(), "zero");
    EXPECT_EQ(back.at(42).asDouble(), 1.5);
}

} // namespace
} // namespace qf::test
