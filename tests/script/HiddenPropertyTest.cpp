// A hidden property keeps its value reachable for as long as its object lives, where script can
// neither see nor change it, and setting or deleting one runs no script.

#include "script/CounterBinding.h"
#include "script/ScriptEngineFixture.h"

namespace qf::test {
namespace {

bool js_collect(se::State& /*s*/)
{
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNCTION(js_collect)

class HiddenProperty : public ScriptEngineTest {
protected:
    void SetUp() override
    {
        BindingClassTypeMap::init();
        ScriptEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        classes = registerCounterClasses(global());
        ASSERT_TRUE(global()->defineFunction("__gc", SE_CALLBACK(js_collect)));
        ASSERT_TRUE(eval(R"(
            var holder = new ns.Counter(1), ref;
            // Script that would run if setting or deleting the property were a plain put.
            var ran = 0;
            Object.defineProperty(Object.prototype, 'kept', {set: function() { ++ran; }, configurable: true});
            function heldValue() { var v = {payload: [1, 2, 3]}; ref = new WeakRef(v); return v; }
            function collect() { for (var i = 0; i < 3; ++i) __gc(); }
        )"));
        se::Value value;
        ASSERT_TRUE(global()->getProperty("holder", &value));
        holder = value.toObject();
    }

    void TearDown() override
    {
        unregisterCounterClasses(&classes);
        ScriptEngineTest::TearDown();
    }

    CounterClasses classes;
    se::Object* holder = nullptr;
};

TEST_F(HiddenProperty, KeepsItsValueOutOfScriptsReachUntilDeleted)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    ASSERT_TRUE(holder->setHiddenProperty("kept", evalValue("heldValue()")));
    ASSERT_TRUE(eval("collect();"));
    EXPECT_TRUE(evalValue("ref.deref() !== undefined").toBoolean());
    EXPECT_EQ(evalValue("JSON.stringify([Object.getOwnPropertyNames(holder), holder.kept === undefined, ran])")
                  .toString(),
              "[[],true,0]");

    ASSERT_TRUE(holder->deleteHiddenProperty("kept"));
    ASSERT_TRUE(eval("collect();"));
    EXPECT_TRUE(evalValue("ref.deref() === undefined").toBoolean());
    EXPECT_EQ(evalValue("ran").toInt32(), 0);
}

TEST_F(HiddenProperty, OnlyObjectsOfABoundClassHoldOne)
{
    const se::Value plain = evalValue("({})");
    EXPECT_FALSE(plain.toObject()->setHiddenProperty("kept", se::Value(1)));
    EXPECT_EQ(evalValue("ran").toInt32(), 0);
}

// An instance of a script subclass is made by a plain constructor: once a native object is tied to
// it, the holder of that tie carries its hidden properties.
TEST_F(HiddenProperty, AScriptMadeObjectHoldsOneOnceANativeIsTiedToIt)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    ASSERT_TRUE(eval("var made = {};"));
    se::Value made;
    ASSERT_TRUE(global()->getProperty("made", &made));
    ASSERT_FALSE(made.toObject()->setHiddenProperty("kept", se::Value(1)));
    int native = 0;
    made.toObject()->setPrivateData(&native);
    ASSERT_TRUE(made.toObject()->setHiddenProperty("kept", evalValue("heldValue()")));
    ASSERT_TRUE(eval("collect();"));
    EXPECT_TRUE(evalValue("ref.deref() !== undefined").toBoolean());
    EXPECT_EQ(evalValue("JSON.stringify([Object.keys(made), made.kept === undefined, ran])").toString(), "[[],true,0]");

    ASSERT_TRUE(made.toObject()->deleteHiddenProperty("kept"));
    ASSERT_TRUE(eval("collect();"));
    EXPECT_TRUE(evalValue("ref.deref() === undefined").toBoolean());
    made.toObject()->clearPrivateData();
}

} // namespace
} // namespace qf::test
