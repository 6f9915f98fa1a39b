/*
 * Binds two small native types to script, where each script object carries its native object as
 * private data. The constructor callbacks and `make` create the native with `new` and attach it,
 * the other callbacks read it back through `nativeThisObject()`, and one finalizer deletes it for
 * both classes. registerCounterClasses stores the classes in file-level pointers that `make`
 * reads, so it has to run before script uses them, and unregisterCounterClasses clears them again.
 */
#include "script/CounterBinding.h"

namespace qf::test {

int Counter::destroyed = 0;

namespace {

se::Class* s_counterClass = nullptr;
se::Class* s_subCounterClass = nullptr;

bool bindNewCounter(se::State& s)
{
    const se::ValueArray& args = s.args();
    // A missing first argument, or one that is not a number, starts the counter at 0: `new
    // ns.Counter('5')` gives 0, not 5.
    const int start = !args.empty() && args[0].isNumber() ? args[0].toInt32() : 0;
    s.thisObject()->setPrivateData(new Counter(start));
    return true;
}

bool js_counter_constructor(se::State& s)
{
    return bindNewCounter(s);
}
SE_BIND_CONSTRUCTOR(js_counter_constructor, s_counterClass)

bool js_counter_ctor(se::State& s)
{
    // Runs as an ordinary method, so the native is attached to the object that script already
    // made.
    return bindNewCounter(s);
}
SE_BIND_SUBCLASS_CONSTRUCTOR(js_counter_ctor, s_counterClass)

bool js_subcounter_constructor(se::State& s)
{
    const se::ValueArray& args = s.args();
    s.thisObject()->setPrivateData(new SubCounter(args.empty() ? 0 : args[0].toInt32()));
    return true;
}
SE_BIND_CONSTRUCTOR(js_subcounter_constructor, s_subCounterClass)

bool js_counter_finalize(se::State& s)
{
    // Serves SubCounter objects too: the virtual destructor makes deleting through a Counter
    // pointer correct, and `destroyed` goes up once for each object.
    delete static_cast<Counter*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZER(js_counter_finalize)

bool js_counter_add(se::State& s)
{
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    const se::ValueArray& args = s.args();
    // The checks come before the addition, so a refused call leaves `value` as it was.
    if (!counter || args.size() != 1 || !args[0].isNumber()) {
        return false;
    }
    counter->value += args[0].toInt32();
    s.rval().setInt32(counter->value);
    return true;
}
SE_BIND_FUNCTION(js_counter_add)

bool js_counter_fail(se::State& s)
{
    // The result is set before the call fails, so a test can see whether a failed call's result
    // reaches script.
    s.rval().setString("partial");
    return false;
}
SE_BIND_FUNCTION(js_counter_fail)

bool js_counter_get_value(se::State& s)
{
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    if (!counter) {
        return false;
    }
    s.rval().setInt32(counter->value);
    return true;
}
SE_BIND_FUNCTION(js_counter_get_value)

bool js_counter_set_value(se::State& s)
{
    auto* counter = static_cast<Counter*>(s.nativeThisObject());
    if (!counter || s.args().size() != 1) {
        return false;
    }
    counter->value = s.args()[0].toInt32();
    return true;
}
SE_BIND_FUNCTION(js_counter_set_value)

bool js_counter_make(se::State& s)
{
    se::Object* obj = se::Object::createObjectWithClass(s_counterClass);
    s.rval().setObject(obj, true);
    obj->setPrivateData(new Counter(s.args().empty() ? 0 : s.args()[0].toInt32()));
    return true;
}
SE_BIND_FUNCTION(js_counter_make)

bool js_subcounter_twice(se::State& s)
{
    auto* counter = static_cast<SubCounter*>(s.nativeThisObject());
    if (!counter) {
        return false;
    }
    // Changes the stored value as well as returning it: from 3, the call returns 6 and `value`
    // stays 6.
    counter->value *= 2;
    s.rval().setInt32(counter->value);
    return true;
}
SE_BIND_FUNCTION(js_subcounter_twice)

} // namespace

CounterClasses registerCounterClasses(se::Object* global)
{
    CounterClasses classes;
    classes.ns = se::Object::createPlainObject();
    global->setProperty("ns", se::Value(classes.ns));

    se::Class* counter = se::Class::create("Counter", classes.ns, nullptr, SE_CALLBACK(js_counter_constructor));
    counter->defineFunction("add", SE_CALLBACK(js_counter_add));
    counter->defineFunction("fail", SE_CALLBACK(js_counter_fail));
    counter->defineFunction("ctor", SE_CALLBACK(js_counter_ctor));
    counter->defineProperty("value", SE_CALLBACK(js_counter_get_value), SE_CALLBACK(js_counter_set_value));
    counter->defineStaticFunction("make", SE_CALLBACK(js_counter_make));
    counter->defineFinalizeFunction(SE_CALLBACK(js_counter_finalize));
    counter->install();
    s_counterClass = counter;

    // Takes Counter's prototype as parent, which is how `add` and `value` reach SubCounter
    // objects, so Counter is set up first.
    se::Class* subCounter = se::Class::create("SubCounter", classes.ns, counter->getProto(),
                                              SE_CALLBACK(js_subcounter_constructor));
    subCounter->defineFunction("twice", SE_CALLBACK(js_subcounter_twice));
    subCounter->defineFinalizeFunction(SE_CALLBACK(js_counter_finalize));
    subCounter->install();
    s_subCounterClass = subCounter;

    classes.counter = counter;
    classes.subCounter = subCounter;
    registerBindingClassType<Counter>(counter);
    registerBindingClassType<SubCounter>(subCounter);
    return classes;
}

void unregisterCounterClasses(CounterClasses* classes)
{
    // The struct is reset below, so a second call with it finds `ns` null and does not drop the
    // reference twice.
    if (classes->ns) {
        classes->ns->decRef();
    }
    *classes = CounterClasses();
    s_counterClass = nullptr;
    s_subCounterClass = nullptr;
}

} // namespace qf::test
