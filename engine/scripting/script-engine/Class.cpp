#include "scripting/script-engine/Class.h"

#include "core/base/Log.h"
#include "scripting/script-engine/Builtins.h"
#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace se {

JSContextRef Class::s_cx = nullptr;
std::vector<Class*> Class::s_allClasses;
std::unordered_map<JSObjectRef, Class*> Class::s_prototypes;

Class* Class::create(const std::string& className, Object* parent, Object* parentProto, ConstructCallback ctor)
{
    auto* cls = new Class();
    cls->_name = className;
    cls->_parent = parent;
    if (parent) {
        parent->incRef();
    }
    cls->_parentProto = parentProto;
    if (parentProto) {
        parentProto->incRef();
    }
    cls->_ctor = ctor;
    s_allClasses.push_back(cls);
    return cls;
}

bool Class::defineFunction(const char* name, JSObjectCallAsFunctionCallback func)
{
    _funcs.push_back({name, func, kJSPropertyAttributeNone});
    return true;
}

bool Class::defineStaticFunction(const char* name, JSObjectCallAsFunctionCallback func)
{
    _staticFuncs.push_back({name, func, kJSPropertyAttributeNone});
    return true;
}

bool Class::defineProperty(const char* name, JSObjectCallAsFunctionCallback getter,
                           JSObjectCallAsFunctionCallback setter)
{
    _properties.push_back({name, getter, setter});
    return true;
}

bool Class::defineFinalizeFunction(JSObjectFinalizeCallback func)
{
    _finalizeOp = func;
    return true;
}

JSObjectFinalizeCallback Class::_getFinalizeCallback() const
{
    return _finalizeOp ? _finalizeOp : internal::defaultFinalize;
}

namespace {

// A class's constructor is a script function, so that a game extends it with `class … extends` as
// with `extend`, and reads its statics as a function's own properties. `new` makes the object from
// new.target's prototype (the class's own, or that of the script class being made) and hands it to
// construct, which binds a native object to it; given the engine's token as its first argument it
// only makes the object (the instances native code makes). Its prototype is fixed, and called
// without `new` it throws. `instanceof` walks a bounded chain: a chain of proxies can be endless.
// Made from the built-ins taken at start.
const char* const kConstructorMakerSource = R"JS((function (builtins) {
    'use strict';
    var apply = builtins.apply, defineProperty = builtins.defineProperty, TypeError = builtins.TypeError;
    var getPrototypeOf = builtins.getPrototypeOf, hasInstance = builtins.hasInstance;
    var kMaxChainLength = 100000;
    function isInstance(value) {
        var prototype = this.prototype;
        if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
            return false;
        }
        var link = getPrototypeOf(value);
        for (var steps = 0; link !== null && steps < kMaxChainLength; ++steps) {
            if (link === prototype) {
                return true;
            }
            link = getPrototypeOf(link);
        }
        return false;
    }
    return function (construct, prototype, name, token) {
        var constructor = function (first) {
            if (new.target === undefined) {
                throw new TypeError(name + ' is a class: make one with new ' + name + '()');
            }
            if (first === token) {
                return;
            }
            return apply(construct, this, arguments);
        };
        defineProperty(constructor, 'prototype', {value: prototype, writable: false});
        defineProperty(constructor, 'name', {value: name});
        defineProperty(constructor, 'length', {value: 0});
        defineProperty(constructor, hasInstance, {value: isInstance});
        return constructor;
    };
}))JS";

// The maker of the running machine's constructors and its token (an object script never sees),
// both protected from the first install to the classes' cleanup.
struct ConstructorMaker {
    JSObjectRef maker = nullptr;
    JSObjectRef token = nullptr;
};

ConstructorMaker s_constructorMaker;

bool makeConstructorMaker(JSContextRef cx)
{
    if (s_constructorMaker.maker) {
        return true;
    }
    Value made;
    if (!builtins::makeScript(kConstructorMakerSource, "class constructors", &made) || !made.isObject()) {
        return false;
    }
    s_constructorMaker.maker = made.toObject()->_getJSObject();
    s_constructorMaker.token = JSObjectMake(cx, nullptr, nullptr);
    JSValueProtect(cx, s_constructorMaker.maker);
    JSValueProtect(cx, s_constructorMaker.token);
    return true;
}

void dropConstructorMaker(JSContextRef cx)
{
    for (JSObjectRef* kept : {&s_constructorMaker.maker, &s_constructorMaker.token}) {
        if (*kept && cx) {
            JSValueUnprotect(cx, *kept);
        }
        *kept = nullptr;
    }
}

// The constructor of a class: a script function calling construct; null, logged, when it cannot be
// made.
JSObjectRef makeConstructor(JSContextRef cx, JSObjectRef construct, JSObjectRef proto, const std::string& name)
{
    if (!makeConstructorMaker(cx)) {
        qf::log("ScriptEngine: the class %s has no constructor: the engine's maker of constructors is missing",
                name.c_str());
        return nullptr;
    }
    JSStringRef text = JSStringCreateWithUTF8CString(name.c_str());
    const JSValueRef args[] = {construct, proto, JSValueMakeString(cx, text), s_constructorMaker.token};
    JSStringRelease(text);
    JSValueRef exception = nullptr;
    JSValueRef made = JSObjectCallAsFunction(cx, s_constructorMaker.maker, nullptr, 4, args, &exception);
    if (exception || !made || !JSValueIsObject(cx, made)) {
        qf::log("ScriptEngine: the constructor of the class %s could not be made", name.c_str());
        return nullptr;
    }
    return JSValueToObject(cx, made, nullptr);
}

bool setToStringTag(JSContextRef cx, JSObjectRef proto, const std::string& name)
{
    JSValueRef tag = builtins::get(builtins::Builtin::SymbolToStringTag);
    if (!tag) {
        return false;
    }
    JSStringRef text = JSStringCreateWithUTF8CString(name.c_str());
    JSValueRef exception = nullptr;
    JSObjectSetPropertyForKey(cx, proto, tag, JSValueMakeString(cx, text), kJSPropertyAttributeDontEnum, &exception);
    JSStringRelease(text);
    if (exception) {
        internal::reportException(exception);
        return false;
    }
    return true;
}

JSValueRef makeTypeError(JSContextRef cx, const char* text)
{
    JSStringRef message = JSStringCreateWithUTF8CString(text);
    const JSValueRef args[] = {JSValueMakeString(cx, message)};
    JSStringRelease(message);
    JSObjectRef typeError = builtins::getObject(builtins::Builtin::TypeError);
    JSValueRef error = typeError ? JSObjectCallAsConstructor(cx, typeError, 1, args, nullptr) : nullptr;
    return error ? error : JSObjectMakeError(cx, 1, args, nullptr);
}

} // namespace

JSClassRef Class::constructCallClass()
{
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.className = "construct";
        definition.callAsFunction = constructInstance;
        return JSClassCreate(&definition);
    }();
    return cls;
}

JSValueRef Class::constructInstance(JSContextRef cx, JSObjectRef function, JSObjectRef instance, size_t argc,
                                    const JSValueRef argv[], JSValueRef* exception)
{
    auto* cls = static_cast<Class*>(JSObjectGetPrivate(function));
    JSObjectRef made = nullptr;
    if (cls && cls->_ctor) {
        made = cls->_ctor(cx, instance, argc, argv, exception);
    } else if (cls && internal::attachPrivateDataHolder(instance)) {
        made = instance;
    }
    // The machine takes no null for an object: a constructor that made none throws.
    if (!made && exception && !*exception) {
        *exception = makeTypeError(cx, "the constructor made no object");
    }
    return made ? made : JSValueMakeUndefined(cx);
}

bool Class::install()
{
    // An object of a class never takes part in the machine's property caching, and a read through
    // the prototypes is cached only when none of them is one: instances and prototypes are plain
    // objects, the functions the prototype's own properties, and an instance's native pointer lives
    // on a holder that hands it to this class's finalizer (see PrivateDataHolder.h). Only the
    // holders are objects of a class.
    JSClassDefinition instanceDefinition = kJSClassDefinitionEmpty;
    instanceDefinition.attributes = kJSClassAttributeNoAutomaticPrototype;
    instanceDefinition.className = _name.c_str();
    instanceDefinition.finalize = _getFinalizeCallback();
    _jsCls = JSClassCreate(&instanceDefinition);

    JSObjectRef protoObj = JSObjectMake(s_cx, nullptr, nullptr);
    if (!protoObj) {
        return false;
    }
    _proto = Object::_createJSObject(this, protoObj);
    _proto->root();
    s_prototypes.emplace(protoObj, this);
    if (_parentProto) {
        JSObjectSetPrototype(s_cx, protoObj, _parentProto->_getJSObject());
    }
    for (const JSStaticFunction& func : _funcs) {
        // Own properties, named and enumerable as a class's function table would give them.
        internal::setFunctionProperty(protoObj, func.name, func.callAsFunction, true);
    }
    // Object.prototype.toString names the class, as it would for an object of it. Writable, so that a
    // subclass's prototype can take its own.
    if (!setToStringTag(s_cx, protoObj, _name)) {
        return false;
    }

    JSObjectRef construct = JSObjectMake(s_cx, constructCallClass(), this);
    JSObjectRef ctorObj = construct ? makeConstructor(s_cx, construct, protoObj, _name) : nullptr;
    if (!ctorObj) {
        return false;
    }
    HandleObject ctor(Object::_createJSObject(nullptr, ctorObj));
    // Kept, like the prototype, for as long as the class.
    _ctorObject = ctor.get();
    _ctorObject->incRef();
    _ctorObject->root();

    JSStringRef constructorName = JSStringCreateWithUTF8CString("constructor");
    JSObjectSetProperty(s_cx, ctorObj, constructorName, builtins::get(builtins::Builtin::Function),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(constructorName);

    for (const JSStaticFunction& func : _staticFuncs) {
        ctor->defineFunction(func.name, func.callAsFunction);
    }

    _proto->setProperty("constructor", Value(ctor.get()));
    for (const PropertyEntry& property : _properties) {
        internal::defineAccessorProperty(_proto, property.name, property.getter, property.setter);
    }

    if (_parent) {
        _parent->setProperty(_name.c_str(), Value(ctor.get()));
    }
    return true;
}

bool Class::isPrototype(JSObjectRef obj)
{
    return s_prototypes.count(obj) != 0;
}

Class* Class::getParentClass() const
{
    return _parentProto ? _parentProto->_getClass() : nullptr;
}

bool Class::isSameOrSubclassOf(const Class* base) const
{
    for (const Class* cls = this; cls; cls = cls->getParentClass()) {
        if (cls == base) {
            return true;
        }
    }
    return false;
}

JSObjectRef Class::_createJSObjectWithClass()
{
    if (!_ctorObject || !s_constructorMaker.token) {
        return nullptr;
    }
    // Made by the constructor itself, so that they share one shape with the objects `new` makes.
    JSValueRef exception = nullptr;
    const JSValueRef token = s_constructorMaker.token;
    JSObjectRef obj = JSObjectCallAsConstructor(s_cx, _ctorObject->_getJSObject(), 1, &token, &exception);
    if (exception) {
        internal::reportException(exception);
        return nullptr;
    }
    return obj && internal::attachPrivateDataHolder(obj) ? obj : nullptr;
}

void Class::destroy()
{
    if (_parent) {
        _parent->decRef();
        _parent = nullptr;
    }
    if (_ctorObject) {
        _ctorObject->decRef();
        _ctorObject = nullptr;
    }
    if (_proto) {
        s_prototypes.erase(_proto->_getJSObject());
        _proto->decRef();
        _proto = nullptr;
    }
    if (_parentProto) {
        _parentProto->decRef();
        _parentProto = nullptr;
    }
    if (_jsCls) {
        JSClassRelease(_jsCls);
        _jsCls = nullptr;
    }
}

void Class::cleanup()
{
    dropConstructorMaker(s_cx);
    for (Class* cls : s_allClasses) {
        cls->destroy();
    }
    ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        for (Class* cls : s_allClasses) {
            delete cls;
        }
        s_allClasses.clear();
    });
}

void Class::setContext(JSContextRef cx)
{
    s_cx = cx;
}

} // namespace se
