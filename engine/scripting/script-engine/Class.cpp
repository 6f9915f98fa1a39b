#include "scripting/script-engine/Class.h"

#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace se {

JSContextRef Class::s_cx = nullptr;
std::vector<Class*> Class::s_allClasses;
std::unordered_map<JSObjectRef, Class*> Class::s_prototypes;

Class* Class::create(const std::string& className, Object* parent, Object* parentProto,
                     JSObjectCallAsConstructorCallback ctor)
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

JSStringRef prototypeName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("prototype");
    return name;
}

// The prototype fixed on a class's constructor, or null.
JSObjectRef prototypeOfConstructor(JSContextRef cx, JSObjectRef constructor)
{
    JSValueRef exception = nullptr;
    JSValueRef proto = JSObjectGetProperty(cx, constructor, prototypeName(), &exception);
    if (exception) {
        internal::reportException(exception);
        return nullptr;
    }
    return proto && JSValueIsObject(cx, proto) ? JSValueToObject(cx, proto, nullptr) : nullptr;
}

bool setToStringTag(JSContextRef cx, JSObjectRef proto, const std::string& name)
{
    JSValueRef exception = nullptr;
    JSStringRef source = JSStringCreateWithUTF8CString("Symbol.toStringTag");
    JSValueRef tag = JSEvaluateScript(cx, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    JSStringRef text = JSStringCreateWithUTF8CString(name.c_str());
    if (!exception) {
        JSObjectSetPropertyForKey(cx, proto, tag, JSValueMakeString(cx, text),
                                  kJSPropertyAttributeDontEnum, &exception);
    }
    JSStringRelease(text);
    if (exception) {
        internal::reportException(exception);
        return false;
    }
    return true;
}

// `value instanceof constructor`: whether the constructor's prototype is on the value's chain. A
// chain of proxies can be endless, so the walk has a bound.
bool hasInstance(JSContextRef cx, JSObjectRef constructor, JSValueRef value, JSValueRef*)
{
    constexpr int kMaxChainLength = 100000;
    JSObjectRef proto = prototypeOfConstructor(cx, constructor);
    if (!proto || !JSValueIsObject(cx, value)) {
        return false;
    }
    JSValueRef link = JSObjectGetPrototype(cx, JSValueToObject(cx, value, nullptr));
    for (int i = 0; i < kMaxChainLength && JSValueIsObject(cx, link); ++i) {
        if (JSValueToObject(cx, link, nullptr) == proto) {
            return true;
        }
        link = JSObjectGetPrototype(cx, JSValueToObject(cx, link, nullptr));
    }
    internal::reportPendingException(cx);
    return false;
}

JSValueRef makeTypeError(JSContextRef cx, const char* text)
{
    JSStringRef name = JSStringCreateWithUTF8CString("TypeError");
    JSValueRef typeError = JSObjectGetProperty(cx, JSContextGetGlobalObject(cx), name, nullptr);
    JSStringRelease(name);
    JSStringRef message = JSStringCreateWithUTF8CString(text);
    const JSValueRef args[] = {JSValueMakeString(cx, message)};
    JSStringRelease(message);
    JSValueRef error = nullptr;
    if (typeError && JSValueIsObject(cx, typeError)) {
        error = JSObjectCallAsConstructor(cx, JSValueToObject(cx, typeError, nullptr), 1, args, nullptr);
    }
    return error ? error : JSObjectMakeError(cx, 1, args, nullptr);
}

} // namespace

JSClassRef Class::constructorClass()
{
    // A host object, so that, as ever, a class is no function to script (typeof "object", called
    // without new it throws); its reads are uncached, which costs statics only.
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.className = "Object";
        definition.callAsConstructor = constructInstance;
        definition.hasInstance = hasInstance;
        return JSClassCreate(&definition);
    }();
    return cls;
}

JSObjectRef Class::constructInstance(JSContextRef cx, JSObjectRef constructor, size_t argc, const JSValueRef argv[],
                                     JSValueRef* exception)
{
    const auto found = s_prototypes.find(prototypeOfConstructor(cx, constructor));
    Class* cls = found != s_prototypes.end() ? found->second : nullptr;
    JSObjectRef instance = nullptr;
    if (cls && cls->_ctor) {
        instance = cls->_ctor(cx, constructor, argc, argv, exception);
    } else if (cls) {
        instance = cls->_createJSObjectWithClass();
    }
    // The machine takes no null for an object: a constructor that made none throws.
    if (!instance && exception && !*exception) {
        *exception = makeTypeError(cx, "the constructor made no object");
    }
    return instance;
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

    JSObjectRef ctorObj = JSObjectMake(s_cx, constructorClass(), nullptr);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(s_cx, ctorObj, prototypeName(), protoObj,
                        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete,
                        &exception);
    if (exception) {
        internal::reportException(exception);
        return false;
    }
    HandleObject ctor(Object::_createJSObject(nullptr, ctorObj));
    // Kept, like the prototype, for as long as the class.
    _ctorObject = ctor.get();
    _ctorObject->incRef();
    _ctorObject->root();

    Value functionCtor;
    ScriptEngine::getInstance()->getGlobalObject()->getProperty("Function", &functionCtor);
    ctor->setProperty("constructor", functionCtor);

    for (const JSStaticFunction& func : _staticFuncs) {
        ctor->defineFunction(func.name, func.callAsFunction);
    }

    _proto->setProperty("constructor", Value(ctor.get()));
    if (!makeInstanceMaker(protoObj)) {
        return false;
    }
    for (const PropertyEntry& property : _properties) {
        internal::defineAccessorProperty(_proto, property.name, property.getter, property.setter);
    }

    if (_parent) {
        _parent->setProperty(_name.c_str(), Value(ctor.get()));
    }
    return true;
}

bool Class::makeInstanceMaker(JSObjectRef protoObj)
{
    // An empty script function whose `prototype` is the class's: what it constructs shares one
    // shape per class from the start, as objects made by one script constructor do (an object
    // given its prototype afterwards gets a shape of its own).
    JSStringRef body = JSStringCreateWithUTF8CString("");
    JSValueRef exception = nullptr;
    JSObjectRef maker = JSObjectMakeFunction(s_cx, nullptr, 0, nullptr, body, nullptr, 1, &exception);
    JSStringRelease(body);
    if (maker && !exception) {
        JSObjectSetProperty(s_cx, maker, prototypeName(), protoObj, kJSPropertyAttributeDontEnum, &exception);
    }
    if (!maker || exception) {
        internal::reportException(exception);
        return false;
    }
    _instanceMaker = Object::_createJSObject(nullptr, maker);
    _instanceMaker->root();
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
    if (!_instanceMaker) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    JSObjectRef obj = JSObjectCallAsConstructor(s_cx, _instanceMaker->_getJSObject(), 0, nullptr, &exception);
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
    if (_instanceMaker) {
        _instanceMaker->decRef();
        _instanceMaker = nullptr;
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
