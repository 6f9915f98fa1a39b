#include "scripting/script-engine/Class.h"

#include "scripting/script-engine/HandleObject.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/NativeCall.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace se {

JSContextRef Class::s_cx = nullptr;
std::vector<Class*> Class::s_allClasses;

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

bool Class::install()
{
    _jsClsDef.version = 0;
    _jsClsDef.attributes = kJSClassAttributeNone;
    _jsClsDef.className = _name.c_str();
    if (Class* parentClass = getParentClass()) {
        _jsClsDef.parentClass = parentClass->_protoCls;
    }
    // The instance functions become the table of the class's automatic prototype.
    _funcs.push_back({nullptr, nullptr, 0});
    _jsClsDef.staticFunctions = _funcs.data();
    // For what the constructor makes by itself (a class without a native constructor).
    _jsClsDef.finalize = _getFinalizeCallback();
    _protoCls = JSClassCreate(&_jsClsDef);
    // Instances carry only the finalizer: the machine walks an instance's class chain on every
    // property read, so a chain of one bare class keeps the reads through the prototypes short.
    JSClassDefinition instanceDefinition = kJSClassDefinitionEmpty;
    instanceDefinition.attributes = kJSClassAttributeNoAutomaticPrototype;
    instanceDefinition.className = _name.c_str();
    instanceDefinition.finalize = _getFinalizeCallback();
    _jsCls = JSClassCreate(&instanceDefinition);
    JSObjectRef ctorObj = JSObjectMakeConstructor(s_cx, _protoCls, _ctor);
    HandleObject ctor(Object::_createJSObject(nullptr, ctorObj));

    Value functionCtor;
    ScriptEngine::getInstance()->getGlobalObject()->getProperty("Function", &functionCtor);
    ctor->setProperty("constructor", functionCtor);

    for (const JSStaticFunction& func : _staticFuncs) {
        ctor->defineFunction(func.name, func.callAsFunction);
    }

    Value protoVal;
    ctor->getProperty("prototype", &protoVal);
    if (protoVal.isObject()) {
        JSObjectRef protoObj = protoVal.toObject()->_getJSObject();
        internal::setPrivateDataOfObject(protoObj, internal::kPrototypeMarker, nullptr);
        _proto = Object::_createJSObject(this, protoObj);
        _proto->root();
        _proto->setProperty("constructor", Value(ctor.get()));
        for (const PropertyEntry& property : _properties) {
            internal::defineAccessorProperty(_proto, property.name, property.getter, property.setter);
        }
    }

    if (_parent) {
        _parent->setProperty(_name.c_str(), Value(ctor.get()));
    }
    return true;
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
    JSObjectRef obj = JSObjectMake(s_cx, _jsCls, nullptr);
    if (obj && _proto) {
        JSObjectSetPrototype(s_cx, obj, _proto->_getJSObject());
    }
    return obj;
}

void Class::destroy()
{
    if (_parent) {
        _parent->decRef();
        _parent = nullptr;
    }
    if (_proto) {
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
    if (_protoCls) {
        JSClassRelease(_protoCls);
        _protoCls = nullptr;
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
