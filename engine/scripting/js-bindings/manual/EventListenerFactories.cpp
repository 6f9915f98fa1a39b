// The "create" functions of the seven listener classes, the bridges through which the engine's
// listeners call script (see jsb_qf_manual.h), and the listeners' clone.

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
#include "scripting/js-bindings/frame/BindingCalls.h"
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

// The script object of the node the event names while its listener is called lives through the
// call, as the dispatcher keeps the node itself: a callback that removes the node and lets go of it
// still gets the same object from getCurrentTarget(), its script properties included.
class TargetObjectHold {
public:
    explicit TargetObjectHold(qf::Event* event)
        : _object(event && event->getCurrentTarget() ? native_conversion::findMappedObject(event->getCurrentTarget())
                                                      : nullptr)
    {
        if (_object) {
            _object->incRef();
            _object->root();
        }
    }
    ~TargetObjectHold()
    {
        if (_object) {
            _object->unroot();
            _object->decRef();
        }
    }
    TargetObjectHold(const TargetObjectHold&) = delete;
    TargetObjectHold& operator=(const TargetObjectHold&) = delete;

private:
    se::Object* _object;
};

// Calls the property function of the listener's script object with args, event's current target
// held for the call; false when nothing was called or the call threw (logged with the bridge's name).
bool callProperty(const jsb::ScriptHold& listener, const char* property, qf::Event* event,
                  const se::ValueArray& args, const char* bridge, se::Value* result)
{
    const TargetObjectHold target(event);
    se::Object* object = listener.held();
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

void invokeJSMouseCallback(const jsb::ScriptHold& listener, const char* property, qf::EventMouse* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    appendHeldEvent(event, &args);
    callProperty(listener, property, event, args, "invokeJSMouseCallback", nullptr);
}

constexpr const char* kTouchOneByOneProperties[] = {"onTouchBegan", "onTouchMoved", "onTouchEnded",
                                                    "onTouchCancelled"};

bool invokeJSTouchOneByOneCallback(const jsb::ScriptHold& listener, int callbackIndex, qf::Touch* touch,
                                   qf::Event* event, se::Value* result)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    native_ptr_to_seval(touch, &args.emplace_back());
    appendHeldEvent(event, &args);
    return callProperty(listener, kTouchOneByOneProperties[callbackIndex], event, args,
                        "invokeJSTouchOneByOneCallback", result);
}

void invokeJSTouchAllAtOnceCallback(const jsb::ScriptHold& listener, const char* property,
                                    const std::vector<qf::Touch*>& touches, qf::Event* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    std_vector_Touch_to_seval(touches, &args.emplace_back());
    appendHeldEvent(event, &args);
    callProperty(listener, property, event, args, "invokeJSTouchAllAtOnceCallback", nullptr);
}

void invokeJSKeyboardCallback(const jsb::ScriptHold& listener, const char* property,
                              qf::EventKeyboard::KeyCode keyCode, qf::Event* event)
{
    se::ScriptEngine::getInstance()->clearException();
    se::ValueArray args;
    int32_to_seval(static_cast<int32_t>(keyCode), &args.emplace_back());
    native_ptr_to_seval(event, &args.emplace_back());
    callProperty(listener, property, event, args, "invokeJSKeyboardCallback", nullptr);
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

void invokeJSFocusCallback(const jsb::ScriptHold& listener, qf::ui::Widget* losing, qf::ui::Widget* getting)
{
    se::Object* object = listener.held();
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

// The factory's result: a new script object of cls for listener, which owns the allocation's
// reference (its finalizer gives it back). Null, with the listener given back, when it cannot be made.
se::Object* listenerObjectFor(se::State& s, qf::EventListener* listener, se::Class* cls)
{
    se::Object* object = se::Object::createObjectWithClass(cls);
    if (!object) {
        listener->release();
        return nullptr;
    }
    // The wrapper's creation reference stays with the script object; its finalizer drops it.
    s.rval().setObject(object, true);
    return object;
}

// The common frame of the five factories that take no argument: a new, initialised listener of the
// factory's class and its script object, whose callback slots fill sets to bridges over that script
// object. The bridges hold it tied to itself, which keeps nothing alive; a clone's copies of them
// hold it for the clone's script object (jsb::ScriptHold), so that a clone registered without its
// original goes on calling what the original's properties name.
template <typename Listener, typename Fill>
bool makeListener(se::State& s, const Site& site, se::Class* cls, Fill fill)
{
    if (!s.args().empty()) {
        return jsb::reportWrongCount(site, s.args().size(), 0);
    }
    auto* listener = new (std::nothrow) Listener();
    if (!listener) {
        return false;
    }
    if (!listener->init()) {
        listener->release();
        return false;
    }
    se::Object* object = listenerObjectFor(s, listener, cls);
    if (!object) {
        return false;
    }
    jsb::ScriptHold self(object, object, jsb::ScriptHold::Tie::Owner);
    fill(listener, self);
    self.seal();
    object->setPrivateData(listener);
    return true;
}

bool js_EventListenerMouse_create(se::State& s)
{
    const Site site{"js_EventListenerMouse_create", __FILE__, __LINE__};
    return makeListener<qf::EventListenerMouse>(
        s, site, jsb_EventListenerMouse_class, [](auto* listener, const jsb::ScriptHold& self) {
            listener->onMouseDown = [self](qf::EventMouse* event) {
                invokeJSMouseCallback(self, "onMouseDown", event);
            };
            listener->onMouseUp = [self](qf::EventMouse* event) {
                invokeJSMouseCallback(self, "onMouseUp", event);
            };
            listener->onMouseMove = [self](qf::EventMouse* event) {
                invokeJSMouseCallback(self, "onMouseMove", event);
            };
            listener->onMouseScroll = [self](qf::EventMouse* event) {
                invokeJSMouseCallback(self, "onMouseScroll", event);
            };
        });
}
SE_BIND_FUNCTION(js_EventListenerMouse_create)

bool js_EventListenerTouchOneByOne_create(se::State& s)
{
    const Site site{"js_EventListenerTouchOneByOne_create", __FILE__, __LINE__};
    return makeListener<qf::EventListenerTouchOneByOne>(
        s, site, jsb_EventListenerTouchOneByOne_class, [](auto* listener, const jsb::ScriptHold& self) {
            // Only a script answer of true claims the touch.
            listener->onTouchBegan = [self](qf::Touch* touch, qf::Event* event) {
                se::Value result;
                return invokeJSTouchOneByOneCallback(self, 0, touch, event, &result) && result.isBoolean()
                       && result.toBoolean();
            };
            listener->onTouchMoved = [self](qf::Touch* touch, qf::Event* event) {
                invokeJSTouchOneByOneCallback(self, 1, touch, event, nullptr);
            };
            listener->onTouchEnded = [self](qf::Touch* touch, qf::Event* event) {
                invokeJSTouchOneByOneCallback(self, 2, touch, event, nullptr);
            };
            listener->onTouchCancelled = [self](qf::Touch* touch, qf::Event* event) {
                invokeJSTouchOneByOneCallback(self, 3, touch, event, nullptr);
            };
        });
}
SE_BIND_FUNCTION(js_EventListenerTouchOneByOne_create)

bool js_EventListenerTouchAllAtOnce_create(se::State& s)
{
    const Site site{"js_EventListenerTouchAllAtOnce_create", __FILE__, __LINE__};
    return makeListener<qf::EventListenerTouchAllAtOnce>(
        s, site, jsb_EventListenerTouchAllAtOnce_class, [](auto* listener, const jsb::ScriptHold& self) {
            using Touches = std::vector<qf::Touch*>;
            listener->onTouchesBegan = [self](const Touches& touches, qf::Event* event) {
                invokeJSTouchAllAtOnceCallback(self, "onTouchesBegan", touches, event);
            };
            listener->onTouchesMoved = [self](const Touches& touches, qf::Event* event) {
                invokeJSTouchAllAtOnceCallback(self, "onTouchesMoved", touches, event);
            };
            listener->onTouchesEnded = [self](const Touches& touches, qf::Event* event) {
                invokeJSTouchAllAtOnceCallback(self, "onTouchesEnded", touches, event);
            };
            listener->onTouchesCancelled = [self](const Touches& touches, qf::Event* event) {
                invokeJSTouchAllAtOnceCallback(self, "onTouchesCancelled", touches, event);
            };
        });
}
SE_BIND_FUNCTION(js_EventListenerTouchAllAtOnce_create)

bool js_EventListenerKeyboard_create(se::State& s)
{
    const Site site{"js_EventListenerKeyboard_create", __FILE__, __LINE__};
    return makeListener<qf::EventListenerKeyboard>(
        s, site, jsb_EventListenerKeyboard_class, [](auto* listener, const jsb::ScriptHold& self) {
            listener->onKeyPressed = [self](qf::EventKeyboard::KeyCode keyCode, qf::Event* event) {
                invokeJSKeyboardCallback(self, "_onKeyPressed", keyCode, event);
            };
            listener->onKeyReleased = [self](qf::EventKeyboard::KeyCode keyCode, qf::Event* event) {
                invokeJSKeyboardCallback(self, "_onKeyReleased", keyCode, event);
            };
        });
}
SE_BIND_FUNCTION(js_EventListenerKeyboard_create)

bool js_EventListenerFocus_create(se::State& s)
{
    const Site site{"js_EventListenerFocus_create", __FILE__, __LINE__};
    return makeListener<qf::EventListenerFocus>(
        s, site, jsb_EventListenerFocus_class, [](auto* listener, const jsb::ScriptHold& self) {
            listener->onFocusChanged = [self](qf::ui::Widget* losing, qf::ui::Widget* getting) {
                invokeJSFocusCallback(self, losing, getting);
            };
        });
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
            const TargetObjectHold target(event);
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
        const TargetObjectHold target(event);
        jsb::callScriptFunction(held, args, nullptr);
    });
    se::Object* object = listenerObjectFor(s, listener, jsb_EventListenerCustom_class);
    if (!object) {
        return false;
    }
    object->setPrivateData(listener);
    held.tieTo(object);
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
