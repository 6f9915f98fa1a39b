// Objects made by the shared conversions while only native code holds them: a binding often makes
// the next argument (or several) before the first reaches script, and any of those allocations may
// run the collector. The collector scans the native stack, but a converted value keeps its script
// object inside a heap-allocated wrapper, so only the value's root keeps it alive.

#include "script/ScriptEngineFixture.h"

#include "core/base/Data.h"
#include "core/base/Value.h"
#include "scripting/script-engine/Conversions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qf::test {
namespace {

class ConversionResultsLifetimeTest : public ScriptEngineTest {
protected:
    // Enough short-lived script objects for freed cells to be handed out again, with collections
    // forced in between.
    void churn()
    {
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(eval("(function() { var junk = []; for (var i = 0; i < 20000; ++i) {"
                             " junk.push({index: i, text: 'garbage ' + i, list: [i, i + 1]}); }"
                             " return junk.length; })()"));
            engine->garbageCollect();
        }
    }

    // The script's view of a held value, once script finally receives it.
    std::string scriptText(const se::Value& value, const char* expression)
    {
        global()->setProperty("__held", value);
        return evalValue(expression).toStringForce();
    }
};

TEST_F(ConversionResultsLifetimeTest, NewResultsSurviveCollectionsWhileNativeCodeHoldsThem)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    const char* const kJson = "JSON.stringify(__held)";
    const qf::Data bytes = [] {
        qf::Data data;
        const unsigned char raw[] = {1, 2, 250};
        data.copy(raw, sizeof(raw));
        return data;
    }();
    const struct {
        const char* name;
        std::function<bool(se::Value*)> convert;
        const char* expression;
        const char* expected;
    } cases[] = {
        {"Vec2", [](se::Value* v) { return Vec2_to_seval(qf::Vec2(1.5f, -2), v); }, kJson, "{\"x\":1.5,\"y\":-2}"},
        {"Rect", [](se::Value* v) { return Rect_to_seval(qf::Rect(1, 2, 3, 4), v); }, kJson,
         "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}"},
        {"Color3B", [](se::Value* v) { return Color3B_to_seval(qf::Color3B(1, 2, 3), v); }, kJson,
         "{\"r\":1,\"g\":2,\"b\":3,\"a\":255}"},
        {"strings", [](se::Value* v) { return std_vector_string_to_seval({"a", "b"}, v); }, kJson, "[\"a\",\"b\"]"},
        {"Data", [&bytes](se::Value* v) { return Data_to_seval(bytes, v); }, "Array.from(__held).join()",
         "1,2,250"},
        {"ValueMap",
         [](se::Value* v) {
             return qfvaluemap_to_seval(qf::ValueMap{{"k", qf::Value(qf::ValueVector{qf::Value(7)})}}, v);
         },
         kJson, "{\"k\":[7]}"},
        {"ValueVector", [](se::Value* v) { return qfvaluevector_to_seval({qf::Value(1), qf::Value("x")}, v); },
         kJson, "[1,\"x\"]"},
    };
    // Many of each, held in the heap as a binding's argument list would hold them.
    constexpr int kCopies = 20;
    std::vector<std::unique_ptr<se::Value>> held;
    for (const auto& c : cases) {
        for (int i = 0; i < kCopies; ++i) {
            held.push_back(std::make_unique<se::Value>());
            ASSERT_TRUE(c.convert(held.back().get())) << c.name;
            EXPECT_TRUE(held.back()->isAutoRooted()) << c.name;
        }
    }
    churn();
    size_t index = 0;
    for (const auto& c : cases) {
        for (int i = 0; i < kCopies; ++i, ++index) {
            ASSERT_TRUE(held[index]->isObject()) << c.name;
            EXPECT_EQ(scriptText(*held[index], c.expression), c.expected) << c.name << " copy " << i;
        }
    }
}

TEST_F(ConversionResultsLifetimeTest, TheRootGoesWithTheValue)
{
    se::Value value;
    ASSERT_TRUE(Vec2_to_seval(qf::Vec2(1, 2), &value));
    se::Object* obj = value.toObject();
    obj->incRef();
    EXPECT_EQ(obj->getRootCount(), 1u) << "only the value roots the new object";
    se::Value copy = value;
    EXPECT_EQ(obj->getRootCount(), 2u);
    copy.setUndefined();
    global()->setProperty("__kept", value);
    value.setUndefined();
    EXPECT_EQ(obj->getRootCount(), 0u) << "script holds it now; no root is left behind";
    obj->decRef();
    EXPECT_EQ(evalValue("JSON.stringify(__kept)").toStringForce(), "{\"x\":1,\"y\":2}");
}

} // namespace
} // namespace qf::test
