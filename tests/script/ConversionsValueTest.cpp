#include "script/ScriptEngineFixture.h"

#include "scripting/script-engine/Conversions.h"

#include <string>

namespace qf::test {
namespace {

using Type = qf::Value::Type;

class ConversionsValueTest : public ScriptEngineTest {
protected:
    // The script's JSON text of a converted value.
    std::string json(const se::Value& value)
    {
        global()->setProperty("__converted", value);
        return evalValue("JSON.stringify(__converted)").toStringForce();
    }
};

// Deep equality of kinds and contents.
bool sameValue(const qf::Value& a, const qf::Value& b)
{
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
    case Type::DOUBLE:
        return a.asDouble() == b.asDouble();
    default:
        return a.asString() == b.asString();
    }
}

TEST_F(ConversionsValueTest, ScriptValuesBecomeValuesOfTheirKind)
{
    const struct {
        const char* script;
        Type type;
        const char* text;
    } cases[] = {
        {"3.5", Type::DOUBLE, "3.5"},       {"-2", Type::DOUBLE, "-2"},     {"true", Type::BOOLEAN, "true"},
        {"'x'", Type::STRING, "x"},         {"''", Type::STRING, ""},       {"null", Type::NONE, ""},
        {"undefined", Type::NONE, ""},      {"[]", Type::VECTOR, ""},       {"({})", Type::MAP, ""},
        {"(function() {})", Type::MAP, ""}, {"new Uint8Array(2)", Type::MAP, ""},
    };
    for (const auto& c : cases) {
        qf::Value out(42);
        EXPECT_TRUE(seval_to_qfvalue(evalValue(c.script), &out)) << c.script;
        EXPECT_EQ(out.getType(), c.type) << c.script;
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
    map.emplace("a", qf::Value("old"));
    ASSERT_TRUE(seval_to_qfvaluemap(evalValue("({a: 1, b: 2})"), &map));
    EXPECT_EQ(map.at("a").asString(), "old") << "an entry already there stays";
    EXPECT_EQ(map.at("b").asDouble(), 2.0);
    EXPECT_TRUE(seval_to_qfvaluemap(evalValue("null"), &map));
    EXPECT_TRUE(map.empty());
    map.emplace("a", qf::Value(1));
    EXPECT_FALSE(seval_to_qfvaluemap(evalValue("'text'"), &map));
    EXPECT_TRUE(map.empty());

    qf::ValueVector vector{qf::Value("front")};
    ASSERT_TRUE(seval_to_qfvaluevector(evalValue("[1, 2]"), &vector));
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[0].asString(), "front");
    EXPECT_FALSE(seval_to_qfvaluevector(evalValue("({0: 1, length: 1})"), &vector)) << "only arrays";
    EXPECT_TRUE(vector.empty());
}

TEST_F(ConversionsValueTest, IntKeyMapsTakeOnlyDecimalKeysThatFit)
{
    qf::ValueMapIntKey map;
    ASSERT_TRUE(seval_to_qfvaluemapintkey(evalValue("({1: 5, x: 6, '-2': 7, '99999999999': 8, '2147483647': 9})"), &map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1).asDouble(), 5.0);
    EXPECT_EQ(map.at(2147483647).asDouble(), 9.0);

    map.clear();
    ASSERT_TRUE(seval_to_qfvaluemapintkey(evalValue("({'': 'empty', '007': 'bond'})"), &map));
    EXPECT_EQ(map.at(0).asString(), "empty");
    EXPECT_EQ(map.at(7).asString(), "bond");
}

TEST_F(ConversionsValueTest, SelfContainingObjectsFailInsteadOfRecursingForever)
{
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
    se::Value out("unchanged");
    bool ok = true;
    const std::string output = captureOutput([&] { ok = qfvalue_to_seval(qf::Value(static_cast<unsigned char>(7)), &out); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(output, "Could not the way to convert qf::Value::Type (1) type!");
    EXPECT_EQ(out.toString(), "unchanged");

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
