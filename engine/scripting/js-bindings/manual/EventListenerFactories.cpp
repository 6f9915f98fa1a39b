// The "create" functions of the seven listener classes and the bridges through which the engine's
// listeners call script (see jsb_qf_manual.h).

#include "scripting/js-bindings/manual/jsb_qf_manual.h"

#include "jsb_qf_auto.hpp"

#include "core/events/EventCustom.h"
#include "core/events/EventKeyboard.h"
#include "core/events/EventListenerAcceleration.h"
#include "core/events/EventListenerCustom.h"
#include "core/events/EventListenerFocus.h"
#include "core/events/EventListenerKeyboard.h"
#include "core/events/EventListenerMouse.h"
#include "core/events/EventListenerTouch.h"
#include "core/events/EventMouse.h"
#include "core/events/Touch.h"
#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/js-bindings/manual/KeepAliveHooks.h"
#include "scripting/script-engine/Conversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using jsb::Site;

// The script object a factory made for listener, or null once it has been collected.
se::Object* listenerObject(qf::EventListener* listener)
{
    return native_conversion::findMappedObject(listener);
}

// The function the listener's script object holds under property, or null.
se::Object* callbackOf(se::Object* object, const char* property, se::Value* holder)
{
    if (!object->getProperty(property, holder) || !holder->isObject() || !holder->toObject()->isFunction()) {
        return nullptr;
    }
    return holder->toObject();
}

// The event's script object; one made here is held for the gesture, so that every listener and
// every phase of it sees the same object.
template <typename EventType>
void appendHeldEvent(EventType* event, se::ValueArray* args)
{
    se::Value& value = args->emplace_back();
    bool existed = false;
    if (native_ptr_to_seval(event, &value, &existed) && !existed && value.isObject()) {
        holdEventForGesture(event, value.toObject());
    }
}

// Calls the listener's property function with args; false when nothing was called or the call
// threw (logged with the bridge's name).
bool callProperty(qf::EventListener* listener, const char* property, const se::ValueArray& args,
                  const char* bridge, se::Value* result)
{
    se::Object* object = listenerObject(listener);
    se::Value holder;
    se::Object* function = object ? callbackOf(object, property, &holder) : nullptr;
    if (!function) {
        return false;
    }
    if (!function->call(args, object, result)) {
        std::printf("jsb: ERROR: File %s: Line: %d, Function: %s\n%s call function failed!\n", __FILE__, __LINE__,
                    bridge, bridge);
        std::fflush(stdout);
        return false;
    }
    return true;
}

void invokeJSMouseCallback(qf::EventListenerMouse* listener, const char* property, qf::EventMouse* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    appendHeldEvent(event, &args);
    callProperty(listener, property, args, "invokeJSMouseCallback", nullptr);
}

constexpr const char* kTouchOneByOneProperties[] = {"onTouchBegan", "onTouchMoved", "onTouchEnded",
                                                    "onTouchCancelled"};

bool invokeJSTouchOneByOneCallback(qf::EventListenerTouchOneByOne* listener, int callbackIndex, qf::Touch* touch,
                                   qf::Event* event, se::Value* result)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    native_ptr_to_seval(touch, &args.emplace_back());
    appendHeldEvent(event, &args);
    return callProperty(listener, kTouchOneByOneProperties[callbackIndex], args, "invokeJSTouchOneByOneCallback",
                        result);
}

void invokeJSTouchAllAtOnceCallback(qf::EventListenerTouchAllAtOnce* listener, const char* property,
                                    const std::vector<qf::Touch*>& touches, qf::Event* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    std_vector_Touch_to_seval(touches, &args.emplace_back());
    appendHeldEvent(event, &args);
    callProperty(listener, property, args, "invokeJSTouchAllAtOnceCallback", nullptr);
}

void invokeJSKeyboardCallback(qf::EventListenerKeyboard* listener, const char* property,
                              qf::EventKeyboard::KeyCode keyCode, qf::Event* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    int32_to_seval(static_cast<int32_t>(keyCode), &args.emplace_back());
    native_ptr_to_seval(event, &args.emplace_back());
    callProperty(listener, property, args, "invokeJSKeyboardCallback", nullptr);
}

// Widgets have no script class of their own yet: one reaches script as the object it already has.
void appendWidget(qf::ui::Widget* widget, se::ValueArray* args)
{
    se::Value& value = args->emplace_back();
    se::Object* object = widget ? native_conversion::findMappedObject(widget) : nullptr;
    if (object) {
        value.setObject(object);
    } else {
        value.setNull();
    }
}

void invokeJSFocusCallback(qf::EventListenerFocus* listener, qf::ui::Widget* losing, qf::ui::Widget* getting)
{
    se::Object* object = listenerObject(listener);
    se::Value holder;
    se::Object* function = object ? callbackOf(object, "onFocusChanged", &holder) : nullptr;
    if (!function) {
        return;
    }
    se::ValueArray args;
    appendWidget(losing, &args);
    appendWidget(getting, &args);
    function->call(args, object);
}

// A listener of the factory's class, owned by the script object made for it (whose finalizer gives
// the allocation's reference back).
template <typename Listener>
bool returnListener(se::State& s, Listener* listener, se::Class* cls)
{
    se::Object* object = se::Object::createObjectWithClass(cls);
    if (!object) {
        listener->release();
        return false;
    }
    // The wrapper's creation reference stays with the script object; its finalizer drops it.
    s.rval().setObject(object, true);
    object->setPrivateData(listener);
    return true;
}

// The common start of the five factories that take no argument: the new, initialised listener.
template <typename Listener>
Listener* newListener(se::State& s, const Site& site)
{
    if (!s.args().empty()) {
        jsb::reportWrongCount(site, s.args().size(), 0);
        return nullptr;
    }
    auto* listener = new (std::nothrow) Listener();
    if (listener && !listener->init()) {
        listener->release();
        return nullptr;
    }
    return listener;
}

bool js_EventListenerMouse_create(se::State& s)
{
    const Site site{"js_EventListenerMouse_create", __FILE__, __LINE__};
    auto* listener = newListener<qf::EventListenerMouse>(s, site);
    if (!listener) {
        return false;
    }
    listener->onMouseDown = [listener](qf::EventMouse* event) { invokeJSMouseCallback(listener, "onMouseDown", event); };
    listener->onMouseUp = [listener](qf::EventMouse* event) { invokeJSMouseCallback(listener, "onMouseUp", event); };
    listener->onMouseMove = [listener](qf::EventMouse* event) { invokeJSMouseCallback(listener, "onMouseMove", event); };
    listener->onMouseScroll = [listener](qf::EventMouse* event) {
        invokeJSMouseCallback(listener, "onMouseScroll", event);
    };
    return returnListener(s, listener, jsb_EventListenerMouse_class);
}
SE_BIND_FUNCTION(js_EventListenerMouse_create)

bool js_EventListenerTouchOneByOne_create(se::State& s)
{
    const Site site{"js_EventListenerTouchOneByOne_create", __FILE__, __LINE__};
    auto* listener = newListener<qf::EventListenerTouchOneByOne>(s, site);
    if (!listener) {
        return false;
    }
    // Only a script answer of true claims the touch.
    listener->onTouchBegan = [listener](qf::Touch* touch, qf::Event* event) {
        se::Value result;
        return invokeJSTouchOneByOneCallback(listener, 0, touch, event, &result) && result.isBoolean()
               && result.toBoolean();
    };
    listener->onTouchMoved = [listener](qf::Touch* touch, qf::Event* event) {
        invokeJSTouchOneByOneCallback(listener, 1, touch, event, nullptr);
    };
    listener->onTouchEnded = [listener](qf::Touch* touch, qf::Event* event) {
        invokeJSTouchOneByOneCallback(listener, 2, touch, event, nullptr);
    };
    listener->onTouchCancelled = [listener](qf::Touch* touch, qf::Event* event) {
        invokeJSTouchOneByOneCallback(listener, 3, touch, event, nullptr);
    };
    return returnListener(s, listener, jsb_EventListenerTouchOneByOne_class);
}
SE_BIND_FUNCTION(js_EventListenerTouchOneByOne_create)

bool js_EventListenerTouchAllAtOnce_create(se::State& s)
{
    const Site site{"js_EventListenerTouchAllAtOnce_create", __FILE__, __LINE__};
    auto* listener = newListener<qf::EventListenerTouchAllAtOnce>(s, site);
    if (!listener) {
        return false;
    }
    using Touches = std::vector<qf::Touch*>;
    listener->onTouchesBegan = [listener](const Touches& touches, qf::Event* event) {
        invokeJSTouchAllAtOnceCallback(listener, "onTouchesBegan", touches, event);
    };
    listener->onTouchesMoved = [listener](const Touches& touches, qf::Event* event) {
        invokeJSTouchAllAtOnceCallback(listener, "onTouchesMoved", touches, event);
    };
    listener->onTouchesEnded = [listener](const Touches& touches, qf::Event* event) {
        invokeJSTouchAllAtOnceCallback(listener, "onTouchesEnded", touches, event);
    };
    listener->onTouchesCancelled = [listener](const Touches& touches, qf::Event* event) {
        invokeJSTouchAllAtOnceCallback(listener, "onTouchesCancelled", touches, event);
    };
    return returnListener(s, listener, jsb_EventListenerTouchAllAtOnce_class);
}
SE_BIND_FUNCTION(js_EventListenerTouchAllAtOnce_create)

bool js_EventListenerKeyboard_create(se::State& s)
{
    const Site site{"js_EventListenerKeyboard_create", __FILE__, __LINE__};
    auto* listener = newListener<qf::EventListenerKeyboard>(s, site);
    if (!listener) {
        return false;
    }
    listener->onKeyPressed = [listener](qf::EventKeyboard::KeyCode keyCode, qf::Event* event) {
        invokeJSKeyboardCallback(listener, "_onKeyPressed", keyCode, event);
    };
    listener->onKeyReleased = [listener](qf::EventKeyboard::KeyCode keyCode, qf::Event* event) {
        invokeJSKeyboardCallback(listener, "_onKeyReleased", keyCode, event);
    };
    return returnListener(s, listener, jsb_EventListenerKeyboard_class);
}
SE_BIND_FUNCTION(js_EventListenerKeyboard_create)

bool js_EventListenerFocus_create(se::State& s)
{
    const Site site{"js_EventListenerFocus_create", __FILE__, __LINE__};
    auto* listener = newListener<qf::EventListenerFocus>(s, site);
    if (!listener) {
        return false;
    }
    listener->onFocusChanged = [listener](qf::ui::Widget* losing, qf::ui::Widget* getting) {
        invokeJSFocusCallback(listener, losing, getting);
    };
    return returnListener(s, listener, jsb_EventListenerFocus_class);
}
SE_BIND_FUNCTION(js_EventListenerFocus_create)

// The listener's script object is `this`; the function is held for it (jsb::ScriptHold), so a
// collected listener object is never called.
bool js_EventListenerAcceleration_create(se::State& s)
{
    const Site site{"js_EventListenerAcceleration_create", __FILE__, __LINE__};
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    se::Object* object = se::Object::createObjectWithClass(jsb_EventListenerAcceleration_class);
    if (!object) {
        return false;
    }
    s.rval().setObject(object, true);
    std::function<void(qf::Acceleration*, qf::Event*)> callback;
    jsb::ScriptHold function(object, jsb::functionOf(s.args()[0]), jsb::ScriptHold::Tie::Owner);
    if (function.held()) {
        callback = [function](qf::Acceleration* acceleration, qf::Event* event) {
            se::ScriptEngine::getInstance()->clearException();
            se::ValueArray args;
            Acceleration_to_seval(*acceleration, &args.emplace_back());
            native_ptr_to_seval(event, &args.emplace_back());
            jsb::callScriptFunction(function, args, nullptr);
        };
    }
    auto* listener = new (std::nothrow) qf::EventListenerAcceleration();
    if (!listener) {
        return false;
    }
    listener->init(callback);
    function.seal();
    object->setPrivateData(listener);
    return true;
}
SE_BIND_FUNCTION(js_EventListenerAcceleration_create)

constexpr const char* kDirectorEventsWithoutArgument[] = {"director_after_draw", "director_after_visit",
                                                          "director_after_update", "director_before_update"};

bool isDirectorEventWithoutArgument(const std::string& name)
{
    for (const char* event : kDirectorEventsWithoutArgument) {
        if (name == event) {
            return true;
        }
    }
    return false;
}

// The function is held for the listener's script object and called without `this`.
bool js_EventListenerCustom_create(se::State& s)
{
    const Site site{"js_EventListenerCustom_create", __FILE__, __LINE__};
    if (s.args().size() != 2) {
        return jsb::reportWrongCount(site, s.args().size(), 2);
    }
    std::string eventName;
    seval_to_std_string(s.args()[0], &eventName);
    if (eventName.empty()) {
        return jsb::reportConversionFailure(site, "Convert event name failed!");
    }
    se::Object* function = jsb::functionOf(s.args()[1]);
    // Rooted until the listener's script object exists to hold it.
    jsb::ScriptHold held(nullptr, function, jsb::ScriptHold::Tie::Root);
    auto* listener = new (std::nothrow) qf::EventListenerCustom();
    if (!listener) {
        return false;
    }
    listener->init(eventName, [held](qf::EventCustom* event) {
        if (!held.held()) {
            return;
        }
        se::ScriptEngine::getInstance()->clearException();
        se::ValueArray args;
        if (!isDirectorEventWithoutArgument(event->getEventName())) {
            native_ptr_to_seval(event, &args.emplace_back());
        }
        jsb::callScriptFunction(held, args, nullptr);
    });
    if (!returnListener(s, listener, jsb_EventListenerCustom_class)) {
        return false;
    }
    held.tieTo(s.rval().toObject());
    held.seal();
    return true;
}
SE_BIND_FUNCTION(js_EventListenerCustom_create)

struct ListenerFactory {
    const char* className;
    JSObjectCallAsFunctionCallback create;
};

constexpr ListenerFactory kListenerFactories[] = {
    {"EventListenerMouse", SE_CALLBACK(js_EventListenerMouse_create)},
    {"EventListenerTouchOneByOne", SE_CALLBACK(js_EventListenerTouchOneByOne_create)},
    {"EventListenerTouchAllAtOnce", SE_CALLBACK(js_EventListenerTouchAllAtOnce_create)},
    {"EventListenerKeyboard", SE_CALLBACK(js_EventListenerKeyboard_create)},
    {"EventListenerAcceleration", SE_CALLBACK(js_EventListenerAcceleration_create)},
    {"EventListenerFocus", SE_CALLBACK(js_EventListenerFocus_create)},
    {"EventListenerCustom", SE_CALLBACK(js_EventListenerCustom_create)},
};

} // namespace

void registerEventListenerFactories(se::Object* ns)
{
    for (const ListenerFactory& factory : kListenerFactories) {
        se::Value cls;
        if (ns->getProperty(factory.className, &cls) && cls.isObject()) {
            cls.toObject()->defineFunction("create", factory.create);
        }
    }
}
