// The action conveniences of the manual core module (see jsb_qf_manual.h).

#include "scripting/js-bindings/manual/jsb_qf_manual.h"

#include "jsb_qf_auto.hpp"

#include "scene/Node.h"
#include "scene/actions/CardinalSplineActions.h"
#include "scene/actions/InstantActions.h"
#include "scene/actions/PointArray.h"
#include "scene/actions/PositionActions.h"
#include "scene/actions/Speed.h"
#include "scene/actions/compositions/Repeat.h"
#include "scene/actions/easing/ActionEase.h"
#include "scene/actions/easing/EaseActions.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/script-engine/ActionUpdateGuard.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace {

using jsb::Site;

// "[ERROR] (file, line): " and the binding's own text.
bool printError(const Site& site, const char* format, ...)
{
    std::printf("[ERROR] (%s, %d): ", site.file, site.line);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
    return false;
}

// The script object of the call stops standing for its action and stands for wrapper, which
// retained the action and whose creation reference the object now owns. The object becomes one of
// the wrapper's class, prototype included (instanceof, the class's methods), so that no binding of
// the old class reaches the wrapper.
void standFor(se::State& s, qf::Action* action, qf::Action* wrapper, se::Class* wrapperClass)
{
    se::Object* object = s.thisObject();
    action->release();
    object->clearPrivateData();
    object->setPrivateData(wrapper);
    object->_setClass(wrapperClass);
    // Before the wrapper's first step, so its first lookup of a script update sees the new chain.
    JSObjectSetPrototype(se::ScriptEngine::getInstance()->_getContext(), object->_getJSObject(),
                         wrapperClass->getProto()->_getJSObject());
    s.rval().setObject(object);
}

// qf.Action.prototype.update(time): the action's own update, which a script update replaces; a
// subclass reaches it through super.update(time) or this._super(time). A script-defined action's own
// update is its script's, so reached from there it does nothing.
bool js_qf_Action_update(se::State& s)
{
    return jsb::method(s, {"js_qf_Action_update", __FILE__, __LINE__}, jsb_Action_class,
                       +[](qf::Action* action, float time) { action->update(time); });
}
SE_BIND_FUNCTION(js_qf_Action_update)

// Wraps the call's action in a new Wrapper that init initialises; the script object then stands for
// the wrapper. A failed allocation or initialisation changes nothing.
template <typename Wrapper, typename Init>
bool wrapAction(se::State& s, qf::ActionInterval* action, se::Class* wrapperClass, Init init)
{
    auto* wrapper = new (std::nothrow) Wrapper();
    if (!wrapper) {
        return false;
    }
    if (!init(wrapper)) {
        wrapper->release();
        return false;
    }
    standFor(s, action, wrapper, wrapperClass);
    return true;
}

// Script's whole number as a signed 32-bit count, truncated toward zero and wrapped like the
// language's own integer conversion (no undefined behaviour for huge or odd values).
int32_t toInt32(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    const double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

qf::ActionInterval* intervalThis(se::State& s, const Site& site)
{
    return jsb::nativeThis<qf::ActionInterval>(s, site, jsb_ActionInterval_class);
}

bool js_qf_ActionInterval_repeat(se::State& s)
{
    const Site site{"js_qf_ActionInterval_repeat", __FILE__, __LINE__};
    qf::ActionInterval* action = intervalThis(s, site);
    if (!action) {
        return false;
    }
    if (s.args().size() != 1) {
        return printError(site, "js_qf_ActionInterval_repeat : wrong number of arguments: %d, was expecting %d",
                          static_cast<int>(s.args().size()), 1);
    }
    double times = 0;
    if (!seval_to_double(s.args()[0], &times)) {
        return false;
    }
    const int32_t count = toInt32(times);
    if (count < 1) {
        printError(site, "js_qf_ActionInterval_repeat : Repeat times must be greater than 0");
    }
    return wrapAction<qf::Repeat>(s, action, jsb_Repeat_class, [&](qf::Repeat* repeat) {
        return repeat->initWithAction(action, static_cast<uint32_t>(count));
    });
}
SE_BIND_FUNCTION(js_qf_ActionInterval_repeat)

bool js_qf_ActionInterval_repeatForever(se::State& s)
{
    const Site site{"js_qf_ActionInterval_repeatForever", __FILE__, __LINE__};
    qf::ActionInterval* action = intervalThis(s, site);
    if (!action) {
        return false;
    }
    if (!s.args().empty()) {
        return printError(site, "js_qf_ActionInterval_repeatForever : wrong number of arguments: %d, was expecting %d",
                          static_cast<int>(s.args().size()), 0);
    }
    return wrapAction<qf::RepeatForever>(s, action, jsb_RepeatForever_class,
                                         [&](qf::RepeatForever* repeat) { return repeat->initWithAction(action); });
}
SE_BIND_FUNCTION(js_qf_ActionInterval_repeatForever)

bool js_qf_ActionInterval_speed(se::State& s)
{
    const Site site{"js_qf_ActionInterval_speed", __FILE__, __LINE__};
    qf::ActionInterval* action = intervalThis(s, site);
    if (!action) {
        return false;
    }
    if (s.args().size() != 1) {
        return printError(site, "js_qf_ActionInterval_speed : wrong number of arguments: %d, was expecting %d",
                          static_cast<int>(s.args().size()), 1);
    }
    double speed = 0;
    if (!seval_to_double(s.args()[0], &speed)) {
        return false;
    }
    if (speed < 0) {
        return printError(site, "js_qf_ActionInterval_speed : Speed must not be negative");
    }
    return wrapAction<qf::Speed>(s, action, jsb_Speed_class, [&](qf::Speed* wrapper) {
        return wrapper->initWithAction(action, static_cast<float>(speed));
    });
}
SE_BIND_FUNCTION(js_qf_ActionInterval_speed)

// The eases by tag, in tag order, with how each takes its parameter.
enum class EaseParameter { none, rate, period, bezier };

struct EaseKind {
    EaseParameter parameter;
    qf::ActionEase* (*make)();
    se::Class** cls;
};

template <typename Ease>
qf::ActionEase* makeEase()
{
    return new (std::nothrow) Ease();
}

const EaseKind kEasesByTag[] = {
    {EaseParameter::rate, makeEase<qf::EaseIn>, &jsb_EaseIn_class},
    {EaseParameter::rate, makeEase<qf::EaseOut>, &jsb_EaseOut_class},
    {EaseParameter::rate, makeEase<qf::EaseInOut>, &jsb_EaseInOut_class},
    {EaseParameter::none, makeEase<qf::EaseExponentialIn>, &jsb_EaseExponentialIn_class},
    {EaseParameter::none, makeEase<qf::EaseExponentialOut>, &jsb_EaseExponentialOut_class},
    {EaseParameter::none, makeEase<qf::EaseExponentialInOut>, &jsb_EaseExponentialInOut_class},
    {EaseParameter::none, makeEase<qf::EaseSineIn>, &jsb_EaseSineIn_class},
    {EaseParameter::none, makeEase<qf::EaseSineOut>, &jsb_EaseSineOut_class},
    {EaseParameter::none, makeEase<qf::EaseSineInOut>, &jsb_EaseSineInOut_class},
    {EaseParameter::period, makeEase<qf::EaseElasticIn>, &jsb_EaseElasticIn_class},
    {EaseParameter::period, makeEase<qf::EaseElasticOut>, &jsb_EaseElasticOut_class},
    {EaseParameter::period, makeEase<qf::EaseElasticInOut>, &jsb_EaseElasticInOut_class},
    {EaseParameter::none, makeEase<qf::EaseBounceIn>, &jsb_EaseBounceIn_class},
    {EaseParameter::none, makeEase<qf::EaseBounceOut>, &jsb_EaseBounceOut_class},
    {EaseParameter::none, makeEase<qf::EaseBounceInOut>, &jsb_EaseBounceInOut_class},
    {EaseParameter::none, makeEase<qf::EaseBackIn>, &jsb_EaseBackIn_class},
    {EaseParameter::none, makeEase<qf::EaseBackOut>, &jsb_EaseBackOut_class},
    {EaseParameter::none, makeEase<qf::EaseBackInOut>, &jsb_EaseBackInOut_class},
    {EaseParameter::bezier, makeEase<qf::EaseBezierAction>, &jsb_EaseBezierAction_class},
    {EaseParameter::none, makeEase<qf::EaseQuadraticActionIn>, &jsb_EaseQuadraticActionIn_class},
    {EaseParameter::none, makeEase<qf::EaseQuadraticActionOut>, &jsb_EaseQuadraticActionOut_class},
    {EaseParameter::none, makeEase<qf::EaseQuadraticActionInOut>, &jsb_EaseQuadraticActionInOut_class},
    {EaseParameter::none, makeEase<qf::EaseQuarticActionIn>, &jsb_EaseQuarticActionIn_class},
    {EaseParameter::none, makeEase<qf::EaseQuarticActionOut>, &jsb_EaseQuarticActionOut_class},
    {EaseParameter::none, makeEase<qf::EaseQuarticActionInOut>, &jsb_EaseQuarticActionInOut_class},
    {EaseParameter::none, makeEase<qf::EaseQuinticActionIn>, &jsb_EaseQuinticActionIn_class},
    {EaseParameter::none, makeEase<qf::EaseQuinticActionOut>, &jsb_EaseQuinticActionOut_class},
    {EaseParameter::none, makeEase<qf::EaseQuinticActionInOut>, &jsb_EaseQuinticActionInOut_class},
    {EaseParameter::none, makeEase<qf::EaseCircleActionIn>, &jsb_EaseCircleActionIn_class},
    {EaseParameter::none, makeEase<qf::EaseCircleActionOut>, &jsb_EaseCircleActionOut_class},
    {EaseParameter::none, makeEase<qf::EaseCircleActionInOut>, &jsb_EaseCircleActionInOut_class},
    {EaseParameter::none, makeEase<qf::EaseCubicActionIn>, &jsb_EaseCubicActionIn_class},
    {EaseParameter::none, makeEase<qf::EaseCubicActionOut>, &jsb_EaseCubicActionOut_class},
    {EaseParameter::none, makeEase<qf::EaseCubicActionInOut>, &jsb_EaseCubicActionInOut_class},
};
constexpr int kEaseTagCount = sizeof kEasesByTag / sizeof kEasesByTag[0];

// A numeric property of an ease description.
bool numberProperty(se::Object* description, const char* name, double* out)
{
    se::Value value;
    return description->getProperty(name, &value) && value.isNumber() && seval_to_double(value, out);
}

// The tag of an ease description; false when the argument describes no ease in the table.
bool easeTag(const se::Value& argument, int* tag)
{
    double number = 0;
    if (!argument.isObject() || !numberProperty(argument.toObject(), "tag", &number)) {
        return false;
    }
    if (number != std::floor(number) || number < 0 || number >= kEaseTagCount) {
        return false;
    }
    *tag = static_cast<int>(number);
    return true;
}

bool js_qf_ActionInterval_easing(se::State& s)
{
    const Site site{"js_qf_ActionInterval_easing", __FILE__, __LINE__};
    qf::ActionInterval* action = intervalThis(s, site);
    if (!action) {
        return false;
    }
    qf::ActionEase* built = nullptr;
    se::Class* builtClass = nullptr;
    // The parameter read last: the first value of a Bezier description without its own.
    double param = 0;
    for (const se::Value& argument : s.args()) {
        int tag = 0;
        if (!easeTag(argument, &tag)) {
            continue;
        }
        se::Object* description = argument.toObject();
        const bool hasParam = numberProperty(description, "param", &param);
        const EaseKind& kind = kEasesByTag[tag];
        double bezier[3] = {};
        if (kind.parameter == EaseParameter::bezier
            && !(numberProperty(description, "param2", &bezier[0]) && numberProperty(description, "param3", &bezier[1])
                 && numberProperty(description, "param4", &bezier[2]))) {
            continue;
        }
        qf::ActionEase* ease = kind.make();
        if (!ease) {
            if (built) {
                built->release();
            }
            return false;
        }
        bool initialised = false;
        switch (kind.parameter) {
        case EaseParameter::rate:
            initialised = static_cast<qf::EaseRateAction*>(ease)->initWithAction(action, static_cast<float>(param));
            break;
        case EaseParameter::period:
            initialised = static_cast<qf::EaseElastic*>(ease)->initWithAction(
                action, hasParam ? static_cast<float>(param) : qf::EaseElastic::kDefaultPeriod);
            break;
        case EaseParameter::none:
        case EaseParameter::bezier:
            initialised = ease->initWithAction(action);
            break;
        }
        if (kind.parameter == EaseParameter::bezier) {
            static_cast<qf::EaseBezierAction*>(ease)->setBezierParamer(
                static_cast<float>(param), static_cast<float>(bezier[0]), static_cast<float>(bezier[1]),
                static_cast<float>(bezier[2]));
        }
        if (kind.parameter == EaseParameter::rate && !hasParam) {
            ease->release();
            if (built) {
                built->release();
            }
            return printError(site,
                              "js_qf_ActionInterval_easing : Invalid action: At least one action was expecting parameter");
        }
        if (!initialised) {
            ease->release();
            continue;
        }
        if (built) {
            built->release();
        }
        built = ease;
        builtClass = *kind.cls;
    }
    if (!built) {
        return false;
    }
    standFor(s, action, built, builtClass);
    return true;
}
SE_BIND_FUNCTION(js_qf_ActionInterval_easing)

// A value a qf.CallFunc's callback passes on: an object is held for the action's script object, a
// primitive is kept as it is.
class HeldValue {
public:
    HeldValue() = default;
    HeldValue(se::Object* action, const se::Value& value)
        : _hold(action, value.isObject() ? value.toObject() : nullptr, jsb::ScriptHold::Tie::Owner),
          _primitive(value.isObject() ? se::Value() : value)
    {
    }

    se::Value value() const
    {
        se::Object* held = _hold.held();
        return held ? se::Value(held) : _primitive;
    }

    void seal() { _hold.seal(); }
    // A copy into a clone holds the clone where this holds the action itself.
    void copyAsSelf() { _hold.copyAsSelf(); }

private:
    jsb::ScriptHold _hold;
    se::Value _primitive;
};

// What a qf.CallFunc's engine callback holds: the script function, the data and the target (each
// undefined when not given), in that order. They are the action's script object's: a function that
// refers back to the action, or to what runs it, does not keep it alive; a clone's copies are the
// clone's (jsb::ScriptHold). No action is kept: the one that runs the callback passes its own target
// as the sender, so a clone never reads the action it was copied from.
struct CallFuncCallback {
    jsb::ScriptHold function;
    HeldValue data;
    HeldValue target;

    void operator()(qf::Node* sender) const
    {
        se::Value node;
        if (sender) {
            native_ptr_to_seval<qf::Node>(sender, &node);
        }
        const jsb::ScriptHold called = function.shared();
        if (se::Object* held = called.held()) {
            jsb::callScriptFunction(target.value(), se::Value(held), {node, data.value()}, nullptr);
        }
    }

    void seal()
    {
        function.seal();
        data.seal();
        target.seal();
    }
};

bool js_qf_CallFunc_init(qf::CallFuncN* action, se::Object* scriptObject, const se::ValueArray& args)
{
    const Site site{"js_qf_CallFunc_init", __FILE__, __LINE__};
    se::Object* function = jsb::functionOf(args[0]);
    if (!function) {
        return jsb::reportConversionFailure(site, "js_qf_CallFunc_create, args[0](func) isn't a function object");
    }
    CallFuncCallback callback{jsb::ScriptHold(scriptObject, function, jsb::ScriptHold::Tie::Owner), {}, {}};
    // An undefined or null target is none, so that data can be passed without one.
    if (args.size() >= 2 && !args[1].isNullOrUndefined()) {
        if (!args[1].isObject()) {
            return jsb::reportConversionFailure(site, "js_qf_CallFunc_create, args[1](this) isn't an object");
        }
        callback.target = HeldValue(scriptObject, args[1]);
        // An action made with itself as target runs its copies with themselves as this.
        callback.target.copyAsSelf();
    }
    if (args.size() == 3) {
        callback.data = HeldValue(scriptObject, args[2]);
    }
    const bool initialised = action->initWithFunction(callback);
    callback.seal();
    return initialised;
}

bool js_qf_CallFunc_create(se::State& s)
{
    const Site site{"js_qf_CallFunc_create", __FILE__, __LINE__};
    const size_t count = s.args().size();
    if (count < 1 || count > 3) {
        return printError(site, "js_qf_CallFunc_create: Invalid number of arguments");
    }
    auto* action = new (std::nothrow) qf::CallFuncN();
    if (!action) {
        return false;
    }
    se::Object* object = se::Object::createObjectWithClass(jsb_CallFuncN_class);
    if (!object) {
        action->release();
        return false;
    }
    // The object owns the action's creation reference from here on.
    object->setPrivateData(action);
    // The wrapper's own reference belongs to the script object.
    s.rval().setObject(object, true);
    if (!js_qf_CallFunc_init(action, s.rval().toObject(), s.args())) {
        s.rval().setUndefined();
        return printError(site, "js_qf_CallFunc_create: initWithFunction failed!");
    }
    return true;
}
SE_BIND_FUNCTION(js_qf_CallFunc_create)

bool js_qf_CallFunc_initWithFunction(se::State& s)
{
    const Site site{"js_qf_CallFunc_initWithFunction", __FILE__, __LINE__};
    auto* action = jsb::nativeThis<qf::CallFuncN>(s, site, jsb_CallFuncN_class);
    if (!action) {
        return false;
    }
    const size_t count = s.args().size();
    if (count < 1 || count > 3) {
        return printError(site, "js_qf_CallFunc_initWithFunction: Invalid number of arguments");
    }
    if (!js_qf_CallFunc_init(action, s.thisObject(), s.args())) {
        return printError(site, "js_qf_CallFunc_initWithFunction: initWithFunction failed!");
    }
    s.rval().setBoolean(true);
    return true;
}
SE_BIND_FUNCTION(js_qf_CallFunc_initWithFunction)

// The curve actions' arguments: a duration, a point array and, for cardinal splines, a tension.
struct CurveArguments {
    float duration = 0;
    std::vector<qf::Vec2> points;
    float tension = 0;
};

bool readCurveArguments(se::State& s, const Site& site, size_t expected, CurveArguments* out)
{
    const se::ValueArray& args = s.args();
    if (args.size() != expected) {
        return printError(site, "wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()),
                          static_cast<int>(expected));
    }
    if (!seval_to_float(args[0], &out->duration) || !seval_to_std_vector_Vec2(args[1], &out->points)
        || (expected == 3 && !seval_to_float(args[2], &out->tension))) {
        return jsb::reportConversionFailure(site, "Error processing arguments");
    }
    return true;
}

qf::PointArray* pointArrayOf(const std::vector<qf::Vec2>& points)
{
    qf::PointArray* array = qf::PointArray::create(static_cast<std::ptrdiff_t>(points.size()));
    if (array) {
        for (const qf::Vec2& point : points) {
            array->addControlPoint(point);
        }
    }
    return array;
}

bool initialised(const Site& site, bool result)
{
    return result || jsb::reportConversionFailure(site, "initWithDuration failed!");
}

template <typename Action>
bool js_BezierActions_init(se::State& s, Action* action)
{
    const Site site{"js_BezierActions_init", __FILE__, __LINE__};
    CurveArguments curve;
    if (!readCurveArguments(s, site, 2, &curve)) {
        return false;
    }
    if (curve.points.size() < 3) {
        return jsb::reportConversionFailure(site, "args[1] isn't an array with 3 elements");
    }
    qf::BezierConfig config;
    config.controlPoint_1 = curve.points[0];
    config.controlPoint_2 = curve.points[1];
    config.endPosition = curve.points[2];
    return initialised(site, action->initWithDuration(curve.duration, config));
}

template <typename Action>
bool js_CardinalSplineActions_init(se::State& s, Action* action)
{
    const Site site{"js_CardinalSplineActions_init", __FILE__, __LINE__};
    CurveArguments curve;
    if (!readCurveArguments(s, site, 3, &curve)) {
        return false;
    }
    qf::PointArray* points = pointArrayOf(curve.points);
    return initialised(site, points && action->qf::CardinalSplineTo::initWithDuration(curve.duration, points,
                                                                                       curve.tension));
}

template <typename Action>
bool js_CatmullRomActions_init(se::State& s, Action* action)
{
    const Site site{"js_CatmullRomActions_init", __FILE__, __LINE__};
    CurveArguments curve;
    if (!readCurveArguments(s, site, 2, &curve)) {
        return false;
    }
    qf::PointArray* points = pointArrayOf(curve.points);
    return initialised(site, points && action->initWithDuration(curve.duration, points));
}

// "create": a new action of the class, initialised from the arguments, as a new script object.
template <typename Action, bool (*init)(se::State&, Action*)>
bool createCurve(se::State& s, se::Class* cls)
{
    auto* action = new (std::nothrow) Action();
    if (!action) {
        return false;
    }
    if (!init(s, action)) {
        action->release();
        return false;
    }
    se::Object* object = se::Object::createObjectWithClass(cls);
    if (!object) {
        action->release();
        return false;
    }
    object->setPrivateData(action);
    // The wrapper's own reference belongs to the script object.
    s.rval().setObject(object, true);
    return true;
}

// "initWithDuration" on the native `this`: its boolean; false also fails the call.
template <typename Action, bool (*init)(se::State&, Action*)>
bool initCurve(se::State& s, const Site& site, se::Class* cls)
{
    Action* action = jsb::nativeThis<Action>(s, site, cls);
    if (!action) {
        return false;
    }
    const bool ok = init(s, action);
    s.rval().setBoolean(ok);
    return ok;
}

#define QF_CURVE_BINDINGS(Class, init)                                                             \
    bool js_qf_##Class##_create(se::State& s)                                                      \
    {                                                                                              \
        return createCurve<qf::Class, init<qf::Class>>(s, jsb_##Class##_class);                    \
    }                                                                                              \
    SE_BIND_FUNCTION(js_qf_##Class##_create)                                                       \
    bool js_qf_##Class##_initWithDuration(se::State& s)                                            \
    {                                                                                              \
        return initCurve<qf::Class, init<qf::Class>>(                                              \
            s, {"js_qf_" #Class "_initWithDuration", __FILE__, __LINE__}, jsb_##Class##_class);     \
    }                                                                                              \
    SE_BIND_FUNCTION(js_qf_##Class##_initWithDuration)

QF_CURVE_BINDINGS(BezierBy, js_BezierActions_init)
QF_CURVE_BINDINGS(BezierTo, js_BezierActions_init)
QF_CURVE_BINDINGS(CardinalSplineBy, js_CardinalSplineActions_init)
QF_CURVE_BINDINGS(CardinalSplineTo, js_CardinalSplineActions_init)
QF_CURVE_BINDINGS(CatmullRomBy, js_CatmullRomActions_init)
QF_CURVE_BINDINGS(CatmullRomTo, js_CatmullRomActions_init)

#undef QF_CURVE_BINDINGS

struct CurveClass {
    const char* name;
    JSObjectCallAsFunctionCallback create;
    JSObjectCallAsFunctionCallback initWithDuration;
};

const CurveClass kCurveClasses[] = {
    {"BezierBy", SE_CALLBACK(js_qf_BezierBy_create), SE_CALLBACK(js_qf_BezierBy_initWithDuration)},
    {"BezierTo", SE_CALLBACK(js_qf_BezierTo_create), SE_CALLBACK(js_qf_BezierTo_initWithDuration)},
    {"CardinalSplineBy", SE_CALLBACK(js_qf_CardinalSplineBy_create),
     SE_CALLBACK(js_qf_CardinalSplineBy_initWithDuration)},
    {"CardinalSplineTo", SE_CALLBACK(js_qf_CardinalSplineTo_create),
     SE_CALLBACK(js_qf_CardinalSplineTo_initWithDuration)},
    {"CatmullRomBy", SE_CALLBACK(js_qf_CatmullRomBy_create), SE_CALLBACK(js_qf_CatmullRomBy_initWithDuration)},
    {"CatmullRomTo", SE_CALLBACK(js_qf_CatmullRomTo_create), SE_CALLBACK(js_qf_CatmullRomTo_initWithDuration)},
};

// The class object that ns holds under name, or null.
se::Object* classObject(se::Object* ns, const char* name, se::Value* holder)
{
    return ns->getProperty(name, holder) && holder->isObject() ? holder->toObject() : nullptr;
}

} // namespace

void registerActionConveniences(se::Object* ns)
{
    jsb_ActionInterval_proto->defineFunction("repeat", SE_CALLBACK(js_qf_ActionInterval_repeat));
    jsb_ActionInterval_proto->defineFunction("repeatForever", SE_CALLBACK(js_qf_ActionInterval_repeatForever));
    jsb_ActionInterval_proto->defineFunction("_speed", SE_CALLBACK(js_qf_ActionInterval_speed));
    jsb_ActionInterval_proto->defineFunction("easing", SE_CALLBACK(js_qf_ActionInterval_easing));
    se::Value holder;
    if (se::Object* callFunc = classObject(ns, "CallFunc", &holder)) {
        callFunc->defineFunction("create", SE_CALLBACK(js_qf_CallFunc_create));
    }
    jsb_CallFuncN_proto->defineFunction("initWithFunction", SE_CALLBACK(js_qf_CallFunc_initWithFunction));
    for (const CurveClass& curve : kCurveClasses) {
        if (se::Object* cls = classObject(ns, curve.name, &holder)) {
            cls->defineFunction("create", curve.create);
            se::Value proto;
            if (cls->getProperty("prototype", &proto) && proto.isObject()) {
                proto.toObject()->defineFunction("initWithDuration", curve.initWithDuration);
            }
        }
    }
    // The root's own update, which the guard keeps as the default: stepping actions without a script
    // update of their own skip the script machine.
    jsb_Action_proto->defineFunction("update", SE_CALLBACK(js_qf_Action_update));
    se::ActionUpdateGuard::install(jsb_Action_proto);
}
