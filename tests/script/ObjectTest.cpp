/*
 * Exercises the script object wrapper against a running JavaScriptCore machine, from arrays and
 * properties to calls, roots, native pointers and ties between objects. Values cross in both
 * directions: evalValue turns a script expression into an se::Value whose wrapper is then
 * examined, and a wrapper stored on global() is read back from script. The fixture gives each test
 * its own engine, so globals such as probe or o do not reach the next test. Error reports go to
 * standard output and are caught with captureOutput. The two tests that depend on a collection
 * skip themselves where it is not synchronous.
 */
#include "script/ScriptEngineFixture.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

using ScriptObject = ScriptEngineTest;

TEST_F(ScriptObject, NewArrayIsEmptyWhateverLengthIsAsked)
{
    se::HandleObject array(se::Object::createArrayObject(5));
    // Starts at 99 so that a call that returns true without writing the length is noticed.
    uint32_t length = 99;
    ASSERT_TRUE(array->getArrayLength(&length));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(array->isArray());
    // Writing index 2 of an empty array makes the length 2 + 1 = 3. Indices 0 and 1 are then
    // holes, and reading a hole succeeds with undefined instead of failing.
    ASSERT_TRUE(array->setArrayElement(2, se::Value("x")));
    ASSERT_TRUE(array->getArrayLength(&length));
    EXPECT_EQ(length, 3u);
    se::Value element;
    ASSERT_TRUE(array->getArrayElement(2, &element));
    EXPECT_EQ(element.toString(), "x");
    ASSERT_TRUE(array->getArrayElement(0, &element));
    EXPECT_TRUE(element.isUndefined());
}

TEST_F(ScriptObject, MissingPropertyIsUndefinedAndFalsePresentUndefinedIsTrue)
{
    se::Value obj = evalValue("({present: undefined, n: 4})");
    // Holds a number beforehand, so the undefined seen after the failed read must have been
    // written by getProperty. A caller cannot keep a default in the output across a missing
    // property.
    se::Value data(1.0);
    EXPECT_FALSE(obj.toObject()->getProperty("absent", &data));
    EXPECT_TRUE(data.isUndefined());
    data.setNumber(1);
    EXPECT_TRUE(obj.toObject()->getProperty("present", &data));
    EXPECT_TRUE(data.isUndefined());
    EXPECT_TRUE(obj.toObject()->getProperty("n", &data));
    EXPECT_EQ(data.toNumber(), 4.0);
}

TEST_F(ScriptObject, ThrowingGetterIsReportedAndLeavesTheOutputAlone)
{
    se::Value obj = evalValue("({get bad() { throw new Error('getter failed'); }})");
    // An absent property overwrites the output with undefined, but a getter that throws must leave
    // this string in place.
    se::Value data("kept");
    const std::string output = captureOutput([&] { EXPECT_FALSE(obj.toObject()->getProperty("bad", &data)); });
    EXPECT_EQ(data.toString(), "kept");
    EXPECT_NE(output.find("ERROR: Error: getter failed, location: "), std::string::npos) << output;
}

TEST_F(ScriptObject, PropertiesRoundTripEveryValueType)
{
    se::HandleObject obj(se::Object::createPlainObject());
    se::HandleObject inner(se::Object::createPlainObject());
    const std::vector<std::pair<const char*, se::Value>> values = {
        {"u", se::Value()},           {"z", se::Value::Null},   {"n", se::Value(2.5)},
        {"b", se::Value(true)},       {"s", se::Value("héllo")}, {"o", se::Value(inner.get())},
    };
    for (const auto& entry : values) {
        ASSERT_TRUE(obj->setProperty(entry.first, entry.second));
    }
    ASSERT_TRUE(global()->setProperty("probe", se::Value(obj.get())));
    // join() writes null and undefined alike as empty text, so u is checked through typeof, and
    // the gap between the first two commas is z holding null.
    EXPECT_EQ(evalValue("[typeof probe.u, probe.z, probe.n, probe.b, probe.s, typeof probe.o].join()").toString(),
              "undefined,,2.5,true,héllo,object");
    for (const auto& entry : values) {
        se::Value back;
        ASSERT_TRUE(obj->getProperty(entry.first, &back));
        EXPECT_EQ(back.getType(), entry.second.getType()) << entry.first;
        EXPECT_EQ(back.toStringForce(), entry.second.toStringForce()) << entry.first;
    }
    se::Value back;
    ASSERT_TRUE(obj->getProperty("o", &back));
    // Compares the underlying script objects, so the test does not depend on getProperty returning
    // the same wrapper that was stored.
    EXPECT_EQ(back.toObject()->_getJSObject(), inner->_getJSObject());
}

TEST_F(ScriptObject, KeysAreTheEnumerableOnesInOrder)
{
    se::Value obj = evalValue("var o = {b: 1, a: 2}; Object.defineProperty(o, 'hidden', {value: 3}); o.c = 4; o");
    // The entry put in beforehand shows that getAllKeys appends and does not clear the vector. The
    // key hidden is left out because defineProperty makes a property non-enumerable unless told
    // otherwise.
    std::vector<std::string> keys = {"existing"};
    EXPECT_TRUE(obj.toObject()->getAllKeys(&keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"existing", "b", "a", "c"}));
}

TEST_F(ScriptObject, CallPassesThisArgumentsAndResult)
{
    // A non-strict function called without a receiver gets the global object as its this. The
    // script keeps that object in self at the top level, so the nullptr receiver below must yield
    // true, and 2 + 3 gives the 5.
    se::Value function = evalValue("var self = this; (function (a, b) { return [this === self, a + b].join(); })");
    se::Value receiver = evalValue("({tag: 'r'})");
    se::Value tagOfThis = evalValue("(function () { return this.tag; })");
    se::Value rval;
    ASSERT_TRUE(function.toObject()->call({se::Value(2.0), se::Value(3.0)}, nullptr, &rval));
    EXPECT_EQ(rval.toString(), "true,5");
    ASSERT_TRUE(tagOfThis.toObject()->call(se::EmptyValueArray, receiver.toObject(), &rval));
    EXPECT_EQ(rval.toString(), "r");
}

TEST_F(ScriptObject, CallWithManyArgumentsKeepsThemAll)
{
    se::Value sum = evalValue("(function () { var t = 0; for (var i = 0; i < arguments.length; ++i) t += arguments[i]; return t + ':' + arguments.length; })");
    se::ValueArray args;
    double expected = 0;
    // The numbers 0 to 39 add up to 780, so the script must answer 780:40. The sum shows a wrong
    // value, the count a lost or extra argument.
    for (int i = 0; i < 40; ++i) {
        args.emplace_back(i);
        expected += i;
    }
    se::Value rval;
    ASSERT_TRUE(sum.toObject()->call(args, nullptr, &rval));
    EXPECT_EQ(rval.toString(), std::to_string(static_cast<int>(expected)) + ":40");
}

TEST_F(ScriptObject, UndefinedResultLeavesTheSlotAndThrowIsReported)
{
    se::Value nothing = evalValue("(function () {})");
    se::Value thrower = evalValue("(function () { throw new TypeError('nope'); })");
    // A call that returns undefined succeeds without writing the result, so a caller that reuses a
    // slot still sees its old value there. This differs from getProperty, which does write
    // undefined.
    se::Value rval("untouched");
    EXPECT_TRUE(nothing.toObject()->call(se::EmptyValueArray, nullptr, &rval));
    EXPECT_EQ(rval.toString(), "untouched");
    const std::string output =
        captureOutput([&] { EXPECT_FALSE(thrower.toObject()->call(se::EmptyValueArray, nullptr, &rval)); });
    EXPECT_EQ(rval.toString(), "untouched");
    // The search text stops after the line number, which leaves the column open.
    EXPECT_NE(output.find("ERROR: TypeError: nope, location: test.js:1:"), std::string::npos) << output;
}

TEST_F(ScriptObject, FunctionKindsAndTexts)
{
    se::Value scripted = evalValue("(function f() { return 1; })");
    se::Value builtIn = evalValue("Math.max");
    se::Value plain = evalValue("({})");
    EXPECT_TRUE(scripted.toObject()->isFunction());
    EXPECT_FALSE(scripted.toObject()->isNativeFunction());
    EXPECT_TRUE(builtIn.toObject()->isNativeFunction());
    EXPECT_FALSE(plain.toObject()->isFunction());
    EXPECT_FALSE(plain.toObject()->isNativeFunction());
    // A function's text is its source as written, while a plain object gives the usual tag text.
    EXPECT_EQ(scripted.toObject()->toString(), "function f() { return 1; }");
    EXPECT_EQ(plain.toObject()->toString(), "[object Object]");
}

TEST_F(ScriptObject, DefineFunctionMakesACallableProperty)
{
    se::HandleObject obj(se::Object::createPlainObject());
    // The lambda captures nothing, so it can serve as a plain C callback of JavaScriptCore. State
    // it needed would have to come from its arguments or from statics.
    ASSERT_TRUE(obj->defineFunction("answer", [](JSContextRef cx, JSObjectRef, JSObjectRef, size_t,
                                                 const JSValueRef[], JSValueRef*) -> JSValueRef {
        return JSValueMakeNumber(cx, 42);
    }));
    global()->setProperty("holder", se::Value(obj.get()));
    EXPECT_EQ(evalValue("holder.answer()").toNumber(), 42.0);
}

TEST_F(ScriptObject, JsonTextGivesAnObjectOrNull)
{
    se::HandleObject parsed(se::Object::createJSONObject(R"({"a": [1, 2], "b": "x"})"));
    ASSERT_FALSE(parsed.isEmpty());
    se::Value b;
    ASSERT_TRUE(parsed->getProperty("b", &b));
    EXPECT_EQ(b.toString(), "x");
    const std::string output = captureOutput([] {
        EXPECT_EQ(se::Object::createJSONObject("{not json"), nullptr);
        // The text 5 is valid JSON but not an object, so it gives nullptr just as malformed text
        // does. Neither case may print an error, hence the empty output below.
        EXPECT_EQ(se::Object::createJSONObject("5"), nullptr);
    });
    EXPECT_EQ(output, "");
}

TEST_F(ScriptObject, RootsNestAndUnrootAtZeroDoesNothing)
{
    se::HandleObject obj(se::Object::createPlainObject()); // one root
    obj->root();
    EXPECT_EQ(obj->getRootCount(), 2u);
    obj->unroot();
    EXPECT_EQ(obj->getRootCount(), 1u);
    // The count goes from 1 to 0 here, and the next call finds it at 0 and must leave it there.
    obj->unroot();
    obj->unroot();
    EXPECT_EQ(obj->getRootCount(), 0u);
    obj->root(); // the handle gives this one back
}

TEST_F(ScriptObject, PrivateDataMapsThePointerToTheFirstWrapper)
{
    se::Value first = evalValue("new Object()");
    int native = 0;
    se::Object* owner = first.toObject();
    owner->setPrivateData(&native);
    EXPECT_EQ(owner->getPrivateData(), &native);
    se::Object* found = se::Object::getObjectWithPtr(&native);
    EXPECT_EQ(found, owner);
    // getObjectWithPtr hands its caller a reference, which has to be given back with decRef once
    // the wrapper is no longer needed.
    found->decRef();

    se::Value second = evalValue("new Object()");
    // Both wrappers now carry the same pointer, but the map holds one entry for each pointer and
    // keeps the one that came first.
    second.toObject()->setPrivateData(&native);
    EXPECT_EQ(se::NativePtrToObjectMap::find(&native)->second, owner);

    // Clearing on the wrapper that does not own the entry leaves the entry alone.
    second.toObject()->clearPrivateData();
    EXPECT_EQ(se::NativePtrToObjectMap::find(&native)->second, owner);
    // The owner's clear removes the map entry as well as its own pointer, so a lookup by address
    // finds nothing afterwards.
    owner->clearPrivateData();
    EXPECT_EQ(se::NativePtrToObjectMap::find(&native), se::NativePtrToObjectMap::end());
    EXPECT_EQ(owner->getPrivateData(), nullptr);
    EXPECT_EQ(se::Object::getObjectWithPtr(&native), nullptr);
}

// Plain objects carry their native pointer without a finalizer, so their entries outlive them: the
// map must tell by itself that the collector found them dead.
TEST_F(ScriptObject, TheMapNeverHandsOutAWrapperWhoseObjectWasCollected)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    constexpr int kCount = 64;
    // Sized once and not grown later, because the addresses of its elements are the keys of the
    // map.
    std::vector<int> natives(kCount);
    for (int i = 0; i < kCount; ++i) {
        // The value goes out of scope at the end of each round, so nothing in the test holds the
        // object any longer, while its map entry stays.
        se::Value value = evalValue("({id: " + std::to_string(i) + "})");
        value.toObject()->setPrivateData(&natives[i]);
    }
    engine->garbageCollect();
    int found = 0;
    for (int i = 0; i < kCount; ++i) {
        se::Object* wrapper = se::Object::getObjectWithPtr(&natives[i]);
        if (!wrapper) {
            continue;
        }
        // A stray stack word may keep a few alive; those must still be intact.
        ++found;
        se::Value id;
        // Each object was made with its index as id, so a match proves that the wrapper still
        // leads to the object stored for this pointer and not to reused memory.
        EXPECT_TRUE(wrapper->getProperty("id", &id) && id.isNumber() && id.toInt32() == i) << i;
        wrapper->decRef();
    }
    // With 64 objects the limit is 16, so at most 15 may survive the collection.
    EXPECT_LT(found, kCount / 4);
}

TEST_F(ScriptObject, CleanupRunsOnce)
{
    se::Value value = evalValue("({})");
    se::Object* obj = value.toObject();
    int native = 0;
    obj->setPrivateData(&native);
    obj->root();
    // The first cleanup removes the map entry and gives up the root.
    obj->_cleanup(&native);
    EXPECT_EQ(se::NativePtrToObjectMap::find(&native), se::NativePtrToObjectMap::end());
    EXPECT_EQ(obj->getRootCount(), 0u);

    // Entry and root are put back by hand, so a second cleanup that did any work would show: the
    // entry must stay and the count must remain 1.
    se::NativePtrToObjectMap::emplace(&native, obj);
    obj->root();
    obj->_cleanup(&native);
    EXPECT_NE(se::NativePtrToObjectMap::find(&native), se::NativePtrToObjectMap::end());
    EXPECT_EQ(obj->getRootCount(), 1u);
    // The second cleanup did nothing, so the test undoes its own root and entry. The entry must
    // not outlive native, which is a local variable.
    obj->unroot();
    se::NativePtrToObjectMap::erase(&native);
}

// The engine's ties are its own: whatever a game puts at jsb.registerNativeRef and
// jsb.unregisterNativeRef, or does to the built-ins the book was made of, is never run by a tie, and a
// pair tied for two reasons stays tied until both are untied.
TEST_F(ScriptObject, AttachAndDetachKeepTheEnginesOwnTiesByReason)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    struct Row {
        const char* name;
        const char* setUp;
    };
    // The rows share one engine, and what a row changes lasts for the rows after it. The row that
    // replaces built-ins therefore stands last.
    const Row rows[] = {
        {"no jsb at all", "delete globalThis.jsb;"},
        {"jsb without functions", "var jsb = {};"},
        {"functions that record and throw",
         "var jsb = {registerNativeRef: function () { calls.push('reg'); throw new Error('no'); },"
         " unregisterNativeRef: function () { calls.push('unreg'); throw new Error('no'); }};"},
        {"getters that collect",
         "var jsb = {}; ['registerNativeRef', 'unregisterNativeRef'].forEach(function (name) {"
         " Object.defineProperty(jsb, name, {get: function () { calls.push(name);"
         " for (var i = 0; i < 10000; ++i) { [{i: i}]; }"
         " return function () {}; }}); });"},
        {"built-ins replaced",
         "WeakMap.prototype.get = function () { calls.push('get'); }; WeakMap.prototype.set = function () {"
         " calls.push('set'); return this; }; Map.prototype.set = function () { calls.push('mapSet'); };"
         " Reflect.apply = function () { calls.push('apply'); }; globalThis.Map = function () { calls.push('Map'); };"},
    };
    constexpr int kChildren = 10;
    const se::TieReason first = se::TieReason::Member;
    const se::TieReason second = se::TieReason::UserData;
    const auto alive = [this] { return evalValue("refs.filter(function (r) { return r.deref(); }).length").toInt32(); };
    const auto collect = [this] {
        // One collection may spare a child that a stray stack word still points at, so fresh
        // garbage is made and collected three times before anything is counted.
        for (int round = 0; round < 3; ++round) {
            eval("(function () { var junk = []; for (var i = 0; i < 20000; ++i) junk.push({i: i}); })();");
            engine->garbageCollect();
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets calls, owner and refs for each row. refs holds the children only weakly, so it
        // can count them without keeping them alive.
        ASSERT_TRUE(eval("var calls = []; var owner = {}; var refs = [];"
                         "function child() { var made = {}; refs.push(new WeakRef(made)); return made; }"));
        ASSERT_TRUE(eval(row.setUp));
        se::Value owner = evalValue("owner");
        for (int i = 0; i < kChildren; ++i) {
            se::Value made = evalValue("child()");
            EXPECT_TRUE(owner.toObject()->attachObject(made.toObject(), first));
            EXPECT_TRUE(owner.toObject()->attachObject(made.toObject(), second));
            // Tying again for the same reason adds nothing: a single detach for each reason is
            // enough below to let the child go.
            EXPECT_TRUE(owner.toObject()->attachObject(made.toObject(), second));
        }
        collect();
        EXPECT_EQ(alive(), kChildren);
        // One reason untied, the other holds; then the last goes.
        const auto detachEach = [&](se::TieReason reason) {
            for (int i = 0; i < kChildren; ++i) {
                se::Value made = evalValue("refs[" + std::to_string(i) + "].deref()");
                // A failed assertion leaves only this lambda, not the test.
                ASSERT_TRUE(made.isObject());
                EXPECT_TRUE(owner.toObject()->detachObject(made.toObject(), reason));
            }
        };
        // With UserData untied, Member alone must still hold all 10 children. Once Member is
        // untied too, none may remain.
        detachEach(second);
        collect();
        EXPECT_EQ(alive(), kChildren);
        detachEach(first);
        collect();
        EXPECT_EQ(alive(), 0);
        // Anything the set-up script installed would have pushed to calls when run, so zero
        // entries means that no tie went through it.
        EXPECT_EQ(evalValue("calls.length").toInt32(), 0);
    }
}

} // namespace
} // namespace qf::test
