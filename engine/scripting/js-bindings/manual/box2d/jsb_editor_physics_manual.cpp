#include "scripting/js-bindings/manual/box2d/jsb_editor_physics_manual.h"

#include "editor/physics/PhysicsAABBQueryCallback.h"
#include "editor/physics/PhysicsContactListener.h"
#include "editor/physics/PhysicsRayCastCallback.h"
#include "jsb_editor_physics_auto.hpp"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/ScriptCallback.h"
#include "scripting/js-bindings/frame/ScriptHold.h"
#include "scripting/js-bindings/manual/box2d/Box2DConversions.h"
#include "scripting/script-engine/HelperMacros.h"
#include "scripting/script-engine/NativeConversions.h"

namespace {

using editor::PhysicsContactListener;
using jsb::Site;

#define QF_SITE(name) Site{#name, __FILE__, __LINE__}

// A script function the native listener calls with `this` the listener's script object. Both are
// held without a root: the function is held for the listener's script object (jsb::ScriptHold), and
// that object outlives its native listener, which owns this callback. Once the collector has
// condemned the listener's script object (script let go of the world that holds it) the native
// listener may still be called until the finalizers run: it then converts and calls nothing. A
// collection while the contact is converted may condemn it too: the native listener then outlives
// the running call (EditorPhysicsFinalizer.h), and the call is not made.
class ListenerFunction {
public:
    ListenerFunction(se::Object* listener, se::Object* function)
        : _function(listener, function, jsb::ScriptHold::Tie::Owner)
    {
    }

    void operator()(b2Contact* contact) const
    {
        if (!listenerHeld()) {
            return;
        }
        se::ValueArray args;
        jsb::ResultConverter<b2Contact*>::convert(contact, &args.emplace_back());
        call(args);
    }

    void operator()(b2Contact* contact, const editor::PhysicsContactImpulse* impulse) const
    {
        if (!listenerHeld()) {
            return;
        }
        se::ValueArray args;
        jsb::ResultConverter<b2Contact*>::convert(contact, &args.emplace_back());
        args.emplace_back();
        // The record is a member of the listener: its one script object lives as long as the
        // listener's.
        bool existed = true;
        if (native_ptr_to_seval(impulse, jsb_editor_physics_PhysicsContactImpulse_class, &args[1], &existed) && !existed
            && args[1].isObject() && listenerHeld()) {
            _function.self()->attachObject(args[1].toObject(), se::TieReason::Member);
        }
        call(args);
    }

private:
    bool listenerHeld() const
    {
        se::Object* listener = _function.self();
        return listener && native_conversion::findMappedObject(listener->getPrivateData()) == listener;
    }

    // A throwing function is reported by the script engine; the step goes on.
    void call(const se::ValueArray& args) const
    {
        if (!listenerHeld()) {
            return;
        }
        se::Value ignored;
        jsb::callScriptFunction(_function.shared(), args, &ignored);
    }

    jsb::ScriptHold _function;
};

// The four setters: a function replaces the listener's callback of that kind, anything else clears
// it. The message for a missing native listener is the bare "Invalid Native Object".
template <typename Callback>
bool setCallback(se::State& s, const Site& site, void (PhysicsContactListener::*set)(Callback))
{
    se::Object* thisObject = s.thisObject();
    void* native = s.nativeThisObject();
    if (!native || !thisObject || !thisObject->isInstanceOf(jsb_editor_physics_PhysicsContactListener_class)) {
        return jsb::reportConversionFailure(site, "Invalid Native Object");
    }
    if (s.args().size() != 1) {
        return jsb::reportWrongCount(site, s.args().size(), 1);
    }
    auto* listener = static_cast<PhysicsContactListener*>(native);
    se::Object* function = jsb::functionOf(s.args()[0]);
    if (!function) {
        (listener->*set)(Callback());
        return true;
    }
    (listener->*set)(ListenerFunction(thisObject, function));
    return true;
}

bool js_editor_PhysicsContactListener_setPreSolve(se::State& s)
{
    return setCallback(s, QF_SITE(js_editor_PhysicsContactListener_setPreSolve),
                       &PhysicsContactListener::setPreSolve);
}
SE_BIND_FUNCTION(js_editor_PhysicsContactListener_setPreSolve)

bool js_editor_PhysicsContactListener_setPostSolve(se::State& s)
{
    return setCallback(s, QF_SITE(js_editor_PhysicsContactListener_setPostSolve),
                       &PhysicsContactListener::setPostSolve);
}
SE_BIND_FUNCTION(js_editor_PhysicsContactListener_setPostSolve)

bool js_editor_PhysicsContactListener_setBeginContact(se::State& s)
{
    return setCallback(s, QF_SITE(js_editor_PhysicsContactListener_setBeginContact),
                       &PhysicsContactListener::setBeginContact);
}
SE_BIND_FUNCTION(js_editor_PhysicsContactListener_setBeginContact)

bool js_editor_PhysicsContactListener_setEndContact(se::State& s)
{
    return setCallback(s, QF_SITE(js_editor_PhysicsContactListener_setEndContact),
                       &PhysicsContactListener::setEndContact);
}
SE_BIND_FUNCTION(js_editor_PhysicsContactListener_setEndContact)

// The result getters look at no argument and print nothing: without a native object of the class
// they answer undefined.
template <typename T>
T* quietNativeThis(se::State& s, se::Class* cls)
{
    se::Object* thisObject = s.thisObject();
    void* native = s.nativeThisObject();
    return native && thisObject && thisObject->isInstanceOf(cls) ? static_cast<T*>(native) : nullptr;
}

template <typename T, typename Result>
bool results(se::State& s, se::Class* cls, const Result& (T::*get)() const,
             bool (*convert)(const Result&, se::Value*))
{
    const T* callback = quietNativeThis<T>(s, cls);
    if (callback && !convert((callback->*get)(), &s.rval())) {
        s.rval().setUndefined();
    }
    return true;
}

bool js_editor_PhysicsAABBQueryCallback_getFixtures(se::State& s)
{
    return results(s, jsb_editor_physics_PhysicsAABBQueryCallback_class, &editor::PhysicsAABBQueryCallback::getFixtures,
                   array_of_b2Fixture_to_seval);
}
SE_BIND_FUNCTION(js_editor_PhysicsAABBQueryCallback_getFixtures)

bool js_editor_PhysicsRayCastCallback_getFixtures(se::State& s)
{
    return results(s, jsb_editor_physics_PhysicsRayCastCallback_class, &editor::PhysicsRayCastCallback::getFixtures,
                   array_of_b2Fixture_to_seval);
}
SE_BIND_FUNCTION(js_editor_PhysicsRayCastCallback_getFixtures)

bool js_editor_PhysicsRayCastCallback_getPoints(se::State& s)
{
    return results(s, jsb_editor_physics_PhysicsRayCastCallback_class, &editor::PhysicsRayCastCallback::getPoints,
                   array_of_b2Vec2_to_seval);
}
SE_BIND_FUNCTION(js_editor_PhysicsRayCastCallback_getPoints)

bool js_editor_PhysicsRayCastCallback_getNormals(se::State& s)
{
    return results(s, jsb_editor_physics_PhysicsRayCastCallback_class, &editor::PhysicsRayCastCallback::getNormals,
                   array_of_b2Vec2_to_seval);
}
SE_BIND_FUNCTION(js_editor_PhysicsRayCastCallback_getNormals)

struct ManualFunction {
    se::Object** proto;
    const char* name;
    JSObjectCallAsFunctionCallback function;
};

} // namespace

bool register_all_editor_physics_manual(se::Object* /*global*/)
{
    const ManualFunction functions[] = {
        {&jsb_editor_physics_PhysicsContactListener_proto, "setPreSolve",
         SE_CALLBACK(js_editor_PhysicsContactListener_setPreSolve)},
        {&jsb_editor_physics_PhysicsContactListener_proto, "setPostSolve",
         SE_CALLBACK(js_editor_PhysicsContactListener_setPostSolve)},
        {&jsb_editor_physics_PhysicsContactListener_proto, "setBeginContact",
         SE_CALLBACK(js_editor_PhysicsContactListener_setBeginContact)},
        {&jsb_editor_physics_PhysicsContactListener_proto, "setEndContact",
         SE_CALLBACK(js_editor_PhysicsContactListener_setEndContact)},
        {&jsb_editor_physics_PhysicsAABBQueryCallback_proto, "getFixtures",
         SE_CALLBACK(js_editor_PhysicsAABBQueryCallback_getFixtures)},
        {&jsb_editor_physics_PhysicsRayCastCallback_proto, "getFixtures",
         SE_CALLBACK(js_editor_PhysicsRayCastCallback_getFixtures)},
        {&jsb_editor_physics_PhysicsRayCastCallback_proto, "getPoints",
         SE_CALLBACK(js_editor_PhysicsRayCastCallback_getPoints)},
        {&jsb_editor_physics_PhysicsRayCastCallback_proto, "getNormals",
         SE_CALLBACK(js_editor_PhysicsRayCastCallback_getNormals)},
    };
    for (const ManualFunction& f : functions) {
        if (!*f.proto || !(*f.proto)->defineFunction(f.name, f.function)) {
            return false;
        }
    }
    return true;
}
