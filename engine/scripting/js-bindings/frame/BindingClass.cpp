#include "scripting/js-bindings/frame/BindingClass.h"

#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingCalls.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/Internal.h"
#include "scripting/script-engine/MappingUtils.h"
#include "scripting/script-engine/NativeConversions.h"
#include "scripting/script-engine/ScriptEngine.h"

namespace jsb {

bool registerClass(se::Object* ns, const ClassSpec& spec)
{
    se::Object* parentProto = spec.parentProto ? *spec.parentProto : nullptr;
    se::Class* cls = se::Class::create(spec.scriptName, ns, parentProto, spec.constructor);
    for (size_t i = 0; i < spec.properties.count; ++i) {
        const PropertyEntry& property = spec.properties.entries[i];
        cls->defineProperty(property.name, property.getter, property.setter);
    }
    for (size_t i = 0; i < spec.functions.count; ++i) {
        cls->defineFunction(spec.functions.entries[i].name, spec.functions.entries[i].callback);
    }
    for (size_t i = 0; i < spec.statics.count; ++i) {
        cls->defineStaticFunction(spec.statics.entries[i].name, spec.statics.entries[i].callback);
    }
    if (spec.finalizer) {
        cls->defineFinalizeFunction(spec.finalizer);
    }
    cls->install();
    spec.registerType(cls);
    *spec.protoGlobal = cls->getProto();
    *spec.classGlobal = cls;
    if (spec.extendable) {
        jsb_set_extend_property(spec.scriptNamespace, spec.scriptName);
    }
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

void bindConstructed(se::State& s, void* native)
{
    se::Object* thisObject = s.thisObject();
    if (native) {
        thisObject->setPrivateData(native);
    }
    se::Value underscoreCtor;
    // A "_ctor" that is not a function is not called.
    if (thisObject->getProperty("_ctor", &underscoreCtor) && underscoreCtor.isObject()
        && underscoreCtor.toObject()->isFunction()) {
        underscoreCtor.toObject()->call(s.args(), thisObject);
    }
}

void bindOwnedByScript(se::State& s, void* native)
{
    if (native) {
        se::NonRefNativePtrCreatedByCtorMap::emplace(native);
    }
    bindConstructed(s, native);
}

void recordOwnedByScript(void* native)
{
    if (native) {
        se::NonRefNativePtrCreatedByCtorMap::emplace(native);
    }
}

bool takeOwnedByScript(void* native)
{
    auto made = se::NonRefNativePtrCreatedByCtorMap::find(native);
    if (made == se::NonRefNativePtrCreatedByCtorMap::end()) {
        return false;
    }
    se::NonRefNativePtrCreatedByCtorMap::erase(made);
    return true;
}

void releaseScriptReference(qf::Ref* native)
{
    if (native->getReferenceCount() == 1) {
        native->autorelease();
        native_conversion::noteLastReferencePooled(native);
    } else {
        native->release();
    }
}

void* checkedNativeThis(se::State& s, const Site& site, se::Class* cls)
{
    void* native = s.nativeThisObject();
    // The wrapper mapped to the pointer tells the object's class: a class prototype or a plain
    // object carries no pointer, an object of another class is refused too. When that wrapper is
    // the call's own `this`, its class answers at once; otherwise the wrapper is looked up with
    // its liveness checked.
    if (const se::Class* mapped = native ? se::Object::_classOfCallThis(native, s.scriptThis()) : nullptr) {
        if (mapped->isSameOrSubclassOf(cls)) {
            return native;
        }
    }
    se::Object* thisObject = native ? s.thisObject() : nullptr;
    if (!thisObject || !thisObject->isInstanceOf(cls)) {
        reportInvalidNative(site);
        return nullptr;
    }
    return native;
}

bool nativeThisOutlivedArguments(se::State& s, const Site& site)
{
    void* native = s.nativeThisObject();
    JSObjectRef scriptThis = s.scriptThis();
    if (!scriptThis || se::Object::_classOfCallThis(native, scriptThis)) {
        return true;
    }
    // `this` is not the wrapper the native object is mapped to (checkedNativeThis's slower path):
    // the object must still carry it, and it must still be mapped.
    JSContextRef cx = se::ScriptEngine::getInstance()->_getContext();
    if (se::internal::getPrivateDataOfObject(cx, scriptThis) == native
        && se::NativePtrToObjectMap::findAny(native) != se::NativePtrToObjectMap::end()) {
        return true;
    }
    reportInvalidNative(site);
    return false;
}

se::Object* functionOf(const se::Value& v)
{
    return v.isObject() && v.toObject()->isFunction() ? v.toObject() : nullptr;
}

} // namespace jsb
