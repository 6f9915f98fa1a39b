/*
 * Exercises native classes bound to script, ns.Counter and its subclass ns.SubCounter, through
 * construction, calls, inheritance, identity and finalization. The fixture registers both classes
 * for each test and defines Fancy, a script-side subclass, so the tests can compare instances made
 * by script, by native code and by a plain script constructor. Scripts return joined strings for
 * the script's view, while the native side is checked through se::Object wrappers,
 * NativePtrToObjectMap and the Counter::destroyed tally. Tests that count finalized objects depend
 * on garbageCollect() doing its work before it returns. Where a test detaches a native object by
 * hand, it must also release what the finalizer would have released.
 */
#include "script/CounterBinding.h"
#include "script/ScriptEngineFixture.h"
#include "scripting/script-engine/Builtins.h"

namespace qf::test {
namespace {

// Getter body shared by the two accessor tests. It reports its result through s.rval(), and its
// return value only says whether the call succeeded.
bool js_read_value(se::State& s)
{
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    // A receiver without a native object behind it yields null, so the getter fails before it can
    // dereference the pointer.
    if (!counter) {
        return false;
    }
    s.rval().setInt32(counter->value);
    return true;
}
SE_BIND_FUNCTION(js_read_value)

class ScriptClass : public ScriptEngineTest {
protected:
    void SetUp() override
    {
        // The type map comes up before the engine and goes down after it, so it exists the whole
        // time classes are registered, looked up and unregistered.
        BindingClassTypeMap::init();
        ScriptEngineTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the code below would go on to use global() with no working engine.
        if (HasFatalFailure()) {
            return;
        }
        classes = registerCounterClasses(global());
        // The tally is static and carries over from one test to the next, so it is zeroed here.
        // Tests can then expect absolute numbers such as 40 instead of differences.
        Counter::destroyed = 0;
        ASSERT_TRUE(eval(R"(
            // The usual script-side subclassing: a plain constructor whose prototype chain reaches
            // the bound class, running the bound "ctor" on its own `this`.
            function extend(Base, methods) {
                function Sub() { this.ctor.apply(this, arguments); }
                Sub.prototype = Object.create(Base.prototype);
                Sub.prototype.constructor = Sub;
                for (var key in methods) Sub.prototype[key] = methods[key];
                return Sub;
            }
            var Fancy = extend(ns.Counter, { addTwice: function (n) { this.add(n); return this.add(n); } });
        )"));
    }

    void TearDown() override
    {
        // Teardown mirrors SetUp in reverse: the classes are let go while the engine still runs,
        // then the engine goes, then the type map.
        unregisterCounterClasses(&classes);
        ScriptEngineTest::TearDown();
        BindingClassTypeMap::destroy();
    }

    // Native handles of the two registered classes; tests compare them with what isInstanceOf,
    // getParentClass and findBindingClassType report.
    CounterClasses classes;
};

TEST_F(ScriptClass, PublishedClassConstructsAndCallsMethods)
{
    // The counter starts at 5, add(2) returns 7 and the getter agrees. The assignment then goes
    // through the setter, and the comma expression reads 10 back from the native object.
    EXPECT_EQ(evalValue("var c = new ns.Counter(5);"
                        "[c.add(2), c.value, (c.value = 10, c.value),"
                        " c instanceof ns.Counter, ns.Counter.prototype.constructor === ns.Counter,"
                        " ns.Counter.constructor === Function].join()")
                  .toString(),
              "7,7,10,true,true,true");
}

TEST_F(ScriptClass, StaticFunctionReturnsAnInstanceMadeByNativeCode)
{
    // 4 + 1 gives 5, so the wrapper is tied to the object made natively. The static function sits
    // on the constructor and not on the prototype, which is why 'make' in m is false.
    EXPECT_EQ(evalValue("var m = ns.Counter.make(4); [m.add(1), m instanceof ns.Counter, 'make' in m].join()")
                  .toString(),
              "5,true,false");
}

TEST_F(ScriptClass, MethodCalledOnThePrototypeReturnsUndefinedSilently)
{
    se::Value result;
    const std::string output = captureOutput([&] {
        // The prototype has the methods but no native object of its own. The methods and the
        // getter must answer undefined there without reporting an error, even fail(), which does
        // report one on a real instance.
        EXPECT_TRUE(eval("[ns.Counter.prototype.add(1), ns.Counter.prototype.value, ns.Counter.prototype.fail()]"
                         ".map(function (v) { return typeof v; }).join()",
                         &result));
    });
    EXPECT_EQ(result.toString(), "undefined,undefined,undefined");
    EXPECT_EQ(output.find("[ERROR]"), std::string::npos) << output;
}

TEST_F(ScriptClass, FailedBodyPrintsWhereItLivesAndScriptGetsItsResult)
{
    se::Value result;
    const std::string output = captureOutput([&] {
        // A failing body can still have set a result: fail() leaves "partial" and script receives
        // it. add('x') fails without one, so script sees undefined; neither failure becomes a
        // script exception, and eval succeeds.
        EXPECT_TRUE(eval("var c = new ns.Counter(1); [c.fail(), typeof c.add('x')].join()", &result));
    });
    EXPECT_EQ(result.toString(), "partial,undefined");
    EXPECT_NE(output.find("[ERROR] Failed to invoke js_counter_fail, location: "), std::string::npos) << output;
    EXPECT_NE(output.find("[ERROR] Failed to invoke js_counter_add, location: "), std::string::npos) << output;
    EXPECT_NE(output.find("CounterBinding.cpp:"), std::string::npos) << output;
}

// Instances are made of a bare class of their own and get the class's prototype set on them:
// script must see the same prototype chain and class name however the instance was made.
TEST_F(ScriptClass, InstancesCarryTheClassPrototypeChainAndName)
{
    struct Case {
        const char* make;
        const char* expected;
    };
    // The first two expected columns test only the direct prototype, so a SubCounter gives false
    // for Counter.prototype although its chain reaches it. The last column is about the classes
    // and not about x, so it is true in each row.
    const Case cases[] = {
        {"new ns.Counter(1)", "true,false,[object Counter],true"},
        {"ns.Counter.make(4)", "true,false,[object Counter],true"},
        {"new ns.SubCounter(3)", "false,true,[object SubCounter],true"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("var x = ") + c.make
                                   + "; [Object.getPrototypeOf(x) === ns.Counter.prototype,"
                                     " Object.getPrototypeOf(x) === ns.SubCounter.prototype,"
                                     " Object.prototype.toString.call(x),"
                                     " Object.getPrototypeOf(ns.SubCounter.prototype) === ns.Counter.prototype].join()";
        EXPECT_EQ(evalValue(script.c_str()).toString(), c.expected) << c.make;
    }
}

// What a script sees of a class, its prototype and its constructor, whatever kind of object each
// is made of; the last cases are hostile values handed to instanceof.
TEST_F(ScriptClass, ClassesLookTheSameToScript)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // Order matters here, since the scripts share one global object. The case that replaces
    // Counter.prototype.add leaves the patch behind, and the cases after it do not call add. In
    // that case the subclass instance sees the patch by inheritance, while twice() gives 2 * 2 = 4
    // because the patched add never touched the native value. The endless proxy answers each
    // prototype query with another proxy, so instanceof has to give up with false and not walk
    // forever.
    const Case cases[] = {
        {"var d = Object.getOwnPropertyDescriptor(ns.Counter.prototype, 'add');"
         "[typeof d.value, d.value.name, d.writable, d.enumerable, d.configurable].join()",
         "function,add,true,true,true"},
        {"var keys = []; for (var k in new ns.SubCounter(1)) keys.push(k); keys.sort().join()",
         "add,constructor,ctor,fail,twice"},
        {"[ns.Counter.prototype.hasOwnProperty('add'), ns.SubCounter.prototype.hasOwnProperty('add'),"
         " new ns.Counter(1).hasOwnProperty('add'), ns.Counter.hasOwnProperty('make')].join()",
         "true,false,false,true"},
        {"var d = Object.getOwnPropertyDescriptor(ns.Counter, 'prototype');"
         "[typeof ns.Counter, d.writable, d.enumerable, d.configurable, Object.keys(ns.Counter).join('+')].join()",
         "function,false,false,false,constructor+make"},
        {"(function () { try { ns.Counter(1); return 'called'; } catch (e) { return e instanceof TypeError; } })()",
         "true"},
        {"var c = new ns.SubCounter(2); ns.Counter.prototype.add = function (n) { return 'patched ' + n; };"
         "[c.add(1), c.twice()].join()",
         "patched 1,4"},
        {"[Object.create(ns.Counter.prototype) instanceof ns.Counter, 5 instanceof ns.Counter,"
         " new Proxy(new ns.Counter(1), {}) instanceof ns.SubCounter].join()",
         "true,false,false"},
        {"var endless = { getPrototypeOf: function () { return new Proxy({}, endless); } };"
         "(function () { try { return new Proxy({}, endless) instanceof ns.Counter; } catch (e) { return String(e); } })()",
         "false"},
    };
    for (const Case& c : cases) {
        // The case that calls the constructor without new ends in a boolean and not in a joined
        // string, hence the forced conversion to text.
        EXPECT_EQ(evalValue(c.script).toStringForce(), c.expected) << c.script;
    }
}

TEST_F(ScriptClass, NativeSubclassInheritsAndPassesTheClassCheck)
{
    // 3 + 1 makes 4, and twice() doubles it to the 8 expected below. add is inherited from
    // Counter, twice belongs to SubCounter, and both work on the same native object.
    se::Value sub = evalValue("var s = new ns.SubCounter(3); s.add(1); s");
    se::Value base = evalValue("new ns.Counter(1)");
    se::Value plain = evalValue("({})");
    EXPECT_EQ(evalValue("[s.twice(), s instanceof ns.Counter, s instanceof ns.SubCounter].join()").toString(),
              "8,true,true");

    // The native check follows the parent link one way only: a SubCounter passes for Counter, but
    // a Counter does not pass for SubCounter, and a plain object passes for neither.
    EXPECT_TRUE(sub.toObject()->isInstanceOf(classes.counter));
    EXPECT_TRUE(sub.toObject()->isInstanceOf(classes.subCounter));
    EXPECT_TRUE(base.toObject()->isInstanceOf(classes.counter));
    EXPECT_FALSE(base.toObject()->isInstanceOf(classes.subCounter));
    EXPECT_FALSE(plain.toObject()->isInstanceOf(classes.counter));
    EXPECT_TRUE(classes.subCounter->isSameOrSubclassOf(classes.counter));
    EXPECT_FALSE(classes.counter->isSameOrSubclassOf(classes.subCounter));
    EXPECT_EQ(classes.subCounter->getParentClass(), classes.counter);
}

TEST_F(ScriptClass, ScriptSubclassKeepsItsNativePointerInAHiddenHolder)
{
    se::Value fancy = evalValue("var f = new Fancy(1); f");
    // 1 + 2 + 2 makes 5. The native pointer must leave no trace for script: no enumerable key, and
    // not even the in operator finds the holder's name.
    EXPECT_EQ(evalValue("[f.addTwice(2), f.value, Object.keys(f).length, '__qf_private_data' in f,"
                        " f instanceof ns.Counter].join()")
                  .toString(),
              "5,5,0,false,true");

    se::Object* wrapper = fancy.toObject();
    // The pointer is read in two ways, from the raw script object and from its wrapper, and both
    // must give the same address.
    void* native = se::internal::getPrivateDataOfObject(engine->_getContext(), wrapper->_getJSObject());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(static_cast<Counter*>(native)->value, 5);
    EXPECT_EQ(wrapper->getPrivateData(), native);
    EXPECT_TRUE(wrapper->isInstanceOf(classes.counter));

    // Clearing detaches the native object without deleting it. The pointer therefore stays usable
    // as a key for the map check below, which has to come before the delete.
    wrapper->clearPrivateData();
    EXPECT_EQ(evalValue("'__qf_private_data' in f").toBoolean(), false);
    EXPECT_EQ(se::NativePtrToObjectMap::find(native), se::NativePtrToObjectMap::end());
    // No finalizer will find this pair any more: release what it would have released.
    delete static_cast<Counter*>(native);
    wrapper->decRef();
}


// A script subclass instance is found by the object itself (not by a read of its holder on every
// call): that lookup must never answer for an instance whose native was taken away, nor for a new
// object that took the place of a collected one.
TEST_F(ScriptClass, AScriptSubclassInstanceAnswersOnlyForItself)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    se::Value cleared = evalValue("var f = new Fancy(1); f.addTwice(1); f");
    void* native = cleared.toObject()->getPrivateData();
    ASSERT_NE(native, nullptr);
    cleared.toObject()->clearPrivateData();
    // No finalizer will find this pair any more: release what it would have released.
    delete static_cast<Counter*>(native);
    cleared.toObject()->decRef();
    // The object still inherits add, but with its native gone the call must be reported as failed
    // and give undefined, never reach the deleted counter.
    const std::string output = captureOutput([&] { EXPECT_EQ(evalValue("typeof f.add(1)").toString(), "undefined"); });
    EXPECT_NE(output.find("Failed to invoke js_counter_add"), std::string::npos) << output;

    // Objects of the same shape, made right after the instances before them were collected, are
    // likely to take their places.
    const int destroyedBefore = Counter::destroyed;
    // Alike shares Fancy's prototype but never runs ctor, so it has no native object and a defined
    // result from add could only come from another object's leftover entry. The 2000 Fancy
    // instances are made inside a function so that nothing keeps them reachable afterwards.
    ASSERT_TRUE(eval("function Alike() {} Alike.prototype = Fancy.prototype;"
                     "(function () { for (var i = 0; i < 2000; ++i) new Fancy(i).add(1); })()"));
    engine->garbageCollect();
    EXPECT_EQ(Counter::destroyed, destroyedBefore + 2000);
    se::Value answered;
    // The output is captured only to keep thousands of expected failure messages out of the test
    // log.
    captureOutput([&] {
        answered = evalValue("var alike = []; for (var i = 0; i < 4000; ++i) alike.push(new Alike());"
                             "alike.filter(function (o) { return o.add(1) !== undefined; }).length");
    });
    EXPECT_EQ(answered.toInt32(), 0);
    // A real instance made after all this must still be found: 7 + 1 + 1 gives 9.
    EXPECT_EQ(evalValue("var again = new Fancy(7); again.addTwice(1)").toInt32(), 9);

    // The same with the collector left to itself, which finalizes what it found dead only later.
    se::Value wrong;
    captureOutput([&] {
        // Odd rounds make a Fancy, which must answer, and even rounds make an Alike, which must
        // not. The count rises on either mistake, a stale answer or a live instance that was lost.
        wrong = evalValue("var wrong = 0; for (var i = 0; i < 300000; ++i) {"
                          " var fancy = i % 2 === 1, o = fancy ? new Fancy(i) : new Alike();"
                          " if ((o.add(1) !== undefined) !== fancy) ++wrong; } wrong");
    });
    EXPECT_EQ(wrong.toInt32(), 0);
}
TEST_F(ScriptClass, HolderCannotBeMadeFromScript)
{
    // TypeError is the telling part: an undeclared name would give a ReferenceError, so the
    // holder's class is visible by name but refuses new.
    const std::string output = captureOutput([&] { EXPECT_FALSE(eval("new __QFPrivateData()")); });
    EXPECT_NE(output.find("TypeError"), std::string::npos) << output;
}

TEST_F(ScriptClass, CollectionFinalizesUnreachableInstancesOfEveryKind)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    // The map may already hold entries of its own, so only the growth is checked: ten rounds of
    // four instances add 40, and the collection must take exactly those away.
    const size_t mappedBefore = se::NativePtrToObjectMap::size();
    ASSERT_TRUE(eval("(function () { for (var i = 0; i < 10; ++i) {"
                     " new ns.Counter(i); new ns.SubCounter(i); new Fancy(i); ns.Counter.make(i); } })()"));
    EXPECT_EQ(se::NativePtrToObjectMap::size(), mappedBefore + 40);
    engine->garbageCollect();
    EXPECT_EQ(Counter::destroyed, 40);
    EXPECT_EQ(se::NativePtrToObjectMap::size(), mappedBefore);
}

// "ctor" on a Proxy whose traps all throw: tying a native object to it runs none of them, a second
// "ctor" lets go of the first native object, and every one goes with the proxy.
TEST_F(ScriptClass, ANativeTiedToAHostileProxyRunsNoTrapAndGoesWithIt)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    se::Value added;
    const std::string output = captureOutput([&] {
        // The handler is itself a proxy whose get throws, so merely looking up a trap on the outer
        // proxy would raise 'trap'. The loop ties counters 0 to 4 to the same object, each
        // replacing the one before; add(1) then works on the last and returns 4 + 1 = 5.
        added = evalValue("(function () {"
                          " var refusing = new Proxy({}, new Proxy({}, {get: function () { throw new Error('trap'); }}));"
                          " for (var i = 0; i < 5; ++i) ns.Counter.prototype.ctor.call(refusing, i);"
                          " return ns.Counter.prototype.add.call(refusing, 1); })()");
    });
    EXPECT_EQ(added.toInt32(), 5);
    EXPECT_EQ(output.find("trap"), std::string::npos) << output;
    engine->garbageCollect();
    // Five constructions, five destructions: the four replaced counters and the one still tied
    // when the proxy was collected.
    EXPECT_EQ(Counter::destroyed, 5);
}

TEST_F(ScriptClass, RootedInstanceSurvivesCollectionUntilUnrooted)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    se::Object* wrapper = nullptr;
    {
        se::Value held = evalValue("var kept = new ns.Counter(1); kept");
        wrapper = held.toObject();
        // The two calls guard different things. incRef keeps the native wrapper valid once the
        // held value leaves this scope, and root keeps the script object from being collected once
        // script drops it.
        wrapper->incRef();
        wrapper->root();
    }
    ASSERT_TRUE(eval("kept = null"));
    engine->garbageCollect();
    EXPECT_EQ(Counter::destroyed, 0);
    // Unrooting comes first because decRef gives up the test's own claim on the wrapper, after
    // which the pointer must not be used.
    wrapper->unroot();
    wrapper->decRef();
    engine->garbageCollect();
    EXPECT_EQ(Counter::destroyed, 1);
}

TEST_F(ScriptClass, StateFindsTheMappedWrapperOnceAndReleasesIt)
{
    se::Value counter = evalValue("new ns.Counter(2)");
    se::Object* wrapper = counter.toObject();
    void* native = wrapper->getPrivateData();
    const uint32_t refs = wrapper->getRefCount();
    {
        // The state is given only the native pointer and looks the wrapper up on demand. The first
        // thisObject() takes one reference, the second reuses it, and leaving the scope gives it
        // back.
        se::State state(native);
        EXPECT_EQ(state.thisObject(), wrapper);
        EXPECT_EQ(state.thisObject(), wrapper);
        EXPECT_EQ(wrapper->getRefCount(), refs + 1);
        EXPECT_TRUE(state.args().empty());
        EXPECT_TRUE(state.rval().isUndefined());
    }
    EXPECT_EQ(wrapper->getRefCount(), refs);

    // The address of a local variable is in no map, so the lookup must end in null and not create
    // a wrapper.
    int unmapped = 0;
    se::State state(&unmapped, se::EmptyValueArray);
    EXPECT_EQ(state.thisObject(), nullptr);
}

TEST_F(ScriptClass, ConvertingAMappedObjectReusesItsWrapper)
{
    // An object with a native behind it is found again through the map, so two conversions share
    // one wrapper. A plain object has no such entry and gets a new wrapper each time, though both
    // point at the same script object.
    se::Value first = evalValue("var c = new ns.Counter(1); c");
    se::Value second = evalValue("c");
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_TRUE(first.isAutoRooted());

    se::Value plainFirst = evalValue("var p = {}; p");
    se::Value plainSecond = evalValue("p");
    EXPECT_NE(plainFirst.toObject(), plainSecond.toObject());
    EXPECT_EQ(plainFirst.toObject()->_getJSObject(), plainSecond.toObject()->_getJSObject());
}

TEST_F(ScriptClass, ClassTypeRegistryPrefersTheDynamicTypeAndKeepsTheFirstEntry)
{
    // A type the registry does not know, to force the fallback: the lookup tries the object's
    // dynamic type first and then the pointer's static type. The same object therefore resolves to
    // Counter through a Counter pointer and to SubCounter through the explicit template argument.
    struct Unregistered : SubCounter {
        using SubCounter::SubCounter;
    };
    Unregistered unregistered(0);
    SubCounter sub(0);
    Counter* asBase = &sub;
    Counter* unregisteredAsBase = &unregistered;
    EXPECT_EQ(findBindingClassType(asBase), classes.subCounter);
    EXPECT_EQ(findBindingClassType(unregisteredAsBase), classes.counter);
    EXPECT_EQ(findBindingClassType<SubCounter>(&unregistered), classes.subCounter);

    // A second registration for the same type must be ignored, so the lookup below still gives the
    // first class.
    registerBindingClassType<Counter>(classes.subCounter);
    Counter base(0);
    EXPECT_EQ(findBindingClassType(&base), classes.counter);
}

TEST_F(ScriptClass, AccessorWithOnlyAGetterIsReadOnly)
{
    se::Value counter = evalValue("var c = new ns.Counter(3); c");
    se::Object* obj = counter.toObject();
    ASSERT_TRUE(se::internal::defineAccessorProperty(obj, "frozenValue", SE_CALLBACK(js_read_value), nullptr));
    // The script is not in strict mode, so assigning to an accessor without a setter does nothing
    // and the getter still gives 3; strict code would throw.
    EXPECT_EQ(evalValue("var d = Object.getOwnPropertyDescriptor(c, 'frozenValue');"
                        "c.frozenValue = 9; [c.frozenValue, typeof d.get, typeof d.set, d.enumerable].join()")
                  .toString(),
              "3,function,undefined,false");
}

// Accessors are defined with the Object.defineProperty the machine started with: what a game does
// to the global Object later changes nothing. Without the built-ins the engine took, none is defined.
TEST_F(ScriptClass, AccessorUsesTheDefinePropertyTakenAtStart)
{
    se::HandleObject obj(se::Object::createPlainObject());
    // The removals add up, each making the global Object less usable than the one before. The
    // script text also serves as the property name, which gives three distinct properties to count
    // below.
    for (const char* removal : {"Object.defineProperty = function () { throw new Error('the game'); }",
                                "delete Object.defineProperty", "Object = undefined"}) {
        ASSERT_TRUE(eval(removal));
        const std::string output = captureOutput([&] {
            EXPECT_TRUE(se::internal::defineAccessorProperty(obj.get(), removal, SE_CALLBACK(js_read_value), nullptr));
        });
        EXPECT_EQ(output, "") << removal;
    }
    global()->setProperty("defined", se::Value(obj.get()));
    // Object is undefined by now, so the count goes through Reflect.ownKeys, which also lists
    // properties that are not enumerable.
    EXPECT_EQ(evalValue("String(Reflect.ownKeys(defined).length)").toString(), "3");
    // This has to come last: once the saved built-ins are released, no further accessor can be
    // defined in this test.
    se::builtins::release();
    const std::string output = captureOutput([&] {
        EXPECT_FALSE(se::internal::defineAccessorProperty(obj.get(), "y", SE_CALLBACK(js_read_value), nullptr));
    });
    EXPECT_EQ(output, "ERROR: couldn't find Object.defineProperty\n");
}

} // namespace
} // namespace qf::test
