/*
 * Converts native pointers to script values and back, for single objects, qf::Vector and touch
 * lists, and checks who keeps what alive. The fixture ties native types to script classes; a
 * conversion picks the class from the object's runtime type and remembers the script object by
 * native address, so one pointer keeps giving the same script object. A new script object of a
 * reference-counted type takes one reference, and its class's finalizer gives it back on
 * collection. Reference counts, map entries and script expressions serve as evidence.
 */
#include "script/ScriptEngineFixture.h"

#include "core/base/Vector.h"
#include "core/events/Touch.h"
#include "core/math/Mat4.h"
#include "scripting/script-engine/NativeConversions.h"

#include <string>
#include <vector>

namespace qf::test {
namespace {

// Reference-counted test types: Gadget and Button are bound (Button derives from Gadget on both
// sides), Knob is an unbound subclass, Lamp an unrelated bound class.
class Gadget : public qf::Ref {
public:
    Gadget() { ++alive; }
    ~Gadget() override { --alive; }
    // Button and Knob objects count too, since their constructors run Gadget's; Lamp and Touch
    // objects don't.
    static int alive;
};
int Gadget::alive = 0;

class Button : public Gadget {};
class Knob : public Gadget {};
class Lamp : public qf::Ref {};

// Owned by the native side: its script object takes no reference.
struct Sensor {
    int reading = 0;
};

// A type no class is bound for.
struct Unbound {
    int value = 0;
};

// Returns the reference taken for the script object. The stored pointer is untyped, so T has to
// match what was stored.
template <typename T>
bool releaseNative(se::State& s)
{
    static_cast<T*>(s.nativeThisObject())->release();
    return true;
}

// Also serves the Button class: Button has Gadget as its single base, so the address fits, and the
// virtual destructor destroys the whole object.
bool js_gadget_finalize(se::State& s)
{
    return releaseNative<Gadget>(s);
}
SE_BIND_FINALIZER(js_gadget_finalize)

bool js_lamp_finalize(se::State& s)
{
    return releaseNative<Lamp>(s);
}
SE_BIND_FINALIZER(js_lamp_finalize)

bool js_touch_finalize(se::State& s)
{
    return releaseNative<qf::Touch>(s);
}
SE_BIND_FINALIZER(js_touch_finalize)

class NativeConversionsTest : public ScriptEngineTest {
protected:
    // The engine starts first because classes are installed on its global object, and Gadget
    // precedes Button, which needs its prototype. Sensor gets no finalizer, as script holds no
    // reference to give back. Probe is tied to no native type, so it is used only when passed
    // explicitly.
    void SetUp() override
    {
        ScriptEngineTest::SetUp();
        ASSERT_TRUE(BindingClassTypeMap::init());
        gadgetClass = install("Gadget", nullptr, SE_CALLBACK(js_gadget_finalize));
        buttonClass = install("Button", gadgetClass->getProto(), SE_CALLBACK(js_gadget_finalize));
        lampClass = install("Lamp", nullptr, SE_CALLBACK(js_lamp_finalize));
        sensorClass = install("Sensor", nullptr, nullptr);
        touchClass = install("Touch", nullptr, SE_CALLBACK(js_touch_finalize));
        probeClass = install("Probe", nullptr, nullptr);
        registerBindingClassType<Gadget>(gadgetClass);
        registerBindingClassType<Button>(buttonClass);
        registerBindingClassType<Lamp>(lampClass);
        registerBindingClassType<Sensor>(sensorClass);
        registerBindingClassType<qf::Touch>(touchClass);
    }

    // The count is read after engine shutdown, which finalizes the remaining script objects and so
    // releases their Gadgets. The test body's Owned locals are gone by then, so anything above 0
    // is a reference not returned.
    void TearDown() override
    {
        ScriptEngineTest::TearDown();
        BindingClassTypeMap::destroy();
        EXPECT_EQ(Gadget::alive, 0) << "every script object gave its reference back";
    }

    // No native constructor is given, so new Gadget() in script makes an instance with no native
    // object, which the pointer test uses as bad input.
    se::Class* install(const char* name, se::Object* parentProto, JSObjectFinalizeCallback finalizer)
    {
        se::Class* cls = se::Class::create(name, global(), parentProto, nullptr);
        if (finalizer) {
            cls->defineFinalizeFunction(finalizer);
        }
        cls->install();
        return cls;
    }

    // A script value for a native object, as bindings hand it out.
    template <typename T>
    se::Value scriptObjectOf(T* native)
    {
        se::Value value;
        // EXPECT is needed here because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(native_ptr_to_seval(native, &value));
        return value;
    }

    se::Class* gadgetClass = nullptr;
    se::Class* buttonClass = nullptr;
    se::Class* lampClass = nullptr;
    se::Class* sensorClass = nullptr;
    se::Class* touchClass = nullptr;
    se::Class* probeClass = nullptr; // bound to no type
};

// Holds one reference of a new engine object for the test.
template <typename T>
struct Owned {
    Owned() : object(new T()) {}
    // Gives up the reference the object was created with; a copy would release that same reference
    // a second time.
    ~Owned() { object->release(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return object; }
    T* object;
};

TEST_F(NativeConversionsTest, SameNativeObjectGivesTheSameScriptObject)
{
    Owned<Gadget> gadget;
    se::Value first;
    // Starts as the opposite of the expected value, so the check below proves that the conversion
    // wrote it.
    bool cached = true;
    ASSERT_TRUE(native_ptr_to_seval(gadget.get(), &first, &cached));
    EXPECT_FALSE(cached);
    ASSERT_TRUE(first.isObject());
    EXPECT_TRUE(first.isAutoRooted());
    EXPECT_EQ(first.toObject()->_getClass(), gadgetClass);
    EXPECT_EQ(first.toObject()->getPrivateData(), gadget.get());
    EXPECT_EQ(gadget.get()->getReferenceCount(), 2u) << "the new script object owns one reference";

    se::Value second;
    ASSERT_TRUE(native_ptr_to_seval(gadget.get(), &second, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(second.toObject(), first.toObject());
    EXPECT_TRUE(second.isAutoRooted()) << "held as a new one is, until script has it";
    EXPECT_EQ(gadget.get()->getReferenceCount(), 2u) << "a cached script object takes nothing more";
}

TEST_F(NativeConversionsTest, NewScriptObjectsTakeTheMostDerivedRegisteredClass)
{
    Owned<Button> button;
    Owned<Knob> knob;
    se::Value value;
    // The static type is Gadget, so buttonClass can only come from the object's runtime type. Knob
    // has no class of its own, and the lookup settles on Gadget's.
    ASSERT_TRUE(native_ptr_to_seval(static_cast<Gadget*>(button.get()), &value));
    EXPECT_EQ(value.toObject()->_getClass(), buttonClass);
    ASSERT_TRUE(native_ptr_to_seval(static_cast<Gadget*>(knob.get()), &value));
    EXPECT_EQ(value.toObject()->_getClass(), gadgetClass) << "an unbound subclass gets its base's class";

    Owned<Gadget> gadget;
    // The object is a plain Gadget, so the class argument is taken as given, not checked against
    // the runtime type.
    ASSERT_TRUE(native_ptr_to_seval(gadget.get(), buttonClass, &value));
    EXPECT_EQ(value.toObject()->_getClass(), buttonClass) << "an explicit class wins over the lookup";
    EXPECT_TRUE(value.isAutoRooted());
}

TEST_F(NativeConversionsTest, NullAndUnboundObjects)
{
    se::Value value("before");
    bool cached = true;
    EXPECT_TRUE(native_ptr_to_seval(static_cast<Gadget*>(nullptr), &value, &cached));
    EXPECT_TRUE(value.isNull());
    EXPECT_TRUE(cached) << "left untouched";

    Unbound unbound;
    value.setString("before");
    std::string output;
    bool ok = true;
    output = captureOutput([&] { ok = native_ptr_to_seval(&unbound, &value); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(value.isNull());
    EXPECT_NE(output.find("no script class is registered"), std::string::npos) << output;
    // An entry left behind would map the address of a stack object that is about to disappear.
    EXPECT_EQ(se::NativePtrToObjectMap::find(&unbound), se::NativePtrToObjectMap::end());
}

TEST_F(NativeConversionsTest, RootedScriptObjectsOutliveTheirValues)
{
    Sensor sensor;
    se::Value value;
    bool cached = true;
    // This form pins the script object through its own root count, so the value isn't auto-rooted
    // and can be dropped without losing the object.
    ASSERT_TRUE(native_ptr_to_rooted_seval(&sensor, &value, &cached));
    EXPECT_FALSE(cached);
    EXPECT_FALSE(value.isAutoRooted());
    se::Object* wrapper = value.toObject();
    EXPECT_EQ(wrapper->getRootCount(), 1u);
    EXPECT_EQ(wrapper->_getClass(), sensorClass);

    se::Value again;
    ASSERT_TRUE(native_ptr_to_rooted_seval(&sensor, &again, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(again.toObject(), wrapper);
    // Still 1, because converting an already cached object adds no second root.
    EXPECT_EQ(wrapper->getRootCount(), 1u);

    Sensor other;
    ASSERT_TRUE(native_ptr_to_rooted_seval(&other, probeClass, &again));
    EXPECT_EQ(again.toObject()->_getClass(), probeClass);
    EXPECT_EQ(again.toObject()->getRootCount(), 1u);

    QF_REQUIRE_SYNCHRONOUS_GC();
    // With both values cleared, the root count is all that holds the two script objects.
    value.setUndefined();
    again.setUndefined();
    engine->garbageCollect();
    const auto entry = se::NativePtrToObjectMap::find(&sensor);
    ASSERT_NE(entry, se::NativePtrToObjectMap::end()) << "no script reference, yet still alive";
    EXPECT_EQ(entry->second->getPrivateData(), &sensor);
}

TEST_F(NativeConversionsTest, CollectedScriptObjectsGiveTheirReferenceBack)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    Owned<Gadget> gadget;
    {
        // The inner scope ends the value's hold, so nothing roots the script object when the
        // collector runs.
        se::Value value = scriptObjectOf(gadget.get());
        EXPECT_EQ(gadget.get()->getReferenceCount(), 2u);
    }
    engine->garbageCollect();
    EXPECT_EQ(gadget.get()->getReferenceCount(), 1u);
    // The entry has to go together with the script object, or a later lookup of this address would
    // find a dead one.
    EXPECT_EQ(se::NativePtrToObjectMap::find(gadget.get()), se::NativePtrToObjectMap::end());
}

TEST_F(NativeConversionsTest, ScriptObjectsGiveTheirNativePointerOnlyToTheirClass)
{
    Owned<Gadget> gadget;
    Owned<Button> button;
    Owned<Lamp> lamp;
    const se::Value gadgetValue = scriptObjectOf(gadget.get());
    const se::Value buttonValue = scriptObjectOf(button.get());
    const se::Value lampValue = scriptObjectOf(lamp.get());

    // Null and undefined succeed with a null pointer, while a refused value also gives null, so
    // only the return value tells them apart. The prototype and new Gadget() are tied to the class
    // but carry no native object, so they are refused.
    const struct {
        const char* name;
        se::Value value;
        Gadget* expected;
        bool ok;
    } cases[] = {
        {"gadget", gadgetValue, gadget.get(), true},
        {"button as a gadget", buttonValue, button.get(), true},
        {"lamp", lampValue, nullptr, false},
        {"null", evalValue("null"), nullptr, true},
        {"undefined", evalValue("undefined"), nullptr, true},
        {"number", evalValue("5"), nullptr, false},
        {"string", evalValue("'gadget'"), nullptr, false},
        {"plain object", evalValue("({})"), nullptr, false},
        {"prototype", evalValue("Gadget.prototype"), nullptr, false},
        {"instance without native object", evalValue("new Gadget()"), nullptr, false},
    };
    for (const auto& c : cases) {
        Gadget* out = gadget.get();
        EXPECT_EQ(seval_to_native_ptr(c.value, &out), c.ok) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }

    // Preset to a live pointer, so the null seen after the refusal must have been written by the
    // conversion.
    Button* asButton = button.get();
    EXPECT_FALSE(seval_to_native_ptr(gadgetValue, &asButton)) << "a base is not a subclass";
    EXPECT_EQ(asButton, nullptr);
    EXPECT_TRUE(seval_to_native_ptr(buttonValue, &asButton));
    EXPECT_EQ(asButton, button.get());

    // The same script object passed back from script.
    global()->setProperty("held", buttonValue);
    const Gadget* constGadget = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(evalValue("held"), &constGadget));
    EXPECT_EQ(constGadget, button.get());

    // No class stands for qf::Ref: any bound instance is one, nothing else.
    qf::Ref* ref = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(lampValue, &ref));
    EXPECT_EQ(ref, lamp.get());
    EXPECT_FALSE(seval_to_native_ptr(evalValue("Lamp.prototype"), &ref));
    EXPECT_EQ(ref, nullptr);
    EXPECT_FALSE(seval_to_native_ptr(evalValue("({})"), &ref));

    // Pointer types no class stands for accept only null.
    const qf::Mat4* matrix = &qf::Mat4::IDENTITY;
    EXPECT_FALSE(seval_to_native_ptr(gadgetValue, &matrix));
    EXPECT_EQ(matrix, nullptr);
    EXPECT_TRUE(seval_to_native_ptr(evalValue("null"), &matrix));
}

TEST_F(NativeConversionsTest, VectorsToScriptArrays)
{
    Owned<Gadget> gadget;
    Owned<Button> button;
    qf::Vector<Gadget*> gadgets;
    gadgets.pushBack(gadget.get());
    gadgets.pushBack(button.get());
    se::Value array;
    ASSERT_TRUE(Vector_to_seval(gadgets, &array));
    EXPECT_TRUE(array.isAutoRooted());
    global()->setProperty("array", array);
    // Converting an element again returns its cached script object, which is why === can hold in
    // the next check.
    global()->setProperty("first", scriptObjectOf(gadget.get()));
    global()->setProperty("second", scriptObjectOf(button.get()));
    EXPECT_TRUE(evalValue("array.length === 2 && array[0] === first && array[1] === second").toBoolean());
    EXPECT_TRUE(evalValue("array[1] instanceof Button").toBoolean());

    ASSERT_TRUE(Vector_to_seval(qf::Vector<Gadget*>(), &array));
    global()->setProperty("array", array);
    EXPECT_TRUE(evalValue("Array.isArray(array) && array.length === 0").toBoolean());
}

TEST_F(NativeConversionsTest, ScriptArraysToVectors)
{
    Owned<Gadget> first;
    Owned<Button> second;
    Owned<Gadget> kept;
    Owned<Lamp> lamp;
    global()->setProperty("first", scriptObjectOf(first.get()));
    global()->setProperty("second", scriptObjectOf(second.get()));
    global()->setProperty("lamp", scriptObjectOf(lamp.get()));

    qf::Vector<Gadget*> gadgets;
    // The vector starts with one element to show that a successful conversion appends: 1 + 2 = 3.
    gadgets.pushBack(kept.get());
    ASSERT_TRUE(seval_to_Vector(evalValue("[first, second]"), &gadgets));
    ASSERT_EQ(gadgets.size(), 3u);
    EXPECT_EQ(gadgets.at(0), kept.get());
    EXPECT_EQ(gadgets.at(1), first.get());
    EXPECT_EQ(gadgets.at(2), second.get());
    EXPECT_EQ(first.get()->getReferenceCount(), 3u) << "test, script object and vector";
    gadgets.clear();

    // Where good elements come before the bad one, their retains have to be undone. Null is
    // refused as an element although seval_to_native_ptr accepts it for a single pointer.
    const char* const unusable[] = {
        "[first, second, 5]", "[first, second, {}]", "[first, lamp]", "[first, Gadget.prototype]", "[first, null]",
        "'not an array'", "7",
    };
    for (const char* script : unusable) {
        // A failure also drops what the vector held beforehand, so kept is added again for each
        // row.
        gadgets.pushBack(kept.get());
        EXPECT_FALSE(seval_to_Vector(evalValue(script), &gadgets)) << script;
        EXPECT_EQ(gadgets.size(), 0u) << script;
        EXPECT_EQ(first.get()->getReferenceCount(), 2u) << script << ": retains given back";
        EXPECT_EQ(kept.get()->getReferenceCount(), 1u) << script;
    }
    // An empty array is a success; the size is 0 after a failure too, so the return value matters.
    EXPECT_TRUE(seval_to_Vector(evalValue("[]"), &gadgets));
    EXPECT_EQ(gadgets.size(), 0u);
}

TEST_F(NativeConversionsTest, TouchVectors)
{
    Owned<qf::Touch> touch;
    se::Value array;
    // A null touch keeps its place as script null, so array positions match the native list.
    ASSERT_TRUE(std_vector_Touch_to_seval({touch.get(), nullptr}, &array));
    EXPECT_TRUE(array.isAutoRooted()) << "nothing else keeps the new array until script has it";
    global()->setProperty("touches", array);
    EXPECT_TRUE(evalValue("touches.length === 2 && touches[0] instanceof Touch && touches[1] === null").toBoolean());
    EXPECT_EQ(touch.get()->getReferenceCount(), 2u);

    std::vector<qf::Touch*> touches;
    // The way back is not symmetrical: an object without a native touch becomes a null pointer,
    // but script null is refused below. An array made from a list with a null entry therefore
    // can't be read back unchanged.
    ASSERT_TRUE(seval_to_std_vector_Touch(evalValue("[touches[0], {}]"), &touches));
    EXPECT_EQ(touches, (std::vector<qf::Touch*>{touch.get(), nullptr})) << "an object without native object is null";
    EXPECT_EQ(touch.get()->getReferenceCount(), 2u) << "nothing retained";

    Owned<Gadget> gadget;
    global()->setProperty("gadget", scriptObjectOf(gadget.get()));
    const char* const unusable[] = {"[touches[0], gadget]", "[touches[0], 3]", "[touches[0], null]", "'x'"};
    for (const char* script : unusable) {
        touches = {touch.get()};
        EXPECT_FALSE(seval_to_std_vector_Touch(evalValue(script), &touches)) << script;
        EXPECT_TRUE(touches.empty()) << script;
    }
}

// A touch callback converts the touches first, then makes the event's script object: that and
// anything else made before the call may collect, and the array lives only in the argument list.
TEST_F(NativeConversionsTest, TouchArraysSurviveWhatIsMadeBeforeTheCall)
{
    QF_REQUIRE_SYNCHRONOUS_GC();
    ASSERT_TRUE(eval("function onTouches(touches, event) { return touches.length === 2 &&"
                     " touches[0] instanceof Touch && touches[1] === null && event instanceof Gadget; }"));
    se::Value callback;
    ASSERT_TRUE(global()->getProperty("onTouches", &callback) && callback.isObject());
    Owned<qf::Touch> touch;
    Owned<Gadget> event;
    se::ValueArray args;
    // Converted straight into its argument slot, so no other native value holds the array.
    ASSERT_TRUE(std_vector_Touch_to_seval({touch.get(), nullptr}, &args.emplace_back()));
    // Each round creates 20000 objects with a nested array apiece and then collects. Memory of an
    // array collected too early would probably be reused, and the callback's checks would then
    // fail.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(eval("(function() { var junk = []; for (var i = 0; i < 20000; ++i) {"
                         " junk.push({index: i, list: [i, i + 1]}); } return junk.length; })()"));
        engine->garbageCollect();
    }
    EXPECT_EQ(touch.get()->getReferenceCount(), 2u) << "the touch's script object is still alive";
    args.push_back(scriptObjectOf(event.get()));
    se::Value result;
    ASSERT_TRUE(callback.toObject()->call(args, nullptr, &result));
    EXPECT_TRUE(result.toBoolean());
}

} // namespace
} // namespace qf::test
